// The TCP client that reads Internet messages: a message's header into its RawHeaders and fields,
// and its body into body lines, text parts and attachments stored in temporary files.
#pragma once

#include "transport/IdTCPClient.h"

#include <memory>
#include <string>
#include <string_view>

class TIdMessage;
class TIdMessageDecoder;

class TIdMessageClient : public TIdTCPClient
{
public:
    TIdMessageClient() = default;

    // Most bytes one header may take on the wire, blank lines included; negative means no limit.
    // Real headers stay within a few dozen kilobytes, and mail servers cut them off at a few hundred;
    // a megabyte is past all of them and keeps the header list of one message small.
    static constexpr std::int64_t DefaultMaxHeaderSize = 1 << 20;
    std::int64_t MaxHeaderSize = DefaultMaxHeaderSize;

    // Reads the body up to the terminator line into Body and Parts. Lines that start no part go to
    // Body with a doubled leading dot made single; MIME parts, whole-body encoded content and UUE/XXE
    // blocks become text parts or attachments. With NoDecode every line goes to Body. The decoded
    // content of the parts counts against the read limits in force (ChargeDecoded).
    virtual void ReadMessageBody(TIdMessage &message, std::string_view terminator);

    // Reads header lines into RawHeaders until the line equal to alternateTerminator (with the empty
    // alternate terminator also at a line "."), then applies them to the fields. Returns that line.
    // Nothing is dot-unstuffed: header lines are stored exactly as received. A header past
    // MaxHeaderSize closes the connection and raises EIdLimitExceeded.
    virtual std::string ReadMessageHeader(TIdMessage &message, std::string_view alternateTerminator);
    // The bound MaxHeaderSize sets on reading one header, for a reader that skips a header unread.
    ReadLimit HeaderLimit();

private:
    // Each reads one part into its destination, records it in the message's Parts, frees the decoder
    // and returns the decoder of the part that follows.
    std::unique_ptr<TIdMessageDecoder> StoreTextPart(
        TIdMessage &message, std::unique_ptr<TIdMessageDecoder> decoder, bool &messageEnded);
    std::unique_ptr<TIdMessageDecoder> StoreAttachmentPart(
        TIdMessage &message, std::unique_ptr<TIdMessageDecoder> decoder, bool &messageEnded);
};
