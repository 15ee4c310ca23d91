#include "pop3/IdPOP3.h"

#include "common/IdException.h"
#include "common/IdGlobal.h"
#include "message/IdMessage.h"
#include "os/SecretMemory.h"
#include "pop3/IdHashMessageDigest.h"
#include "pop3/POP3Answer.h"
#include "transport/IdIOHandlerTLS.h"

#include <algorithm>
#include <chrono>

namespace
{

// The APOP timestamp of a greeting: from its first "<" up to and including the next ">"; empty
// when either is missing. A plain byte search: the greeting's bytes are not text of the code page.
std::string ApopTimestamp(const std::string &greeting)
{
    std::size_t open = greeting.find('<');
    if (open == std::string::npos)
        return {};
    std::size_t close = greeting.find('>', open);
    if (close == std::string::npos)
        return {};
    return greeting.substr(open, close - open + 1);
}

// The message number in front of the first blank of a "LIST" or "UIDL" entry, and the text after
// that blank; 0 when the entry has no blank or no number there.
std::int32_t EntryNumber(const std::string &entry, std::string_view &rest)
{
    const std::size_t blank = entry.find(' ');
    if (blank == std::string::npos)
        return 0;
    rest = std::string_view(entry).substr(blank + 1);
    return StrToIntDef(std::string_view(entry).substr(0, blank), 0);
}

// RFC 1939: a unique id is 1 to 70 characters from 0x21 to 0x7E. Anything else is no id this client
// can rely on to tell one message from another.
bool IsUniqueId(std::string_view id)
{
    if (id.empty() || id.size() > 70)
        return false;
    for (char c : id)
        if (c < 0x21 || c > 0x7E)
            return false;
    return true;
}

// The strongest mechanism the server announced that a password (or, failing those, a token) can
// log in with; empty for USER and PASS. SCRAM bound to the connection comes first where TLS gives a
// binding.
std::string ChooseMechanism(const TIdPOP3LoginCapabilities &login, bool bound)
{
    if (bound)
        for (const char *mechanism : { "SCRAM-SHA-256-PLUS", "SCRAM-SHA-1-PLUS" })
            if (login.Offers(mechanism))
                return mechanism;
    for (const char *mechanism : { "SCRAM-SHA-256", "SCRAM-SHA-1", "CRAM-MD5", "PLAIN", "LOGIN" })
        if (login.Offers(mechanism))
            return mechanism;
    // A server that takes no password at all (a mail service that wants an OAuth 2.0 token) has
    // the secret taken for a token rather than be refused with USER.
    if (!login.User)
        for (const char *mechanism : { "OAUTHBEARER", "XOAUTH2" })
            if (login.Offers(mechanism))
                return mechanism;
    return {};
}

// RFC 2449, 6.8: "LOGIN-DELAY" and the least seconds between two logins, after the login without,
// before it perhaps followed by "USER" (the delay then differs by user). A day is more than any
// server asks; a number past it, or none, counts as no delay.
std::int32_t ParseLoginDelay(std::string_view rest)
{
    const std::string_view number = rest.substr(0, rest.find(' '));
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    const std::int32_t seconds = StrToIntDef(number, 0);
    return seconds <= 24 * 60 * 60 ? seconds : 0;
}

} // namespace

std::string SASLMechanismName(TIdPOP3Auth auth)
{
    switch (auth) {
    case paPlain:
        return "PLAIN";
    case paLogin:
        return "LOGIN";
    case paCramMD5:
        return "CRAM-MD5";
    case paScramSHA1:
        return "SCRAM-SHA-1";
    case paScramSHA256:
        return "SCRAM-SHA-256";
    case paXOAuth2:
        return "XOAUTH2";
    case paOAuthBearer:
        return "OAUTHBEARER";
    default:
        return {};
    }
}

TIdPOP3::TIdPOP3()
{
    SetPort(110);
    APOP = false;
}

TIdPOP3::~TIdPOP3() { os::WipeString(Password); }

std::int32_t TIdPOP3::DefaultPort(TIdPOP3Security security) { return security == psTLS ? 995 : 110; }

std::string TIdPOP3::FirstReplyLine() const
{
    return LastReply.Text.Empty() ? std::string() : std::string(LastReply.Text[0]);
}

