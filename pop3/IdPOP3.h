// The POP3 client (RFC 1939): greeting, login with USER/PASS or APOP, the message count and size,
// and QUIT on closing. Status lines map onto LastReply as NumericCode 1 ("+OK") and 2 ("-ERR").
// The password goes only to the server: no error, status report or log ever carries it, and the
// copies made to send it are wiped.
//
// The session can be protected by TLS (Security): from the first byte (psTLS, port 995), or after
// the greeting with "STLS" on the plaintext port (psSTLS, RFC 2595), in which case nothing of the
// login is sent before the handshake has succeeded.
#pragma once

#include "common/IdException.h"
#include "message/IdMessageClient.h"

#include <cstdint>
#include <string>
#include <unordered_map>

enum TIdPOP3Security { psNone, psSTLS, psTLS };

// The server answered "STLS" with "-ERR": it offers no TLS on this connection. Nothing of the login
// was sent.
class EIdSTLSRefused : public EIdProtocolReplyError
{
    using EIdProtocolReplyError::EIdProtocolReplyError;
};

class TIdPOP3 : public TIdMessageClient
{
public:
    // Port 110, APOP off.
    TIdPOP3();
    // Wipes the password.
    ~TIdPOP3() override;

    // Log in with "APOP" instead of "USER" and "PASS".
    bool APOP = false;
    std::string Username;
    std::string Password;
    // psNone keeps the whole session in plaintext.
    TIdPOP3Security Security = psNone;
    // One CA file trusted besides the system's store when checking the server's certificate.
    std::string CAFile;
    // Raised just before "PASS" sends the password unencrypted to a server outside the loopback
    // network (127.0.0.0/8), so that the user can be told.
    TIdNotifyEvent OnCleartextPassword;

    // How far a message may go past the size "LIST" gave for it, on the wire and decoded: twice the
    // size, plus this margin. A server counts the size it lists from the same bytes it sends, so
    // only one that means harm comes near; the margin keeps small messages clear of rounding.
    static constexpr std::int64_t DefaultMessageSizeMargin = 1 << 20;
    std::int64_t MessageSizeMargin = DefaultMessageSizeMargin;
    // The bound of a message whose size no "LIST" gave (none was sent, or the answer held no
    // number): more than mail systems carry, attachments and their encoding included.
    static constexpr std::int64_t DefaultUnlistedMessageLimit = std::int64_t(128) << 20;
    std::int64_t UnlistedMessageLimit = DefaultUnlistedMessageLimit;

    // The usual port of a security setting: 995 for psTLS, 110 otherwise.
    static std::int32_t DefaultPort(TIdPOP3Security security);

    // Connects, reads the greeting, switches to TLS when Security asks for it, and logs in. When
    // any of it fails, the connection is closed (QUIT first, when still open in plaintext or TLS)
    // and the error passes on. Failures of the TLS layer close the socket at once.
    void OpenConnection(std::int32_t timeLimit = DefaultTimeLimit) override;
    // Says "QUIT" when still connected (the answer is not read), then closes in every case.
    void CloseConnection() override;
    // Reads one status line: "+OK" is 1 and "-ERR" is 2 in any letter case; anything else raises
    // "Unrecognized POP3 Response Header:" with the reply text.
    std::int32_t ReadReply(const TIdReplyCodes &allowedCodes) override;

    // "STAT": the number of messages (0 for a bare "+OK"). A count that is no number raises the
    // integer conversion's error.
    std::int32_t MessageCount();
    // "LIST n": the size of message n in bytes, or -1 when the reply gives no number. The size is
    // kept for this session, to bound FetchMessage.
    std::int32_t MessageSize(std::int32_t n);
    // The size the last LIST of message n gave, -1 when none did.
    std::int32_t ListedSize(std::int32_t n) const;

    // "TOP n 0": the header of message n into message (not cleared first), read up to the "." that
    // ends the answer, so that body lines a server sends despite the 0 land in RawHeaders too.
    // Always true; a refusal raises.
    bool FetchHeader(std::int32_t n, TIdMessage &message);
    // "RETR n": the whole message n into message (not cleared first). False when the server refused
    // the command, in which case nothing more is read. A message that goes far past the size LIST
    // gave for it (see MessageSizeMargin) closes the connection and raises EIdLimitExceeded.
    bool FetchMessage(std::int32_t n, TIdMessage &message);

private:
    static constexpr std::int32_t kOK = 1;
    static constexpr std::int32_t kERR = 2;

    std::string FirstReplyLine() const;
    // Makes the socket handler fit Security before a connect.
    void PrepareIOHandler();
    // "STLS" and the handshake on the plaintext connection.
    void StartTLS();
    bool PeerIsLoopback() const;

    // The sizes LIST gave in this session, by message number.
    std::unordered_map<std::int32_t, std::int32_t> listedSizes_;
};
