/*
 * Builds a decoder for each kind and gives the decoder tests ways to feed it and input to feed it:
 * splitters that cut encoded text into pieces, and encoders for base64, UUE, XXE and
 * quoted-printable written here on their own, without the coders' encoders. EncodeGroups turns
 * each three bytes into four characters of a 64-character alphabet. EncodeCountedLines builds on
 * it, starting each line with its byte count as a character of the same alphabet.
 */
#include "DecoderTestSupport.h"

#include "coders/IdCoderMIME.h"
#include "coders/IdCoderQuotedPrintable.h"
#include "coders/IdCoderUUE.h"
#include "coders/IdCoderXXE.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace
{

// Packs each group of three bytes into 24 bits, zero-filling a short last group, and emits four
// 6-bit indices from the high end; "M" gives 0x4D0000, so indices 19, 16, 0, 0.
std::string EncodeGroups(std::string_view data, std::string_view alphabet)
{
    std::string text;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k)
            v = (v << 8) | (i + k < data.size() ? static_cast<unsigned char>(data[i + k]) : 0u);
        for (int shift = 18; shift >= 0; shift -= 6)
            text += alphabet[(v >> shift) & 63];
    }
    return text;
}

// Space followed by 0x21 to 0x5F makes 64 characters, so index i maps to 0x20 + i.
const std::string kUUEAlphabetSpace = [] {
    std::string alphabet(1, ' ');
    for (char c = 0x21; c <= 0x5F; ++c)
        alphabet += c;
    return alphabet;
}();

// The count character is alphabet[chunk.size()], so perLine must stay at most 63; empty data gives
// no lines.
std::vector<std::string> EncodeCountedLines(std::string_view data, std::size_t perLine, std::string_view alphabet)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < data.size(); i += perLine) {
        std::string_view chunk = data.substr(i, perLine);
        lines.push_back(alphabet[chunk.size()] + EncodeGroups(chunk, alphabet));
    }
    return lines;
}

} // namespace

std::unique_ptr<TIdDecoder> NewDecoder(TDecoderKind kind)
{
    switch (kind) {
    case TDecoderKind::dkMIME:
        return std::make_unique<TIdDecoderMIME>();
    case TDecoderKind::dkUUE:
        return std::make_unique<TIdDecoderUUE>();
    case TDecoderKind::dkXXE:
        return std::make_unique<TIdDecoderXXE>();
    // Quoted-printable, and any kind not named in the switch, falls through to the decoder after
    // it.
    case TDecoderKind::dkQuotedPrintable:
        break;
    }
    return std::make_unique<TIdDecoderQuotedPrintable>();
}

// Checks that the result reaches the stream in a single write, or in no write at all when nothing
// decodes.
void ExpectDecodesInOneWrite(TIdDecoder &decoder, std::string_view text, const std::string &bytes)
{
    TRecordingStream stream;
    decoder.DecodeInto(text, stream);
    EXPECT_EQ(stream.DataString(), bytes);
    if (bytes.empty())
        EXPECT_TRUE(stream.Writes.empty());
    else
        EXPECT_EQ(stream.Writes, std::vector<std::string> { bytes });
}

// All pieces go into one stream, so state the decoder carries between calls decides the result.
std::string DecodePieces(TIdDecoder &decoder, const std::vector<std::string> &pieces)
{
    TMemoryStream stream;
    for (const auto &piece : pieces)
        decoder.DecodeInto(piece, stream);
    return stream.DataString();
}

std::vector<std::string> SplitBySizes(std::string_view text, const std::vector<std::size_t> &sizes)
{
    std::vector<std::string> pieces;
    std::size_t turn = 0;
    while (!text.empty()) {
        // The last size repeats for the rest; "abcdefg" with sizes {2, 3} gives "ab", "cde", "fg".
        std::size_t size = sizes[std::min(turn++, sizes.size() - 1)];
        pieces.emplace_back(text.substr(0, size));
        text.remove_prefix(std::min(size, text.size()));
    }
    return pieces;
}

std::vector<std::string> SplitAfterLineFeeds(std::string_view text)
{
    std::vector<std::string> pieces;
    while (!text.empty()) {
        std::size_t lf = text.find('\n');
        // Each piece keeps its line feed, and text after the last one becomes the final piece.
        std::size_t size = lf == std::string_view::npos ? text.size() : lf + 1;
        pieces.emplace_back(text.substr(0, size));
        text.remove_prefix(size);
    }
    return pieces;
}

std::string AllByteValues(std::size_t length)
{
    std::string data(length, '\0');
    // Byte i is i mod 256, so 256 bytes or more hold every value.
    for (std::size_t i = 0; i < length; ++i)
        data[i] = static_cast<char>(i % 256);
    return data;
}

std::string EncodeBase64(std::string_view data)
{
    std::string text = EncodeGroups(data, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    if (data.size() % 3 != 0)
        std::fill(text.end() - static_cast<std::ptrdiff_t>(3 - data.size() % 3), text.end(), '=');
    return text;
}

std::vector<std::string> EncodeUUELines(std::string_view data, std::size_t perLine, bool spaceForZero)
{
    std::string alphabet = kUUEAlphabetSpace;
    // Both zero characters are accepted in UUE, so callers can test either.
    if (!spaceForZero)
        alphabet[0] = '`';
    return EncodeCountedLines(data, perLine, alphabet);
}

std::vector<std::string> EncodeXXELines(std::string_view data, std::size_t perLine)
{
    return EncodeCountedLines(data, perLine, "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
}

std::vector<std::string> EncodeQuotedPrintableLines(std::string_view data, bool lowerCaseHex)
{
    const char *digits = lowerCaseHex ? "0123456789abcdef" : "0123456789ABCDEF";
    std::vector<std::string> lines(1);
    for (char c : data) {
        auto byte = static_cast<unsigned char>(c);
        std::string piece;
        // Blanks may stand as they are: every line ends in "=", so none is ever trailing.
        if ((byte >= 32 && byte <= 126 && byte != '=') || byte == '\t')
            piece = std::string(1, c);
        else
            piece = std::string { '=', digits[byte >> 4], digits[byte & 15] };
        // Splitting before the line would pass 75 keeps each line, with its closing "=", at 76
        // characters at most.
        if (lines.back().size() + piece.size() > 75) {
            lines.back() += '=';
            lines.emplace_back();
        }
        lines.back() += piece;
    }
    // Every line ends in a soft break, so the decoded bytes hold no line breaks; empty data gives
    // the single line "=".
    lines.back() += '=';
    return lines;
}
