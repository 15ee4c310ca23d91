#include "pop3/POP3Answer.h"

#include "transport/IdTCPConnection.h"

bool TPOP3Answer::NextLine(std::string &line)
{
    if (ended_) {
        line.clear();
        return false;
    }
    connection_.ReadLineInto(line);
    if (line.starts_with('.')) {
        if (line.size() == 1) {
            ended_ = true;
            line.clear();
            return false;
        }
        line.erase(0, 1);
    }
    return true;
}

void TPOP3Answer::ChargeHeld(std::int64_t count) { connection_.ChargeDecoded(count); }

void TPOP3Answer::Skip()
{
    std::string line;
    while (NextLine(line)) { }
}
