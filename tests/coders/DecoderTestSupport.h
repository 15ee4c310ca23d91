// What the decoder tests share: a stream that records each write, and small independent encoders that
// make the test inputs, so round trips do not lean on the decoders' own tables.
#pragma once

#include "coders/IdCoder.h"
#include "common/Streams.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Keeps every write apart, so a test sees how many writes a call made and what each held.
class TRecordingStream : public TMemoryStream
{
public:
    std::int64_t Write(const void *buffer, std::int64_t count) override
    {
        Writes.emplace_back(static_cast<const char *>(buffer), static_cast<std::size_t>(count));
        return TMemoryStream::Write(buffer, count);
    }
    std::vector<std::string> Writes;
};

enum class TDecoderKind { dkMIME, dkUUE, dkXXE, dkQuotedPrintable };

std::unique_ptr<TIdDecoder> NewDecoder(TDecoderKind kind);

// Decodes text in one call and checks the bytes and that they came in a single write, or in none when
// there are none.
void ExpectDecodesInOneWrite(TIdDecoder &decoder, std::string_view text, const std::string &bytes);

// Feeds every piece to one decoder, all into one stream, and returns what the stream holds.
std::string DecodePieces(TIdDecoder &decoder, const std::vector<std::string> &pieces);

// Splits text into pieces of the given sizes in turn (the last size repeats); the last piece may be shorter.
std::vector<std::string> SplitBySizes(std::string_view text, const std::vector<std::size_t> &sizes);

// Splits text after every LF, keeping the line ends.
std::vector<std::string> SplitAfterLineFeeds(std::string_view text);

// All 256 byte values in order, repeated or cut to the length.
std::string AllByteValues(std::size_t length = 256);

// Base64 (RFC 2045 alphabet, "=" padding) of data, without line breaks.
std::string EncodeBase64(std::string_view data);

// UUE or XXE lines, without line ends: a count character, then the groups of at most perLine bytes.
// For UUE, spaceForZero picks the space (traditional) or the grave accent for the value 0.
std::vector<std::string> EncodeUUELines(std::string_view data, std::size_t perLine, bool spaceForZero);
std::vector<std::string> EncodeXXELines(std::string_view data, std::size_t perLine);

// Quoted-printable lines, without line ends, each ending in a soft line break, so that decoding them
// with CR LF appended gives exactly the data back. Everything but printable ASCII other than "=",
// space and tab is escaped, with upper- or lower-case hexadecimal digits.
std::vector<std::string> EncodeQuotedPrintableLines(std::string_view data, bool lowerCaseHex);