std::int32_t TIdPOP3::ReadReply(const TIdReplyCodes &allowedCodes)
{
    ReadReplyLines();
    if (SameText(LastReply.TextCode(), "+OK"))
        LastReply.SetNumericCode(kOK);
    else if (SameText(LastReply.TextCode(), "-ERR"))
        LastReply.SetNumericCode(kERR);
    else
        throw EIdException(FormatText("Unrecognized POP3 Response Header:\n\"%s\"", { LastReply.Text.Text() }));
    return CheckReply(LastReply.NumericCode(), allowedCodes);
}

std::int32_t TIdPOP3::SendCommand(std::string_view line, const TIdReplyCodes &allowedCodes)
{
    CheckInStep();
    return TIdMessageClient::SendCommand(line, allowedCodes);
}

void TIdPOP3::CheckInStep()
{
    if (!IsConnected() || !IOHandler()->AnswersArriveInTurn())
        return;
    // A look without waiting: what one receive brings at once, nothing when the server is quiet.
    if (ReceiveBuffer().Size() == 0 && FillReceiveBuffer(false, 0, false) <= 0)
        return;
    ResetInput();
    DropSocket();
    throw EIdPOP3OutOfStep(
        "The server sent data that no command asked for, so its answers no longer match the commands; the "
        "connection was closed.");
}

// A handler this client made for other settings is replaced; one assigned from outside is used as
// it is, and must be able to do TLS when TLS is asked for. An open connection is left alone, for
// the connect to refuse.
void TIdPOP3::PrepareIOHandler()
{
    if (IOHandler() && IOHandler()->SocketIsOpen())
        return;
    const bool wantTLS = Security != psNone;
    auto *tls = dynamic_cast<TIdIOHandlerTLS *>(IOHandler());
    if (OwnsIOHandler() && (tls != nullptr) != wantTLS) {
        SetIOHandler(nullptr);
        tls = nullptr;
    }
    if (wantTLS && !IOHandler()) {
        auto handler = std::make_unique<TIdIOHandlerTLS>();
        // The socket layer's resolving and connecting reports reach the same handler.
        handler->OnStatus = OnStatus;
        tls = handler.get();
        AdoptIOHandler(std::move(handler));
    }
    if (wantTLS && !tls)
        throw EIdTLSError("TLS cannot start: the connection's socket handler does not support it.");
    if (tls) {
        tls->ImplicitTLS = Security == psTLS;
        tls->CAFile = CAFile;
    }
}

void TIdPOP3::OpenConnection(std::int32_t timeLimit)
{
    // Message numbers, sizes and capabilities hold for one session only.
    listedSizes_.clear();
    listedAll_.clear();
    capabilities_.reset();
    PrepareIOHandler();
    TIdMessageClient::OpenConnection(timeLimit);
    try {
        ReadReply({ kOK });
        // APOP signs the greeting's timestamp, also when the answer to STLS came after it.
        std::string greeting = FirstReplyLine();
        if (Security == psSTLS)
            StartTLS();
        // Only now, with TLS up where it was asked for: what the server announced before the
        // handshake is not to be trusted (RFC 2595), and no AUTH goes out unprotected.
        const TIdPOP3Auth how = APOP ? paAPOP : Auth;
        std::string mechanism = SASLMechanismName(how);
        TIdPOP3LoginCapabilities login;
        if (how != paUser && how != paAPOP) {
            login = LoginCapabilities();
            const bool bound = ChannelBinding().has_value();
            if (how == paAuto)
                mechanism = ChooseMechanism(login, bound);
            // SCRAM asked for by name is bound to the connection where the server can take that.
            else if (bound && mechanism.starts_with("SCRAM-") && login.Offers(mechanism + "-PLUS"))
                mechanism += "-PLUS";
        }
        if (!mechanism.empty()) {
            Authenticate(mechanism, login.InitialResponse);
        } else if (how == paAPOP) {
            std::string timestamp = ApopTimestamp(greeting);
            if (timestamp.empty())
                throw EIdException("Server do not support APOP (no timestamp)");
            std::string signedText = timestamp + Password;
            os::TWipeOnExit wipeSigned(signedText);
            SendLogin("APOP " + Username + " " + TIdHashMessageDigest5::AsHex(signedText));
        } else {
            SendCommand("USER " + Username, kOK);
            if (Security == psNone && OnCleartextPassword && !PeerIsLoopback())
                OnCleartextPassword(this);
            std::string command = "PASS " + Password;
            os::TWipeOnExit wipeCommand(command);
            SendLogin(command);
        }
        loginTime_
            = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
    } catch (...) {
        // A failing QUIT replaces the login's error: it is the newer news about the connection.
        CloseConnection();
        throw;
    }
}

