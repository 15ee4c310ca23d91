// The POP3 client (RFC 1939): greeting, login with USER/PASS, APOP or AUTH (RFC 5034, SASL), the
// message count and size, and QUIT on closing. Status lines map onto LastReply as NumericCode 1 ("+OK") and 2 ("-ERR").
// The password goes only to the server: no error, status report or log ever carries it, and the
// copies made to send it are wiped.
//
// The session can be protected by TLS (Security): from the first byte (psTLS, port 995), or after
// the greeting with "STLS" on the plaintext port (psSTLS, RFC 2595), in which case nothing of the
// login is sent before the handshake has succeeded: no CAPA, no AUTH, no USER.
#pragma once

#include "common/IdException.h"
#include "message/IdMessageClient.h"
#include "os/Tls.h"
#include "pop3/IdPOP3Capabilities.h"
#include "pop3/IdSASL.h"
#include "pop3/POP3ResponseCode.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum TIdPOP3Security { psNone, psSTLS, psTLS };

// How the client logs in: paUser with USER and PASS, paAPOP with APOP, the others with AUTH and that
// SASL mechanism. paAuto asks CAPA and takes the strongest mechanism the server announces for a
// password (SCRAM-SHA-256, SCRAM-SHA-1, CRAM-MD5, PLAIN, LOGIN), or, where it announces none of them
// and no USER either, an OAuth 2.0 one (OAUTHBEARER, XOAUTH2); USER and PASS where it announces no
// SASL mechanism the client speaks.
enum TIdPOP3Auth {
    paAuto,
    paUser,
    paAPOP,
    paPlain,
    paLogin,
    paCramMD5,
    paScramSHA1,
    paScramSHA256,
    paXOAuth2,
    paOAuthBearer
};

// The SASL name of a mechanism ("SCRAM-SHA-256"); empty for paAuto, paUser and paAPOP.
std::string SASLMechanismName(TIdPOP3Auth auth);

// The server answered "STLS" with "-ERR": it offers no TLS on this connection. Nothing of the login
// was sent.
class EIdSTLSRefused : public EIdProtocolReplyError
{
    using EIdProtocolReplyError::EIdProtocolReplyError;
};

// The server sent bytes no command asked for: its answers and the commands are out of step. The
// connection is closed when it is raised.
class EIdPOP3OutOfStep : public EIdException
{
    using EIdException::EIdException;
};

// The server answered "PASS", "APOP" or "AUTH" with "-ERR": it refused the password (or its digest,
// or the token). The message is the server's text, after AUTH with the mechanism's name in front,
// and before it what its response code means, where it has one. The connection was closed.
class EIdLoginRefused : public EIdProtocolReplyError
{
public:
    EIdLoginRefused(std::int32_t replyCode, std::string message, TPOP3ResponseCode responseCode)
        : EIdProtocolReplyError(replyCode, std::move(message))
        , ResponseCode(responseCode)
    {
    }
    TPOP3ResponseCode ResponseCode;
    // Whether another password may do: unless the server said the refusal is its own matter (busy,
    // failing, the mailbox locked, a login too soon), it may well be the password.
    bool PasswordRefused() const
    {
        return ResponseCode == TPOP3ResponseCode::None || ResponseCode == TPOP3ResponseCode::Auth;
    }
};

class TIdPOP3 : public TIdMessageClient
{
public:
    // Port 110, APOP off.
    TIdPOP3();
    // Wipes the password.
    ~TIdPOP3() override;

    // Log in with "APOP" instead of "USER" and "PASS", whatever Auth says.
    bool APOP = false;
    // How to log in; USER and PASS unless set.
    TIdPOP3Auth Auth = paUser;
    // The most challenges one AUTH exchange may take (SCRAM takes two): a server that goes on and on
    // is answered with "*", which cancels the exchange.
    std::int32_t MaxSASLChallenges = 10;
    std::string Username;
    std::string Password;
    // psNone keeps the whole session in plaintext.
    TIdPOP3Security Security = psNone;
    // One CA file trusted besides the system's store when checking the server's certificate.
    std::string CAFile;
    // Raised just before "PASS", or AUTH with a mechanism that carries the password or token as it
    // is (PLAIN, LOGIN, XOAUTH2, OAUTHBEARER), sends it unencrypted to a server outside the loopback
    // network (127.0.0.0/8), so that the user can be told.
    TIdNotifyEvent OnCleartextPassword;

