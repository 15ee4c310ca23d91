// The POP3 client (RFC 1939): greeting, login with USER/PASS or APOP, the message count and size,
// and QUIT on closing. Status lines map onto LastReply as NumericCode 1 ("+OK") and 2 ("-ERR").
// The password goes only to the server: no error, status report or log ever carries it.
#pragma once

#include "message/IdMessageClient.h"

#include <cstdint>
#include <string>

class TIdPOP3 : public TIdMessageClient
{
public:
    // Port 110, APOP off.
    TIdPOP3();

    // Log in with "APOP" instead of "USER" and "PASS".
    bool APOP = false;
    std::string Username;
    std::string Password;

    // Connects, reads the greeting and logs in. When the greeting or the login fails, the
    // connection is closed (QUIT first, when still open) and the error passes on.
    void OpenConnection(std::int32_t timeLimit = DefaultTimeLimit) override;
    // Says "QUIT" when still connected (the answer is not read), then closes in every case.
    void CloseConnection() override;
    // Reads one status line: "+OK" is 1 and "-ERR" is 2 in any letter case; anything else raises
    // "Unrecognized POP3 Response Header:" with the reply text.
    std::int32_t ReadReply(const TIdReplyCodes &allowedCodes) override;

    // "STAT": the number of messages (0 for a bare "+OK"). A count that is no number raises the
    // integer conversion's error.
    std::int32_t MessageCount();
    // "LIST n": the size of message n in bytes, or -1 when the reply gives no number.
    std::int32_t MessageSize(std::int32_t n);

    // "TOP n 0": the header of message n into message (not cleared first), read up to the "." that
    // ends the answer, so that body lines a server sends despite the 0 land in RawHeaders too.
    // Always true; a refusal raises.
    bool FetchHeader(std::int32_t n, TIdMessage &message);
    // "RETR n": the whole message n into message (not cleared first). False when the server refused
    // the command, in which case nothing more is read.
    bool FetchMessage(std::int32_t n, TIdMessage &message);

private:
    static constexpr std::int32_t kOK = 1;
    static constexpr std::int32_t kERR = 2;

    std::string FirstReplyLine() const;
};