TIdPOP3LoginCapabilities TIdPOP3::LoginCapabilities()
{
    TIdPOP3LoginCapabilities login;
    CheckInStep();
    WriteLine("CAPA");
    ReadCapabilities([&](const std::string &tag, std::string_view rest) {
        if (tag == "SASL") {
            for (std::string_view words = rest; !words.empty();) {
                const std::size_t blank = words.find(' ');
                if (blank != 0)
                    login.SASL.push_back(UpperCase(std::string(words.substr(0, blank))));
                words.remove_prefix(blank == std::string_view::npos ? words.size() : blank + 1);
            }
        } else if (tag == "SASL-IR") {
            login.InitialResponse = true;
        } else if (tag == "USER") {
            login.User = true;
        }
    });
    return login;
}

// RFC 5034, 4: the AUTH line, its first response included, is at most 255 octets with its CR LF;
// a longer first response (an OAuth token) waits for the server's empty challenge.
void TIdPOP3::Authenticate(const std::string &mechanism, bool initialResponse)
{
    const std::optional<os::TlsChannelBinding> binding = ChannelBinding();
    TIdSASLMechanism::Credentials credentials { Username, Password, Host(), Port(),
        binding ? binding->type : std::string(), binding ? binding->data : std::string() };
    os::TWipeOnExit wipeSecret(credentials.Secret);
    TIdSASLMechanism sasl(mechanism, credentials);
    const bool plainSecret
        = mechanism == "PLAIN" || mechanism == "LOGIN" || mechanism == "XOAUTH2" || mechanism == "OAUTHBEARER";
    if (plainSecret && Security == psNone && OnCleartextPassword && !PeerIsLoopback())
        OnCleartextPassword(this);
    std::string command = "AUTH " + mechanism;
    os::TWipeOnExit wipeCommand(command);
    // Never grown past this, so that no copy of the first response is left in freed memory.
    command.reserve(255);
    // A first response computed but not sent on the AUTH line, sent for the first challenge.
    std::string first;
    os::TWipeOnExit wipeFirst(first);
    bool firstWaits = false;
    if (initialResponse && sasl.ClientFirst()) {
        std::string response = sasl.Respond({});
        os::TWipeOnExit wipeResponse(response);
        std::string encoded = response.empty() ? std::string("=") : TIdSASLMechanism::Base64(response);
        os::TWipeOnExit wipeEncoded(encoded);
        if (command.size() + 1 + encoded.size() + 2 <= 255)
            command.append(" ").append(encoded);
        else {
            first = response;
            firstWaits = true;
        }
    }
    CheckInStep();
    WriteLine(command);
    std::int32_t challenges = 0;
    for (;;) {
        std::optional<std::string> challenge = ReadAuthLine();
        if (!challenge)
            break;
        if (++challenges > MaxSASLChallenges) {
            CancelAuth();
            throw EIdSASLError("The server sent more than " + std::to_string(MaxSASLChallenges) + " challenges in AUTH "
                + mechanism + "; the login was cancelled.");
        }
        std::optional<std::string> decoded = TIdSASLMechanism::FromBase64(*challenge);
        if (!decoded) {
            CancelAuth();
            throw EIdSASLError(
                "The server's challenge in AUTH " + mechanism + " is not base64; the login was cancelled.");
        }
        std::string response;
        os::TWipeOnExit wipeResponse(response);
        if (firstWaits) {
            response = first;
            firstWaits = false;
        } else {
            try {
                response = sasl.Respond(*decoded);
            } catch (const EIdSASLError &) {
                CancelAuth();
                throw;
            }
        }
        std::string line = TIdSASLMechanism::Base64(response);
        os::TWipeOnExit wipeLine(line);
        WriteLine(line);
    }
    if (LastReply.NumericCode() != kOK) {
        const std::string text = LastReply.Text.Text();
        const TPOP3ResponseCode code = ResponseCodeOf(text);
        const std::string sentence = ResponseCodeSentence(code);
        throw EIdLoginRefused(kERR,
            (sentence.empty() ? "" : sentence + " ") + "The server refused AUTH " + mechanism
                + (text.empty() ? "." : ":" + text),
            code);
    }
    // SCRAM's last challenge is the server's proof that it knows the password; accepting the login
    // before it came would leave that unchecked.
    if (!sasl.Complete())
        throw EIdSASLError("The server accepted AUTH " + mechanism
            + " without proving that it knows the password; the connection was closed.");
}

