// The framing of a multi-line POP3 answer (RFC 1939), done here and nowhere else: its lines as the
// message or list holds them. The answer ends at the line "." alone; a line the server began with
// the termination octet "." was given one more in front, which is taken off, once ("..x" is ".x"). Everything above
// reads plain lines and never compares one with ".".
#pragma once

#include "message/LineSource.h"

class TIdTCPConnection;

class TPOP3Answer final : public TLineSource
{
public:
    // Reads from connection, which must outlive the answer. Lines are read with the connection's own
    // line rules and under its read limits in force.
    explicit TPOP3Answer(TIdTCPConnection &connection)
        : connection_(connection)
    {
    }

    bool NextLine(std::string &line) override;
    // Charged to the connection's read limits as decoded content.
    void ChargeHeld(std::int64_t count) override;
    // Closes the connection: the rest of the answer is never read.
    [[noreturn]] void RaiseLimitExceeded(const std::string &text) override;
    // Reads and drops the lines up to the end line.
    void Skip();

private:
    TIdTCPConnection &connection_;
    bool ended_ = false;
};
