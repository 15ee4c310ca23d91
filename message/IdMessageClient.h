// The TCP client that reads Internet messages: a message's header into its RawHeaders and fields,
// and its body into body lines, text parts and attachments stored in temporary files. The lines come
// from a line source the protocol above makes of its answer (pop3/POP3Answer.h); the reading itself
// is message/MessageReader.h, which never sees the connection.
#pragma once

#include "transport/IdTCPClient.h"

#include <cstdint>

class TIdMessage;
class TLineSource;

class TIdMessageClient : public TIdTCPClient
{
public:
    TIdMessageClient() = default;

    // Most bytes one header may take on the wire, blank lines included; negative means no limit.
    // Real headers stay within a few dozen kilobytes, and mail servers cut them off at a few hundred;
    // a megabyte is past all of them and keeps the header list of one message small.
    static constexpr std::int64_t DefaultMaxHeaderSize = 1 << 20;
    std::int64_t MaxHeaderSize = DefaultMaxHeaderSize;

    // Reads the body from lines to their end into Body and Parts (ReadBody), as read progress.
    virtual void ReadMessageBody(TIdMessage &message, TLineSource &lines);

    // Reads the header from lines (ReadHeader) within HeaderLimit, as read progress. True when the
    // header ended at its blank line, so that a body follows.
    virtual bool ReadMessageHeader(TIdMessage &message, TLineSource &lines, bool toEnd);
    // The bound MaxHeaderSize sets on reading one header, for a reader that skips a header unread.
    ReadLimit HeaderLimit();
};
