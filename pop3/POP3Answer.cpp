#include "pop3/POP3Answer.h"

#include "transport/IdTCPConnection.h"

bool TPOP3Answer::NextLine(std::string &line)
{
    if (ended_) {
        line.clear();
        return false;
    }
    connection_.ReadLineInto(line);
    if (line == ".") {
        ended_ = true;
        line.clear();
        return false;
    }
    // Only a doubled dot is taken for the server's: a line that begins with one dot alone came from a
    // server that doubles none, and its dot is the sender's.
    if (line.starts_with(".."))
        line.erase(0, 1);
    return true;
}

void TPOP3Answer::ChargeHeld(std::int64_t count) { connection_.ChargeDecoded(count); }

void TPOP3Answer::RaiseLimitExceeded(const std::string &text) { connection_.AbandonAnswer(text); }

void TPOP3Answer::Skip()
{
    std::string line;
    while (NextLine(line)) { }
}