    // How far a message may go past the size "LIST" gave for it, on the wire and decoded: twice the
    // size, plus this margin. A server counts the size it lists from the same bytes it sends, so
    // only one that means harm comes near; the margin keeps small messages clear of rounding.
    static constexpr std::int64_t DefaultMessageSizeMargin = 1 << 20;
    std::int64_t MessageSizeMargin = DefaultMessageSizeMargin;
    // The most a size "LIST" gave can raise that bound to: a server that lists a message at 2 GB would
    // otherwise have the reader take 4 GB of it. A gibibyte is past what mail systems carry; the
    // setting message_limit raises it for someone who really has such mail.
    static constexpr std::int64_t DefaultMaxMessageLimit = std::int64_t(1) << 30;
    std::int64_t MaxMessageLimit = DefaultMaxMessageLimit;
    // The bound of a message whose size no "LIST" gave (none was sent, or the answer held no
    // number): more than mail systems carry, attachments and their encoding included.
    static constexpr std::int64_t DefaultUnlistedMessageLimit = std::int64_t(128) << 20;
    std::int64_t UnlistedMessageLimit = DefaultUnlistedMessageLimit;

    // The usual port of a security setting: 995 for psTLS, 110 otherwise.
    static std::int32_t DefaultPort(TIdPOP3Security security);

    // Connects, reads the greeting, switches to TLS when Security asks for it, asks CAPA where Auth
    // is not paUser or paAPOP, and logs in. When
    // any of it fails, the connection is closed (QUIT first, when still open in plaintext or TLS)
    // and the error passes on. Failures of the TLS layer close the socket at once.
    void OpenConnection(std::int32_t timeLimit = DefaultTimeLimit) override;
    // Says "QUIT" when still connected (the answer is not read), then closes in every case.
    void CloseConnection() override;
    // Reads one status line: "+OK" is 1 and "-ERR" is 2 in any letter case; anything else raises
    // "Unrecognized POP3 Response Header:" with the reply text.
    std::int32_t ReadReply(const TIdReplyCodes &allowedCodes) override;
    // A refusal with a response code has the code's meaning in front of the server's text.
    void RaiseReplyError() override;
    // Sends a command once the connection is in step (CheckInStep), and reads its reply.
    std::int32_t SendCommand(std::string_view line, const TIdReplyCodes &allowedCodes) override;
    using TIdMessageClient::SendCommand;
    // A POP3 server speaks only when asked, so with no answer outstanding nothing may wait to be
    // read: bytes that do (already received, or on the connection now) belong to no command, and
    // taken as the next command's answer they would put every later answer one place off. Closes the
    // connection and raises EIdPOP3OutOfStep when any wait; a close by the server is no such byte.
    // Over TLS only decrypted data counts: records without data (session tickets) are none.
    void CheckInStep();

    // "STAT": the number of messages (0 for a bare "+OK"). A count that is no number raises the
    // integer conversion's error. With sent, the command went out already (pipelined) and only its
    // answer is read.
    std::int32_t MessageCount(bool sent = false);
    // "LIST n": the size of message n in bytes, or -1 when the reply gives no number. The size is
    // kept for this session, to bound FetchMessage.
    std::int32_t MessageSize(std::int32_t n);
    // The size the last LIST of message n gave, -1 when none did.
    std::int32_t ListedSize(std::int32_t n) const;
    // The size in the answer to "LIST n" just read, as MessageSize gives it; remembered for
    // ListedSize.
    std::int32_t ReadListedSize(std::int32_t n);

    // When the last login of this object succeeded, in seconds since 1970; 0 before any did. A
    // server that announces LOGIN-DELAY counts from there.
    std::int64_t LoginTime() const { return loginTime_; }

    // "CAPA", asked once per connection, the first time this is called.
    const TIdPOP3Capabilities &Capabilities();
    // Whether CAPA went out on this connection.
    bool CapabilitiesAsked() const { return capabilities_.has_value(); }

