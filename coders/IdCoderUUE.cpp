#include "coders/IdCoderUUE.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{

// Position 0 is the grave accent; positions 1 to 63 are "!" to "_", so that such a character c
// has the value c - 0x20.
constexpr std::array<char, 64> MakeUUEAlphabet()
{
    std::array<char, 64> alphabet {};
    alphabet[0] = '`';
    for (int position = 1; position < 64; ++position)
        alphabet[static_cast<std::size_t>(position)] = static_cast<char>(0x20 + position);
    return alphabet;
}

constexpr std::array<char, 64> kUUEAlphabet = MakeUUEAlphabet();
constexpr TIdDecodeTable kUUEDecodeTable = MakeDecodeTable(std::string_view(kUUEAlphabet.data(), kUUEAlphabet.size()));

} // namespace

void TIdDecoderUUEBase::DecodeInto(std::string_view line, TStream &destination)
{
    if (line.empty())
        return;
    const std::size_t count = DecodeTable()[static_cast<unsigned char>(line[0])];
    const std::string_view data = line.substr(1);

    // The announced bytes need whole groups; a count that is not a multiple of 3 ends on a group
    // whose last one or two characters become FillChar, so the group gives only what was announced.
    std::size_t length = count / 3 * 4;
    if (count % 3 != 0)
        length += 4;
    char groups[kMaxLineUsed - 1];
    const std::size_t present = std::min(data.size(), length);
    std::memcpy(groups, data.data(), present);
    std::memset(groups + present, zeroChar_, length - present);
    if (count % 3 == 1)
        groups[length - 2] = FillChar;
    if (count % 3 != 0)
        groups[length - 1] = FillChar;
    TIdDecoder4to3::DecodeInto(std::string_view(groups, length), destination);
}

TIdDecoderUUE::TIdDecoderUUE()
    : TIdDecoderUUEBase(kUUEDecodeTable, kUUEAlphabet[0])
{
}

void TIdDecoderUUE::DecodeInto(std::string_view line, TStream &destination)
{
    // Only the characters a line can use are copied; the rest would be ignored anyway.
    char mapped[kMaxLineUsed];
    const std::size_t used = std::min(line.size(), kMaxLineUsed);
    std::replace_copy(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(used), mapped, ' ', '`');
    TIdDecoderUUEBase::DecodeInto(std::string_view(mapped, used), destination);
}
