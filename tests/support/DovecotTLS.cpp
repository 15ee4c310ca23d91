/*
 * Finds the plain server first, then reads the TLS port from tls_port in the same state folder and
 * points caFile at its ca.pem. A missing or non-positive TLS port gives nothing.
 */
#include "support/DovecotTLS.h"

#include "common/IdGlobal.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

std::optional<TDovecotTLS> TDovecotTLS::Find()
{
    std::optional<TDovecotServer> server = TDovecotServer::Find();
    if (!server)
        return std::nullopt;
    std::filesystem::path folder(std::getenv("MAILREADER_DOVECOT_STATE"));
    TDovecotTLS tls;
    tls.server = *server;
    std::ifstream portFile(folder / "tls_port");
    std::string port;
    std::getline(portFile, port);
    if (!TryStrToInt(port, tls.tlsPort) || tls.tlsPort <= 0)
        return std::nullopt;
    tls.caFile = (folder / "ca.pem").string();
    return tls;
}
