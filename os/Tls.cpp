#include "os/Tls.h"

#include "os/System.h"

#include <algorithm>
#include <arpa/inet.h>
#include <climits>
#include <cstdio>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <system_error>

namespace os
{

namespace
{

    // What the TLS layer's reads and writes reach: the socket, and the error number of its last
    // failure, which the TLS library itself would only report as "a system call failed".
    struct SocketLink {
        TcpSocket *socket = nullptr;
        int error = 0;
    };

    // The server's certificate as the chain check saw it, for the messages of a failed check.
    struct CertificateFacts {
        bool seen = false;
        std::string subject;
        std::string issuer;
        std::vector<std::string> names;
    };

    // A socket that would block is a retry, not a failure: the session is non-blocking and the
    // layers above wait on the socket themselves.
    template <class Transfer> int LinkTransfer(BIO *bio, int length, bool reading, Transfer transfer)
    {
        auto *link = static_cast<SocketLink *>(BIO_get_data(bio));
        BIO_clear_retry_flags(bio);
        if (length <= 0)
            return 0;
        int error = 0;
        std::ptrdiff_t n = transfer(*link->socket, static_cast<std::size_t>(length), error);
        if (n >= 0)
            return static_cast<int>(n);
        if (error == kSocketWouldBlock) {
            if (reading)
                BIO_set_retry_read(bio);
            else
                BIO_set_retry_write(bio);
        } else {
            link->error = error;
        }
        return -1;
    }

    int LinkRead(BIO *bio, char *data, int length)
    {
        return LinkTransfer(bio, length, true,
            [data](TcpSocket &socket, std::size_t size, int &error) { return socket.Receive(data, size, error); });
    }

    int LinkWrite(BIO *bio, const char *data, int length)
    {
        return LinkTransfer(bio, length, false,
            [data](TcpSocket &socket, std::size_t size, int &error) { return socket.Send(data, size, error); });
    }

    long LinkControl(BIO *, int command, long, void *) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

    int LinkCreate(BIO *bio)
    {
        BIO_set_init(bio, 1);
        return 1;
    }

    int LinkDestroy(BIO *) { return 1; }

    // The TLS library's own socket BIO writes with write(), which raises SIGPIPE on a closed
    // connection; this one goes through TcpSocket, whose sends never do.
    BIO_METHOD *LinkMethod()
    {
        static BIO_METHOD *method = [] {
            BIO_METHOD *m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "mailreader socket");
            BIO_meth_set_read(m, LinkRead);
            BIO_meth_set_write(m, LinkWrite);
            BIO_meth_set_ctrl(m, LinkControl);
            BIO_meth_set_create(m, LinkCreate);
            BIO_meth_set_destroy(m, LinkDestroy);
            return m;
        }();
        return method;
    }

    std::string NameText(const X509_NAME *name)
    {
        BIO *out = BIO_new(BIO_s_mem());
        if (!out)
            return {};
        X509_NAME_print_ex(out, name, 0, XN_FLAG_RFC2253);
        char *data = nullptr;
        long size = BIO_get_mem_data(out, &data);
        std::string text(data, static_cast<std::size_t>(std::max(size, 0L)));
        BIO_free(out);
        return text;
    }

    // The DNS names and addresses of the subject alternative names.
    std::vector<std::string> AlternativeNames(X509 *certificate)
    {
        std::vector<std::string> names;
        auto *all = static_cast<GENERAL_NAMES *>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
        if (!all)
            return names;
        for (int i = 0; i < sk_GENERAL_NAME_num(all); ++i) {
            const GENERAL_NAME *name = sk_GENERAL_NAME_value(all, i);
            if (name->type == GEN_DNS) {
                const unsigned char *bytes = ASN1_STRING_get0_data(name->d.dNSName);
                names.emplace_back(reinterpret_cast<const char *>(bytes),
                    static_cast<std::size_t>(ASN1_STRING_length(name->d.dNSName)));
            } else if (name->type == GEN_IPADD) {
                int length = ASN1_STRING_length(name->d.iPAddress);
                char text[INET6_ADDRSTRLEN] = {};
                int family = length == 4 ? AF_INET : length == 16 ? AF_INET6 : 0;
                if (family && inet_ntop(family, ASN1_STRING_get0_data(name->d.iPAddress), text, sizeof text))
                    names.emplace_back(text);
            }
        }
        GENERAL_NAMES_free(all);
        return names;
    }

