// Lines of a stream: reading one line without its line end, and writing texts and lines.
#pragma once

#include "common/IdException.h"
#include "common/Streams.h"

#include <cstdint>
#include <string>
#include <string_view>

// ReadStreamLine at the end of the stream, with failAtEnd set.
class EIdEndOfStream : public EIdException
{
    using EIdException::EIdException;
};

// One line of a stream without its line end: the line up to LF, CR LF or a lone CR, cut at
// maxLength bytes when that is not negative; at the end of the stream the empty string, or
// EIdEndOfStream "End of stream: <class> at <position>" with failAtEnd.
std::string ReadStreamLine(TStream &stream, std::int32_t maxLength = -1, bool failAtEnd = false);
// Writes the bytes of text, nothing when it is empty.
void WriteStreamText(TStream &stream, std::string_view text);
// The text followed by CR LF.
void WriteStreamLine(TStream &stream, std::string_view text);