std::optional<std::string> TIdPOP3::ReadAuthLine()
{
    const std::string line = ReadNonBlankLine(MaxReplyLines > 0 ? MaxReplyLines : 1000);
    if (line.empty())
        RaiseLimitExceeded("The server's reply runs to more than " + std::to_string(MaxReplyLines)
            + " lines; the connection was closed.");
    // The line is trimmed, so an empty challenge "+ " arrives as "+".
    if (line == "+" || line.starts_with("+ "))
        return line.size() > 2 ? line.substr(2) : std::string();
    const std::string code = Trim(line.substr(0, 4));
    LastReply.Text.Clear();
    LastReply.Text.Add(line.size() > 4 ? line.substr(4) : std::string());
    LastReply.SetTextCode(code);
    if (SameText(code, "+OK"))
        LastReply.SetNumericCode(kOK);
    else if (SameText(code, "-ERR"))
        LastReply.SetNumericCode(kERR);
    else
        throw EIdException(FormatText("Unrecognized POP3 Response Header:\n\"%s\"", { line + "\r\n" }));
    return std::nullopt;
}

void TIdPOP3::CancelAuth()
{
    WriteLine("*");
    // The server ends the exchange with "-ERR"; a further challenge is not answered.
    ReadAuthLine();
}

void TIdPOP3::SendLogin(std::string_view command)
{
    if (SendCommand(command, -1) != kOK) {
        const std::string text = LastReply.Text.Text();
        throw EIdLoginRefused(LastReply.NumericCode(), ExplainResponseCode(text), ResponseCodeOf(text));
    }
}

void TIdPOP3::RaiseReplyError()
{
    throw EIdProtocolReplyError(LastReply.NumericCode(), ExplainResponseCode(LastReply.Text.Text()));
}

// RFC 2595: after the server's "+OK" the next bytes on the wire are the handshake's. Anything the
// server sent in between, already read or still waiting on the socket, would otherwise be taken as
// part of the protected session, so it ends the connection instead.
void TIdPOP3::StartTLS()
{
    HandlerUse use(*this);
    auto *tls = dynamic_cast<TIdIOHandlerTLS *>(IOHandler());
    if (SendCommand("STLS", -1) != kOK) {
        std::string text = TrimRight(LastReply.Text.Text());
        throw EIdSTLSRefused(
            kERR, text.empty() ? "The server does not support STLS." : "The server does not support STLS:" + text);
    }
    if (ReceiveBuffer().Size() != 0) {
        ResetInput();
        DropSocket();
        ThrowDataBeforeHandshake();
    }
    tls->StartTLS();
}

std::optional<os::TlsChannelBinding> TIdPOP3::ChannelBinding() const
{
    const auto *tls = dynamic_cast<const TIdIOHandlerTLS *>(IOHandler());
    return tls ? tls->ChannelBinding() : std::nullopt;
}

// The address the socket is connected to; a handler without one counts as outside loopback.
bool TIdPOP3::PeerIsLoopback() const
{
    auto *handler = dynamic_cast<TIdIOHandlerSocket *>(IOHandler());
    return handler && handler->PeerIP().starts_with("127.");
}

void TIdPOP3::CloseConnection()
{
    try {
        if (IsConnected())
            WriteLine("QUIT");
    } catch (...) {
        TIdMessageClient::CloseConnection();
        throw;
    }
    TIdMessageClient::CloseConnection();
}

