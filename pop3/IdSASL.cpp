#include "pop3/IdSASL.h"

#include "common/IdGlobal.h"
#include "os/SecretMemory.h"

#include <algorithm>
#include <gsasl.h>

namespace
{

// The mechanisms written here: GNU SASL has neither.
constexpr std::string_view kXOAuth2 = "XOAUTH2";
constexpr std::string_view kOAuthBearer = "OAUTHBEARER";
// Those GNU SASL runs for this client; it offers more, which the reader does not ask for.
constexpr std::string_view kLibraryMechanisms[]
    = { "PLAIN", "LOGIN", "CRAM-MD5", "SCRAM-SHA-1", "SCRAM-SHA-256", "SCRAM-SHA-1-PLUS", "SCRAM-SHA-256-PLUS" };

bool ByLibrary(std::string_view name)
{
    return std::find(std::begin(kLibraryMechanisms), std::end(kLibraryMechanisms), name)
        != std::end(kLibraryMechanisms);
}

// Takes a buffer GNU SASL allocated, wiped before it is freed: it may hold the secret.
std::string TakeLibraryBuffer(char *bytes, std::size_t size)
{
    std::string text(bytes ? bytes : "", bytes ? size : 0);
    if (bytes) {
        os::WipeMemory(bytes, size);
        gsasl_free(bytes);
    }
    return text;
}

// RFC 7628 and RFC 5801: "," and "=" in the authorization identity of the GS2 header are written
// "=2C" and "=3D".
std::string SaslName(std::string_view user)
{
    std::string name;
    for (char c : user) {
        if (c == ',')
            name += "=2C";
        else if (c == '=')
            name += "=3D";
        else
            name += c;
    }
    return name;
}

} // namespace

struct TIdSASLMechanism::Library {
    Gsasl *context = nullptr;
    Gsasl_session *session = nullptr;
    ~Library()
    {
        if (session)
            gsasl_finish(session);
        if (context)
            gsasl_done(context);
    }
};

TIdSASLMechanism::TIdSASLMechanism(const std::string &name, const Credentials &credentials)
    : name_(name)
    , credentials_(credentials)
{
    if (!Supported(name_))
        throw EIdSASLError("The login mechanism " + name_ + " is not one this reader speaks.");
    if (!ByLibrary(name_))
        return;
    library_ = std::make_unique<Library>();
    int rc = gsasl_init(&library_->context);
    if (rc == GSASL_OK)
        rc = gsasl_client_start(library_->context, name_.c_str(), &library_->session);
    if (rc != GSASL_OK)
        throw EIdSASLError("AUTH " + name_ + " cannot start: " + gsasl_strerror(rc));
    gsasl_property_set(library_->session, GSASL_AUTHID, credentials_.User.c_str());
    gsasl_property_set(library_->session, GSASL_PASSWORD, credentials_.Secret.c_str());
    gsasl_property_set(library_->session, GSASL_SERVICE, "pop");
    gsasl_property_set(library_->session, GSASL_HOSTNAME, credentials_.Host.c_str());
    const bool plus = name_.ends_with("-PLUS");
    if (plus && credentials_.ChannelBinding.empty())
        throw EIdSASLError("AUTH " + name_ + " binds the login to an encrypted connection, and this one is not.");
    if (plus) {
        const std::string binding = Base64(credentials_.ChannelBinding);
        gsasl_property_set(library_->session,
            credentials_.ChannelBindingType == "tls-exporter" ? GSASL_CB_TLS_EXPORTER : GSASL_CB_TLS_UNIQUE,
            binding.c_str());
    }
}

TIdSASLMechanism::~TIdSASLMechanism() { os::WipeString(credentials_.Secret); }

bool TIdSASLMechanism::Supported(const std::string &name)
{
    return ByLibrary(name) || name == kXOAuth2 || name == kOAuthBearer;
}

bool TIdSASLMechanism::ClientFirst() const { return name_ != "LOGIN" && name_ != "CRAM-MD5"; }

std::string TIdSASLMechanism::Respond(std::string_view challenge)
{
    const bool first = steps_++ == 0;
    if (name_ == kXOAuth2 || name_ == kOAuthBearer) {
        complete_ = true;
        // A challenge after the token is the server's account of why it refused it (a JSON text);
        // the response that lets it end the exchange with "-ERR" is empty for XOAUTH2 and a single
        // 0x01 for OAUTHBEARER (RFC 7628, 3.2.3).
        if (!first)
            return name_ == kXOAuth2 ? std::string() : std::string("\x01");
        // One buffer, sized first: a string that grew would leave the token behind in freed memory.
        const std::string head = name_ == kXOAuth2 ? "user=" + credentials_.User + "\x01"
                                                   : "n,a=" + SaslName(credentials_.User) + ",\x01"
                + "host=" + credentials_.Host + "\x01" + "port=" + std::to_string(credentials_.Port) + "\x01";
        std::string response;
        response.reserve(head.size() + 12 + credentials_.Secret.size() + 2);
        response.append(head).append("auth=Bearer ").append(credentials_.Secret).append("\x01\x01");
        return response;
    }
    if (complete_)
        throw EIdSASLError(
            "The server went on with AUTH " + name_ + " after the exchange was complete; the login was cancelled.");
    char *output = nullptr;
    std::size_t outputSize = 0;
    const int rc = gsasl_step(library_->session, challenge.data(), challenge.size(), &output, &outputSize);
    std::string response = TakeLibraryBuffer(output, outputSize);
    if (rc != GSASL_OK && rc != GSASL_NEEDS_MORE) {
        os::WipeString(response);
        throw EIdSASLError("AUTH " + name_ + " failed in this reader: " + gsasl_strerror(rc)
            + (rc == GSASL_AUTHENTICATION_ERROR ? " (the server could not prove that it knows the password)" : "")
            + "; the login was cancelled.");
    }
    complete_ = rc == GSASL_OK;
    return response;
}

std::string TIdSASLMechanism::Base64(std::string_view bytes)
{
    char *output = nullptr;
    std::size_t outputSize = 0;
    if (gsasl_base64_to(bytes.data(), bytes.size(), &output, &outputSize) != GSASL_OK)
        throw EIdSASLError("Out of memory while encoding a login response.");
    return TakeLibraryBuffer(output, outputSize);
}

std::optional<std::string> TIdSASLMechanism::FromBase64(std::string_view text)
{
    char *output = nullptr;
    std::size_t outputSize = 0;
    if (gsasl_base64_from(text.data(), text.size(), &output, &outputSize) != GSASL_OK)
        return std::nullopt;
    return TakeLibraryBuffer(output, outputSize);
}

bool TIdPOP3LoginCapabilities::Offers(std::string_view mechanism) const
{
    return std::find(SASL.begin(), SASL.end(), mechanism) != SASL.end();
}
