#include "message/IdMessageClient.h"

#include "message/MessageReader.h"

namespace
{

// Closes a read progress bracket however the reading ends.
class ReadBracket
{
public:
    explicit ReadBracket(TIdComponent &component)
        : component_(component)
    {
        component_.StartWork(wmRead, 0);
    }
    ~ReadBracket() { component_.FinishWork(wmRead); }
    ReadBracket(const ReadBracket &) = delete;
    ReadBracket &operator=(const ReadBracket &) = delete;

private:
    TIdComponent &component_;
};

} // namespace

TIdMessageClient::ReadLimit TIdMessageClient::HeaderLimit()
{
    return ReadLimit(*this, MaxHeaderSize,
        "A message header is larger than " + std::to_string(MaxHeaderSize) + " bytes; the connection was closed.");
}

bool TIdMessageClient::ReadMessageHeader(TIdMessage &message, TLineSource &lines, bool toEnd)
{
    const ReadLimit limit = HeaderLimit();
    ReadBracket bracket(*this);
    return ReadHeader(lines, message, toEnd);
}

void TIdMessageClient::ReadMessageBody(TIdMessage &message, TLineSource &lines)
{
    ReadBracket bracket(*this);
    ReadBody(lines, message);
}
