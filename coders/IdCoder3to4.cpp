#include "coders/IdCoder3to4.h"

#include "common/IdException.h"

void TIdDecoder4to3::DecodeInto(std::string_view text, TStream &destination)
{
    if (text.size() % 4 != 0)
        throw EIdException("Uneven size in DecodeToStream.");
    if (text.empty())
        return;

    TIdDecodeBuffer buffer(text.size() / 4 * 3);
    char *out = buffer.Data();
    std::size_t kept = 0;
    // Locals, because the output is written through a char pointer that could alias the members.
    const std::uint8_t *table = decodeTable_->data();
    const char fill = FillChar;
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = in + text.size();
    for (; in != end; in += 4) {
        std::uint32_t value = (std::uint32_t { table[in[0]] } << 18) | (std::uint32_t { table[in[1]] } << 12)
            | (std::uint32_t { table[in[2]] } << 6) | std::uint32_t { table[in[3]] };
        out[kept++] = static_cast<char>((value >> 16) & 0xFF);
        if (static_cast<char>(in[2]) == fill)
            continue;
        out[kept++] = static_cast<char>((value >> 8) & 0xFF);
        if (static_cast<char>(in[3]) == fill)
            continue;
        out[kept++] = static_cast<char>(value & 0xFF);
    }
    destination.WriteString(std::string_view(out, kept));
}
