/*
 * Puts the connection behind the stream interface. Reads and writes of any 64-bit count go through
 * InPieces, which splits the count into pieces no larger than the 32-bit maximum and passes each
 * piece to the connection in order, at its offset in the buffer.
 */
#include "transport/IdTCPStream.h"

#include "transport/IdTCPConnection.h"

#include <algorithm>
#include <limits>

namespace
{

// The connection counts in 32 bits; a larger request goes in pieces.
template <class Step> void InPieces(std::int64_t count, Step step)
{
    constexpr std::int64_t kPiece = std::numeric_limits<std::int32_t>::max();
    for (std::int64_t done = 0; done < count;) {
        // For example, a count of 5,000,000,000 gives pieces of 2147483647, 2147483647 and
        // 705032706.
        auto piece = static_cast<std::int32_t>(std::min(count - done, kPiece));
        step(done, piece);
        done += piece;
    }
}

} // namespace

std::int64_t TIdTCPStream::Read(void *buffer, std::int64_t count)
{
    // A count of zero or less, or a null buffer, touches nothing and reports 0 bytes.
    if (count <= 0 || !buffer)
        return 0;
    InPieces(count, [&](std::int64_t offset, std::int32_t piece) {
        connection_.ReadExact(static_cast<char *>(buffer) + offset, piece);
    });
    return count;
}

std::int64_t TIdTCPStream::Write(const void *buffer, std::int64_t count)
{
    if (count <= 0 || !buffer)
        return 0;
    InPieces(count, [&](std::int64_t offset, std::int32_t piece) {
        connection_.WriteRaw(static_cast<const char *>(buffer) + offset, piece);
    });
    return count;
}

std::int64_t TIdTCPStream::Seek(std::int64_t, TSeekOrigin) { return -1; }