std::int32_t TIdPOP3::MessageCount(bool sent)
{
    if (sent)
        ReadReply({ kOK });
    else
        SendCommand("STAT", kOK);
    std::string s = FirstReplyLine();
    if (s.empty())
        return 0;
    int blank = TextPos(" ", s);
    return StrToInt(
        blank > 0 ? std::string_view(s).substr(0, static_cast<std::size_t>(blank - 1)) : std::string_view());
}

std::int32_t TIdPOP3::MessageSize(std::int32_t n)
{
    SendCommand("LIST " + IntToStr(n), kOK);
    return ReadListedSize(n);
}

std::int32_t TIdPOP3::ReadListedSize(std::int32_t n)
{
    std::string s = FirstReplyLine();
    std::int32_t size = -1;
    if (!s.empty()) {
        int blank = TextPos(" ", s);
        size = StrToIntDef(std::string_view(s).substr(static_cast<std::size_t>(blank)), -1);
    }
    // -1 rather than nothing: a size of the whole list's no longer holds either.
    listedSizes_[n] = size >= 0 ? size : -1;
    return size;
}

std::int32_t TIdPOP3::ListedSize(std::int32_t n) const
{
    const auto listed = listedSizes_.find(n);
    if (listed != listedSizes_.end())
        return listed->second;
    return n >= 1 && static_cast<std::size_t>(n) <= listedAll_.size() ? listedAll_[static_cast<std::size_t>(n - 1)]
                                                                      : -1;
}

bool TIdPOP3::FetchHeader(std::int32_t n, TIdMessage &message)
{
    SendCommand("TOP " + std::to_string(n) + " 0", kOK);
    ReadHeaderAnswer(message);
    return true;
}

void TIdPOP3::ReadHeaderAnswer(TIdMessage &message)
{
    TPOP3Answer answer(*this);
    ReadMessageHeader(message, answer, true);
}

bool TIdPOP3::FetchMessage(std::int32_t n, TIdMessage &message)
{
    if (SendCommand("RETR " + std::to_string(n), -1) == kOK) {
        const std::int32_t listed = ListedSize(n);
        const bool known = listed >= 0;
        const std::int64_t byList = 2 * std::int64_t(listed) + MessageSizeMargin;
        const bool capped = known && byList > MaxMessageLimit;
        const std::int64_t bound = !known ? UnlistedMessageLimit : capped ? MaxMessageLimit : byList;
        ReadLimit limit(*this, bound,
            "Message " + std::to_string(n) + " goes on past " + std::to_string(bound) + " bytes, "
                + (capped       ? std::string("the most the reader takes of one message (message_limit raises it)")
                        : known ? "far more than the " + std::to_string(listed) + " bytes the server listed for it"
                                : std::string("and the server listed no size for it"))
                + "; the connection was closed.");
        // A header that runs straight into the end line has no body to read.
        TPOP3Answer answer(*this);
        if (ReadMessageHeader(message, answer, false))
            ReadMessageBody(message, answer);
    }
    return LastReply.NumericCode() == kOK;
}

const TIdPOP3Capabilities &TIdPOP3::Capabilities()
{
    if (capabilities_)
        return *capabilities_;
    CheckInStep();
    WriteLine("CAPA");
    capabilities_.emplace();
    TIdPOP3Capabilities found;
    if (!ReadCapabilities([&](const std::string &tag, std::string_view rest) {
            if (tag == "PIPELINING")
                found.Pipelining = true;
            else if (tag == "UIDL")
                found.UIDL = true;
            else if (tag == "LOGIN-DELAY")
                found.LoginDelay = ParseLoginDelay(rest);
        }))
        return *capabilities_;
    *capabilities_ = found;
    return *capabilities_;
}

bool TIdPOP3::ReadCapabilities(const std::function<void(const std::string &tag, std::string_view rest)> &entry)
{
    ReadReplyLines();
    // A refusal, or a first line that is no status at all, announces nothing. Only "+OK" is
    // followed by a list.
    if (!SameText(LastReply.TextCode(), "+OK"))
        return false;
    ReadEntries(0, "CAPA", [&](std::string &line) {
        const std::size_t blank = line.find(' ');
        const std::string_view rest
            = blank == std::string::npos ? std::string_view() : std::string_view(line).substr(blank + 1);
        entry(UpperCase(line.substr(0, blank)), rest);
    });
    return true;
}

