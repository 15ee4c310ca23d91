// Part decoders: while a message body is read line by line, they recognise where a MIME part or a
// UUE/XXE block starts, read that part's header and body from the message's line source, and decode
// its content into a stream the body reader supplies. This file holds their common base, the registry that asks
// each kind in turn, and the line helpers the decoders read and write with.
#pragma once

#include "common/IdException.h"
#include "common/Streams.h"
#include "common/StringList.h"
#include "message/LineSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TIdMessage;

enum TIdPartKind { pkUnknown, pkText, pkAttachment };

// ReadStreamLine at the end of a stream that is not a connection, with failAtEnd set.
class EIdEndOfStream : public EIdException
{
    using EIdException::EIdException;
};

// One part being read. It lives for that part: the body reader gives it the Lines, asks
// ReadPartHeader, then ReadPartBody, reads out the header values, and frees it.
class TIdMessageDecoder
{
public:
    explicit TIdMessageDecoder(TIdMessage &owner)
        : owner_(owner)
    {
    }
    virtual ~TIdMessageDecoder() = default;
    TIdMessageDecoder(const TIdMessageDecoder &) = delete;
    TIdMessageDecoder &operator=(const TIdMessageDecoder &) = delete;

    // The part's header fields as "name=value" entries; look a value up with Values(name).
    TStringList PartHeaderList;
    std::string PartFileName;
    TIdPartKind PartKind = pkUnknown;
    // Where the part's lines come from: the message's, not owned.
    TLineSource *Lines = nullptr;

    virtual void ReadPartHeader() { }
    // Appends the part's decoded content to destination. Returns the decoder of the part that starts
    // where this one ends, or none; messageEnded becomes true when the message's end line was read.
    virtual std::unique_ptr<TIdMessageDecoder> ReadPartBody(TStream &destination, bool &messageEnded) = 0;

    // The message whose body is being read.
    TIdMessage &Owner() const { return owner_; }

protected:
    // The next line of Lines into line, whose storage is reused from line to line; false at the
    // message's end.
    bool NextLine(std::string &line) { return Lines->NextLine(line); }

private:
    TIdMessage &owner_;
};

// One kind of part start the registry knows.
class TIdMessageDecoderInfo
{
public:
    virtual ~TIdMessageDecoderInfo() = default;
    // A new decoder for the part that starts at this line, or none.
    virtual std::unique_ptr<TIdMessageDecoder> RecognizePartStart(TIdMessage &message, std::string_view line) const = 0;
};

// Appends a kind to the registry, which holds "UUE" and then "MIME" from the start.
// Stub: nothing registers another kind.
void RegisterPartDecoder(std::string name, std::unique_ptr<TIdMessageDecoderInfo> entry);
// Asks every registered kind in order; the first decoder returned wins.
std::unique_ptr<TIdMessageDecoder> FindPartDecoder(TIdMessage &message, std::string_view line);

// One line of a stream without its line end: the line up to LF, CR LF or a lone CR, cut at
// maxLength bytes when that is not negative; at the end of the stream the empty string, or
// EIdEndOfStream "End of stream: <class> at <position>" with failAtEnd.
std::string ReadStreamLine(TStream &stream, std::int32_t maxLength = -1, bool failAtEnd = false);
// Stub: no part decoder writes lines of its own; the two writers stay for those that would.
// Writes the bytes of text, nothing when it is empty.
void WriteStreamText(TStream &stream, std::string_view text);
// The text followed by CR LF.
void WriteStreamLine(TStream &stream, std::string_view text);
