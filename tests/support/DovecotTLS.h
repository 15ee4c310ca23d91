// The TLS side of the interop tests' Dovecot (see DovecotServer.h): the port that speaks TLS from
// the first byte, and the test CA its certificate comes from. The certificate is for "localhost"
// only; the plaintext port offers STLS with the same certificate.
//
//     auto tls = TDovecotTLS::Find();
//     if (!tls) GTEST_SKIP() << TDovecotServer::kNotRunning;
//     pop.SetHost(tls->host); pop.SetPort(tls->tlsPort); pop.CAFile = tls->caFile; ...
#pragma once

#include "support/DovecotServer.h"

#include <cstdint>
#include <optional>
#include <string>

struct TDovecotTLS {
    TDovecotServer server;
    // The name the certificate is valid for.
    std::string host = "localhost";
    // The address where the plaintext port has TLS turned off and refuses STLS.
    std::string hostWithoutTLS = "127.0.0.2";
    std::int32_t tlsPort = 0;
    std::string caFile;

    // The running server with its TLS port and CA, or nothing.
    static std::optional<TDovecotTLS> Find();
};