    // Called for every certificate of the chain; the first call sees the server's own.
    int VerifyCallback(int ok, X509_STORE_CTX *store)
    {
        auto *ssl = static_cast<SSL *>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        auto *facts = ssl ? static_cast<CertificateFacts *>(SSL_get_app_data(ssl)) : nullptr;
        X509 *certificate = X509_STORE_CTX_get0_cert(store);
        if (facts && !facts->seen && certificate) {
            facts->seen = true;
            facts->subject = NameText(X509_get_subject_name(certificate));
            facts->issuer = NameText(X509_get_issuer_name(certificate));
            facts->names = AlternativeNames(certificate);
        }
        return ok;
    }

    std::string ReasonText(unsigned long code)
    {
        if (code == 0)
            return "unknown error";
        if (const char *text = ERR_reason_error_string(code))
            return text;
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        return buffer;
    }

    // The library's files are opened by the library; this check gives the system's own words for a
    // file that cannot be read, which the library would only call "system lib".
    bool FileReadable(const std::string &path, std::string &reason)
    {
        std::FILE *file = std::fopen(path.c_str(), "rb");
        if (!file) {
            reason = std::error_code(errno, std::generic_category()).message();
            return false;
        }
        std::fclose(file);
        return true;
    }

    bool SetupFailed(TlsFailure &failure, std::string reason)
    {
        failure = {};
        failure.kind = TlsFailure::kSetup;
        failure.reason = std::move(reason);
        ERR_clear_error();
        return false;
    }

    bool LoadFailed(TlsFailure &failure, const std::string &what, const std::string &path)
    {
        std::string reason;
        if (FileReadable(path, reason))
            reason = ReasonText(ERR_peek_error());
        return SetupFailed(failure, what + " \"" + path + "\": " + reason);
    }

} // namespace

struct TlsSession::State {
    ~State()
    {
        if (ssl)
            SSL_free(ssl);
        if (context)
            SSL_CTX_free(context);
    }

    // Why the last call failed, from the error the library gave it and what the socket said.
    TlsFailure Failure(int sslError)
    {
        broken = true;
        TlsFailure failure;
        if (link.error != 0) {
            failure.kind = TlsFailure::kSocket;
            failure.socketError = link.error;
            return failure;
        }
        // A write after the peer's close_notify: the connection is shut down, as a plain socket
        // would say.
        if (sslError == SSL_ERROR_ZERO_RETURN && established) {
            failure.kind = TlsFailure::kSocket;
            failure.socketError = kSocketShutDown;
            return failure;
        }
        unsigned long code = ERR_peek_error();
        bool eof = (sslError == SSL_ERROR_SYSCALL && code == 0) || sslError == SSL_ERROR_ZERO_RETURN
            || (ERR_GET_LIB(code) == ERR_LIB_SSL && ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING);
        if (eof) {
            failure.kind = established ? TlsFailure::kTruncated : TlsFailure::kClosed;
            return failure;
        }
        failure.reason = ReasonText(code);
        if (established) {
            failure.kind = TlsFailure::kProtocol;
            return failure;
        }
        failure.kind = TlsFailure::kHandshake;
        long verified = SSL_get_verify_result(ssl);
        if (verified != X509_V_OK && ERR_GET_REASON(code) == SSL_R_CERTIFICATE_VERIFY_FAILED) {
            failure.kind = verified == X509_V_ERR_HOSTNAME_MISMATCH || verified == X509_V_ERR_IP_ADDRESS_MISMATCH
                ? TlsFailure::kHostMismatch
                : TlsFailure::kUntrusted;
            failure.reason = X509_verify_cert_error_string(verified);
            failure.subject = facts.subject;
            failure.issuer = facts.issuer;
            failure.names = facts.names;
        }
        return failure;
    }

    // Before every call into the library: its error queue and the socket's error must speak of
    // that call only.
    void Clear()
    {
        ERR_clear_error();
        link.error = 0;
    }

    // Repeats a read or a write, waiting on the socket without limit for as long as the library
    // asks to: the byte count; 0 with the library's error in sslError; -1 when the wait itself
    // failed, with failure filled in.
    template <class Call> int Repeat(Call call, int &sslError, TlsFailure &failure)
    {
        for (;;) {
            Clear();
            int result = call();
            if (result > 0)
                return result;
            sslError = SSL_get_error(ssl, result);
            if (sslError != SSL_ERROR_WANT_READ && sslError != SSL_ERROR_WANT_WRITE)
                return 0;
            bool ready = false;
            int error = sslError == SSL_ERROR_WANT_WRITE ? link.socket->WaitWritable(-1, ready)
                                                         : link.socket->WaitReadable(-1, ready);
            if (error != 0) {
                failure = {};
                failure.kind = TlsFailure::kSocket;
                failure.socketError = error;
                return -1;
            }
        }
    }

