// The client side of a SASL mechanism (RFC 4422) for the POP3 AUTH command: PLAIN, LOGIN, CRAM-MD5,
// SCRAM-SHA-1 and SCRAM-SHA-256 (and their -PLUS forms, bound to the TLS connection) through GNU SASL; XOAUTH2 and
// OAUTHBEARER (RFC 7628), which it lacks, here. It turns each challenge into the response to send, as bytes; the
// command and its base64 are the POP3 client's. Every response and every copy of the secret it makes is wiped.
#pragma once

#include "common/IdException.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The library failed, or the server's part of the exchange is not what the mechanism allows (a
// SCRAM server that does not prove it knows the password). The message names the mechanism.
class EIdSASLError : public EIdException
{
    using EIdException::EIdException;
};

class TIdSASLMechanism
{
public:
    struct Credentials {
        std::string User;
        // The password, or the OAuth 2.0 access token.
        std::string Secret;
        // The server's host and port, for OAUTHBEARER.
        std::string Host;
        std::int32_t Port = 0;
        // The TLS connection's channel binding ("tls-exporter" or "tls-unique" and its bytes);
        // empty without TLS. A -PLUS mechanism needs it; the others do not use it.
        std::string ChannelBindingType;
        std::string ChannelBinding;
    };

    // name is the mechanism's SASL name in capitals. Raises EIdSASLError when it is none this
    // client speaks.
    TIdSASLMechanism(const std::string &name, const Credentials &credentials);
    ~TIdSASLMechanism();
    TIdSASLMechanism(const TIdSASLMechanism &) = delete;
    TIdSASLMechanism &operator=(const TIdSASLMechanism &) = delete;

    const std::string &Name() const { return name_; }
    // Whether the client speaks first (PLAIN, SCRAM, the OAuth mechanisms): its first response
    // needs no challenge and may go on the AUTH line itself.
    bool ClientFirst() const;
    // The response to the server's challenge (empty for the first response of a client-first
    // mechanism). A failure of the library, or a server that fails the mechanism's checks, raises
    // EIdSASLError.
    std::string Respond(std::string_view challenge);
    // Whether the mechanism needs nothing more from the server: a "+OK" before then skips a check
    // it must make (SCRAM's proof that the server knows the password).
    bool Complete() const { return complete_; }

    // Whether the mechanism is one this client speaks (GNU SASL has it, or it is an OAuth one).
    static bool Supported(const std::string &name);

    // Base64 with the library's strict decoder: nothing on a text that is not base64 throughout.
    static std::string Base64(std::string_view bytes);
    static std::optional<std::string> FromBase64(std::string_view text);

private:
    struct Library;
    std::string name_;
    Credentials credentials_;
    std::unique_ptr<Library> library_;
    int steps_ = 0;
    bool complete_ = false;
};

// What a POP3 server's answer to "CAPA" says about logging in (RFC 2449, RFC 5034).
struct TIdPOP3LoginCapabilities {
    // The SASL mechanisms it announced, in capitals.
    std::vector<std::string> SASL;
    // It takes the first response on the AUTH line.
    bool InitialResponse = false;
    // It announced USER (the USER and PASS login).
    bool User = false;

    bool Offers(std::string_view mechanism) const;
};
