// Searching long texts for bytes of a few values, eight bytes at a time: a message's text is
// megabytes with hardly a line end, control byte or escape in a line's worth of it, and a test per
// byte cost more than the rest of its printing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace bytesearch
{

inline constexpr std::uint64_t kOnes = 0x0101010101010101u;
inline constexpr std::uint64_t kTops = 0x8080808080808080u;

// Whether a byte of word is below bound (at most 0x80): counting each byte down by bound borrows
// into the top bit of such a byte. A borrow into a higher byte happens only after a byte below bound.
constexpr bool HasByteBelow(std::uint64_t word, unsigned char bound)
{
    return ((word - kOnes * bound) & ~word & kTops) != 0;
}

// Whether a byte of word equals byte: XOR makes it the zero byte, which is below 1.
constexpr bool HasByte(std::uint64_t word, unsigned char byte) { return HasByteBelow(word ^ (kOnes * byte), 1); }

// The position of the first byte of text at or after from for which isWanted holds, or text's size.
// mayHold(word) tells whether a word of eight bytes may hold one; a word it rules out is passed over.
template <class WordTest, class ByteTest>
std::size_t Find(std::string_view text, std::size_t from, WordTest mayHold, ByteTest isWanted)
{
    std::size_t i = from;
    for (std::uint64_t word; i + sizeof word <= text.size(); i += sizeof word) {
        std::memcpy(&word, text.data() + i, sizeof word);
        if (mayHold(word))
            break;
    }
    while (i < text.size() && !isWanted(static_cast<unsigned char>(text[i])))
        ++i;
    return i;
}

} // namespace bytesearch