    // The incoming stream has ended, as the library's error says: cleanly or by a failure.
    void End(int sslError)
    {
        ended = true;
        endResult = sslError == SSL_ERROR_ZERO_RETURN ? 0 : -1;
        if (endResult < 0)
            endFailure = Failure(sslError);
    }

    SocketLink link;
    CertificateFacts facts;
    SSL_CTX *context = nullptr;
    SSL *ssl = nullptr;
    bool established = false;
    // After a fatal error the library allows no close_notify.
    bool broken = false;
    // The end of the incoming stream, once a wait or a receive met it: 0 for a close_notify, -1
    // for a failure. Every later receive gives it again.
    bool ended = false;
    std::ptrdiff_t endResult = 0;
    TlsFailure endFailure;
};

TlsSession::TlsSession() = default;

TlsSession::~TlsSession() = default;

bool TlsSession::StartClient(TcpSocket &socket, const std::string &host, const std::string &caFile, TlsFailure &failure)
{
    state_ = std::make_unique<State>();
    State &s = *state_;
    s.link.socket = &socket;
    ERR_clear_error();
    if (host.empty())
        return SetupFailed(failure, "no host name to check the server's certificate against");
    s.context = SSL_CTX_new(TLS_client_method());
    if (!s.context)
        return SetupFailed(failure, ReasonText(ERR_peek_error()));
    SSL_CTX_set_min_proto_version(s.context, TLS1_2_VERSION);
    SSL_CTX_set_mode(s.context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (SSL_CTX_set_default_verify_paths(s.context) != 1)
        return SetupFailed(failure, "cannot load the system's trusted certificates: " + ReasonText(ERR_peek_error()));
    if (!caFile.empty() && SSL_CTX_load_verify_locations(s.context, caFile.c_str(), nullptr) != 1)
        return LoadFailed(failure, "cannot use the CA file", caFile);
    SSL_CTX_set_verify(s.context, SSL_VERIFY_PEER, VerifyCallback);

    s.ssl = SSL_new(s.context);
    if (!s.ssl)
        return SetupFailed(failure, ReasonText(ERR_peek_error()));
    SSL_set_app_data(s.ssl, &s.facts);
    // An address is checked against the certificate's addresses and never sent as SNI, which
    // carries host names only.
    in_addr address;
    bool set = false;
    if (inet_pton(AF_INET, host.c_str(), &address) == 1) {
        set = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(s.ssl), host.c_str()) == 1;
    } else {
        SSL_set_hostflags(s.ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        set = SSL_set1_host(s.ssl, host.c_str()) == 1 && SSL_set_tlsext_host_name(s.ssl, host.c_str()) == 1;
    }
    if (!set)
        return SetupFailed(failure, "cannot check the certificate against the host name \"" + host + "\"");
    return Attach(failure);
}

bool TlsSession::StartServer(
    TcpSocket &socket, const std::string &certificateFile, const std::string &keyFile, TlsFailure &failure)
{
    state_ = std::make_unique<State>();
    State &s = *state_;
    s.link.socket = &socket;
    ERR_clear_error();
    s.context = SSL_CTX_new(TLS_server_method());
    if (!s.context)
        return SetupFailed(failure, ReasonText(ERR_peek_error()));
    SSL_CTX_set_mode(s.context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (SSL_CTX_use_certificate_chain_file(s.context, certificateFile.c_str()) != 1)
        return LoadFailed(failure, "cannot use the certificate file", certificateFile);
    if (SSL_CTX_use_PrivateKey_file(s.context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        return LoadFailed(failure, "cannot use the key file", keyFile);
    s.ssl = SSL_new(s.context);
    if (!s.ssl)
        return SetupFailed(failure, ReasonText(ERR_peek_error()));
    SSL_set_accept_state(s.ssl);
    return Attach(failure);
}

std::optional<TlsChannelBinding> TlsSession::ChannelBinding() const
{
    if (!state_ || !state_->ssl || !SSL_is_init_finished(state_->ssl))
        return std::nullopt;
    SSL *ssl = state_->ssl;
    if (SSL_version(ssl) >= TLS1_3_VERSION) {
        unsigned char bytes[32];
        static constexpr char kLabel[] = "EXPORTER-Channel-Binding";
        if (SSL_export_keying_material(ssl, bytes, sizeof bytes, kLabel, sizeof kLabel - 1, nullptr, 0, 0) != 1)
            return std::nullopt;
        return TlsChannelBinding { "tls-exporter", std::string(reinterpret_cast<const char *>(bytes), sizeof bytes) };
    }
    // The first Finished message of the handshake: the client's in a full one, the server's in a
    // resumed one; each side has its own and its peer's.
    unsigned char finished[EVP_MAX_MD_SIZE];
    const bool own = (SSL_is_server(ssl) != 0) == (SSL_session_reused(ssl) != 0);
    const std::size_t size = own ? SSL_get_finished(ssl, finished, sizeof finished)
                                 : SSL_get_peer_finished(ssl, finished, sizeof finished);
    if (size == 0 || size > sizeof finished)
        return std::nullopt;
    return TlsChannelBinding { "tls-unique", std::string(reinterpret_cast<const char *>(finished), size) };
}

bool TlsSession::Attach(TlsFailure &failure)
{
    State &s = *state_;
    BIO *bio = BIO_new(LinkMethod());
    if (!bio)
        return SetupFailed(failure, ReasonText(ERR_peek_error()));
    BIO_set_data(bio, &s.link);
    SSL_set_bio(s.ssl, bio, bio);
    if (!SSL_is_server(s.ssl))
        SSL_set_connect_state(s.ssl);
    if (int error = s.link.socket->SetBlocking(false)) {
        failure = {};
        failure.kind = TlsFailure::kSocket;
        failure.socketError = error;
        return false;
    }
    return true;
}

TlsSession::Step TlsSession::Handshake(TlsFailure &failure)
{
    State &s = *state_;
    s.Clear();
    int result = SSL_do_handshake(s.ssl);
    if (result == 1) {
        s.established = true;
        return Step::kDone;
    }
    int error = SSL_get_error(s.ssl, result);
    if (error == SSL_ERROR_WANT_READ)
        return Step::kWantRead;
    if (error == SSL_ERROR_WANT_WRITE)
        return Step::kWantWrite;
    failure = s.Failure(error);
    return Step::kFailed;
}

int TlsSession::WaitFor(Step step, int timeoutMs, bool &ready)
{
    TcpSocket &socket = *state_->link.socket;
    return step == Step::kWantWrite ? socket.WaitWritable(timeoutMs, ready) : socket.WaitReadable(timeoutMs, ready);
}

// The socket being readable says little here: its bytes may be half a record, or a record without
// data. A peek decrypts what has come and tells whether data is at hand; data the TLS layer already
// holds (SSL_pending) makes the peek succeed without touching the socket at all.
int TlsSession::WaitReadable(int timeoutMs, bool &readable)
{
    State &s = *state_;
    readable = false;
    const std::int64_t deadline = MonotonicMilliseconds() + std::max(timeoutMs, 0);
    for (;;) {
        if (s.ended) {
            readable = true;
            return 0;
        }
        s.Clear();
        char byte;
        int result = SSL_peek(s.ssl, &byte, 1);
        if (result > 0) {
            readable = true;
            return 0;
        }
        int error = SSL_get_error(s.ssl, result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            s.End(error);
            continue;
        }
        int left = timeoutMs < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(deadline - MonotonicMilliseconds(), 0));
        bool ready = false;
        if (int waitError = WaitFor(error == SSL_ERROR_WANT_WRITE ? Step::kWantWrite : Step::kWantRead, left, ready))
            return waitError;
        if (!ready)
            return 0;
    }
}

std::ptrdiff_t TlsSession::Receive(void *block, std::size_t capacity, TlsFailure &failure)
{
    State &s = *state_;
    if (!s.ended) {
        int size = static_cast<int>(std::min<std::size_t>(capacity, INT_MAX));
        int error = 0;
        int n = s.Repeat([&] { return SSL_read(s.ssl, block, size); }, error, failure);
        if (n != 0)
            return n;
        s.End(error);
    }
    if (s.endResult < 0)
        failure = s.endFailure;
    return s.endResult;
}

std::ptrdiff_t TlsSession::Send(const void *block, std::size_t count, TlsFailure &failure)
{
    State &s = *state_;
    if (count == 0)
        return 0;
    int size = static_cast<int>(std::min<std::size_t>(count, INT_MAX));
    int error = 0;
    int n = s.Repeat([&] { return SSL_write(s.ssl, block, size); }, error, failure);
    if (n != 0)
        return n;
    failure = s.Failure(error);
    return -1;
}

void TlsSession::Close()
{
    if (!state_)
        return;
    State &s = *state_;
    if (s.ssl && s.established && !s.broken) {
        // One attempt: a socket that cannot take the close_notify now does not get it.
        s.Clear();
        SSL_shutdown(s.ssl);
    }
    ERR_clear_error();
    TcpSocket *socket = s.link.socket;
    state_.reset();
    if (socket && socket->IsOpen())
        socket->SetBlocking(true);
}

} // namespace os