// A server that lists a few entries more than STAT counted is taken at its word for the ones it
// counted; one that goes on and on is not.
void TIdPOP3::ReadEntries(std::int32_t count, const char *command, const std::function<void(std::string &)> &entry)
{
    const std::int64_t most = std::int64_t(std::max(count, 0)) + (MaxReplyLines > 0 ? MaxReplyLines : 1000);
    TPOP3Answer answer(*this);
    std::string line;
    for (std::int64_t read = 0; answer.NextLine(line); ++read) {
        if (read >= most)
            RaiseLimitExceeded(std::string("The server's answer to ") + command + " runs to more than "
                + std::to_string(most) + " lines; the connection was closed.");
        entry(line);
    }
}

// An entry given twice for one message cannot be told from its twin: neither counts (repeated).
bool TIdPOP3::ReadNumberedEntries(const char *command, bool sent, std::int32_t count, std::int32_t keep,
    const std::function<void(std::size_t index, std::string_view rest, bool repeated)> &entry, std::int32_t *listed,
    bool (*valid)(std::string_view rest))
{
    if (listed)
        *listed = -1;
    if ((sent ? ReadReply({}) : SendCommand(command, -1)) != kOK)
        return false;
    // Grown as entries come, so that a large keep costs nothing for a small mailbox.
    std::vector<bool> seen;
    std::int32_t entries = 0;
    bool inOrder = true;
    ReadEntries(count, command, [&](std::string &line) {
        std::string_view rest;
        const std::int32_t n = EntryNumber(line, rest);
        inOrder = inOrder && n == ++entries && (!valid || valid(rest));
        if (n < 1 || n > keep)
            return;
        const auto index = static_cast<std::size_t>(n - 1);
        if (index >= seen.size())
            seen.resize(index + 1, false);
        entry(index, rest, seen[index]);
        seen[index] = true;
    });
    if (listed && inOrder)
        *listed = entries;
    return true;
}

bool TIdPOP3::ListSizes(
    std::int32_t count, std::int32_t keep, std::vector<std::int32_t> &sizes, bool sent, std::int32_t *listed)
{
    keep = std::max(0, std::min(keep, count));
    sizes.clear();
    if (!ReadNumberedEntries(
            "LIST", sent, count, keep,
            [&](std::size_t index, std::string_view rest, bool repeated) {
                if (index >= sizes.size())
                    sizes.resize(index + 1, -1);
                sizes[index] = repeated ? -1 : StrToIntDef(rest, -1);
            },
            listed, [](std::string_view rest) { return StrToIntDef(rest, -1) >= 0; }))
        return false;
    // A size this answer does not give stays as an earlier answer gave it.
    if (listedAll_.size() < sizes.size())
        listedAll_.resize(sizes.size(), -1);
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        if (sizes[k] >= 0) {
            listedAll_[k] = sizes[k];
            listedSizes_.erase(static_cast<std::int32_t>(k + 1));
        }
    }
    return true;
}

bool TIdPOP3::UniqueIds(std::int32_t count, std::int32_t keep, std::vector<std::string> &ids, bool sent)
{
    keep = std::max(0, std::min(keep, count));
    ids.clear();
    if (!ReadNumberedEntries("UIDL", sent, count, keep, [&](std::size_t index, std::string_view rest, bool repeated) {
            if (index >= ids.size())
                ids.resize(index + 1);
            ids[index] = !repeated && IsUniqueId(rest) ? std::string(rest) : std::string();
        }))
        return false;
    // An id the server gave two messages would let the header of one stand for the other.
    std::unordered_map<std::string_view, std::int32_t> uses;
    for (const std::string &id : ids)
        if (!id.empty())
            ++uses[id];
    std::vector<std::size_t> shared;
    for (std::size_t k = 0; k < ids.size(); ++k)
        if (!ids[k].empty() && uses[ids[k]] > 1)
            shared.push_back(k);
    for (std::size_t k : shared)
        ids[k].clear();
    return true;
}