    // "LIST" without an argument: sizes[k] becomes the size of message k + 1 for the messages up to
    // keep that the answer lists, -1 where it holds no usable entry for one (none, one that is no
    // number, or two for one message); sizes ends after the last message listed. False, with
    // nothing read, when the server refused the command. An answer of more than count entries (the
    // number STAT gave, or the most the caller lists) closes the connection and raises
    // EIdLimitExceeded, so a server cannot make it run on. Valid sizes bound FetchMessage as those
    // of "LIST n" do. listed, when given, becomes the number of entries when they are exactly
    // messages 1, 2, ... in order, each with a valid size, and -1 otherwise.
    // With sent, the command went out already (pipelined) and only its answer is read.
    bool ListSizes(std::int32_t count, std::int32_t keep, std::vector<std::int32_t> &sizes, bool sent = false,
        std::int32_t *listed = nullptr);
    // "UIDL" without an argument, with the same bounds: ids[k] becomes the unique id of message
    // k + 1, empty where there is none that can be trusted to name that message alone: missing, not
    // 1 to 70 printable ASCII characters (RFC 1939), or given for two messages.
    bool UniqueIds(std::int32_t count, std::int32_t keep, std::vector<std::string> &ids, bool sent = false);

    // "TOP n 0": the header of message n into message (not cleared first), read up to the "." that
    // ends the answer, so that body lines a server sends despite the 0 land in RawHeaders too.
    // Always true; a refusal raises.
    bool FetchHeader(std::int32_t n, TIdMessage &message);
    // The lines of an answer to TOP whose status line was read, to its end, as FetchHeader reads them.
    void ReadHeaderAnswer(TIdMessage &message);
    // "RETR n": the whole message n into message (not cleared first). False when the server refused
    // the command, in which case nothing more is read. A message that goes far past the size LIST
    // gave for it (see MessageSizeMargin) closes the connection and raises EIdLimitExceeded.
    bool FetchMessage(std::int32_t n, TIdMessage &message);

private:
    static constexpr std::int32_t kOK = 1;
    static constexpr std::int32_t kERR = 2;

    std::string FirstReplyLine() const;
    // Reads the lines of a multi-line answer up to its "." line: at most count + 1 of them, each
    // handed to entry without its line end; more closes the connection and raises.
    void ReadEntries(std::int32_t count, const char *command, const std::function<void(std::string &)> &entry);
    // Sends command ("LIST" or "UIDL"), unless it was sent, and hands each entry for a message from 1 to keep to entry:
    // its index (the number less one), the text after the number, and whether that message had one before. False when
    // the server refused the command. listed as ListSizes gives it, each entry's text checked by valid.
    bool ReadNumberedEntries(const char *command, bool sent, std::int32_t count, std::int32_t keep,
        const std::function<void(std::size_t index, std::string_view rest, bool repeated)> &entry,
        std::int32_t *listed = nullptr, bool (*valid)(std::string_view rest) = nullptr);
    // Sends "PASS" or "APOP"; a refusal raises EIdLoginRefused.
    void SendLogin(std::string_view command);
    // "CAPA" before the login: what it says of logging in. Nothing for a server that refuses it.
    TIdPOP3LoginCapabilities LoginCapabilities();
    // Reads the answer to a "CAPA" just sent, handing each capability's tag (in capitals) and the
    // rest of its line to entry; false, with nothing more read, when the server refused it.
    bool ReadCapabilities(const std::function<void(const std::string &tag, std::string_view rest)> &entry);
    // The AUTH exchange with the mechanism (RFC 5034), the first response on the AUTH line where
    // initialResponse allows it. A refusal raises EIdLoginRefused; a challenge that is no base64,
    // too many challenges, or a failure of the mechanism cancel the exchange with "*" and raise
    // EIdSASLError.
    void Authenticate(const std::string &mechanism, bool initialResponse);
    // The next line of an AUTH exchange: the challenge's text after "+ " when it is a challenge,
    // nothing when it is a status line, which is then in LastReply.
    std::optional<std::string> ReadAuthLine();
    // Answers the challenge in progress with "*" and reads the server's answer to that.
    void CancelAuth();
    // Makes the socket handler fit Security before a connect.
    void PrepareIOHandler();
    // "STLS" and the handshake on the plaintext connection.
    void StartTLS();
    bool PeerIsLoopback() const;
    // The TLS connection's channel binding; nothing without TLS.
    std::optional<os::TlsChannelBinding> ChannelBinding() const;

    // The sizes LIST gave in this session: those of "LIST n" by message number, where they differ
    // from those of the whole list (listedAll_[n - 1]), which a large mailbox holds compactly.
    std::unordered_map<std::int32_t, std::int32_t> listedSizes_;
    std::vector<std::int32_t> listedAll_;
    std::int64_t loginTime_ = 0;
    // Set once CAPA was sent on this connection.
    std::optional<TIdPOP3Capabilities> capabilities_;
};
