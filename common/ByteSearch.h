// Searching long texts for bytes of a few values, eight bytes at a time: a message's text is
// megabytes with hardly a line end, control byte or escape in a line's worth of it, and a test per
// byte cost more than the rest of its printing.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace bytesearch
{

inline constexpr std::uint64_t kOnes = 0x0101010101010101u;
inline constexpr std::uint64_t kTops = 0x8080808080808080u;

// The top bit of each byte of word that is below bound (at most 0x80): counting each byte down by
// bound borrows into the top bit of such a byte. A borrow can also set the top bit of the byte above
// one that is below bound, so only the lowest bit set is sure to mark a byte below bound.
constexpr std::uint64_t BytesBelow(std::uint64_t word, unsigned char bound)
{
    return (word - kOnes * bound) & ~word & kTops;
}

// The same for the bytes of word that equal byte: XOR makes them the zero byte, which is below 1.
constexpr std::uint64_t BytesEqual(std::uint64_t word, unsigned char byte)
{
    return BytesBelow(word ^ (kOnes * byte), 1);
}

// The position of the first byte of text at or after from for which isWanted holds, or text's size.
// marks(word) gives the top bits of the bytes of a word of eight that are wanted, as BytesBelow and
// BytesEqual do (or several of them ORed): where the first such byte is follows from the lowest bit
// set, in the byte order that puts the first byte lowest.
template <class WordMarks, class ByteTest>
std::size_t Find(std::string_view text, std::size_t from, WordMarks marks, ByteTest isWanted)
{
    std::size_t i = from;
    for (std::uint64_t word; i + sizeof word <= text.size(); i += sizeof word) {
        std::memcpy(&word, text.data() + i, sizeof word);
        if (const std::uint64_t found = marks(word)) {
            if constexpr (std::endian::native == std::endian::little)
                return i + static_cast<std::size_t>(std::countr_zero(found)) / 8;
            break;
        }
    }
    while (i < text.size() && !isWanted(static_cast<unsigned char>(text[i])))
        ++i;
    return i;
}

} // namespace bytesearch
