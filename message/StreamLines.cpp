/*
 * Reads a line by pulling 2048-byte blocks from the stream, counting only the bytes the line and
 * its end take, then seeking back so the stream stands just after them; the writers put text and
 * CR LF lines out through WriteString.
 */
#include "message/StreamLines.h"

namespace
{

const char *StreamClassName(const TStream &stream)
{
    if (dynamic_cast<const TStringStream *>(&stream))
        return "TStringStream";
    if (dynamic_cast<const TMemoryStream *>(&stream))
        return "TMemoryStream";
    if (dynamic_cast<const TFileStream *>(&stream))
        return "TFileStream";
    return "TStream";
}

} // namespace

std::string ReadStreamLine(TStream &stream, std::int32_t maxLength, bool failAtEnd)
{
    const std::int64_t start = stream.Position();
    std::string line;
    char block[2048];
    std::int64_t consumed = 0;
    bool ended = false;
    bool pendingCR = false; // a CR ended the last block: an LF first in the next belongs to it
    while (!ended) {
        std::int64_t n = stream.Read(block, sizeof block);
        if (n <= 0) {
            // Nothing taken yet: the stream was already at its end.
            if (consumed == 0 && !pendingCR) {
                if (failAtEnd)
                    throw EIdEndOfStream(
                        "End of stream: " + std::string(StreamClassName(stream)) + " at " + std::to_string(start));
                return {};
            }
            break;
        }
        std::int64_t i = 0;
        if (pendingCR) {
            if (block[0] == '\n')
                ++consumed;
            break;
        }
        for (; i < n; ++i) {
            char c = block[i];
            if (c == '\n') {
                ++consumed;
                ended = true;
                break;
            }
            if (c == '\r') {
                ++consumed;
                // A CR last in its block leaves its LF to be looked for in the next block.
                if (i + 1 < n) {
                    if (block[i + 1] == '\n')
                        ++consumed;
                    ended = true;
                } else {
                    pendingCR = true;
                }
                break;
            }
            // The byte past maxLength is not consumed: with maxLength 3, "abcdef" gives "abc" and
            // leaves the stream at 'd'.
            if (maxLength >= 0 && static_cast<std::int64_t>(line.size()) >= maxLength) {
                ended = true;
                break;
            }
            line.push_back(c);
            ++consumed;
        }
    }
    // Undoes the read-ahead: for "ab\r\ncd" consumed is 4, so the stream stands at 'c'.
    stream.Seek(start + consumed, TSeekOrigin::soBeginning);
    return line;
}

void WriteStreamText(TStream &stream, std::string_view text) { stream.WriteString(text); }

void WriteStreamLine(TStream &stream, std::string_view text)
{
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text).append("\r\n");
    stream.WriteString(line);
}
