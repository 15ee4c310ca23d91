#include "coders/IdCoder3to4.h"

#include "common/IdException.h"

#include <cstring>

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
    auto value = [table](const unsigned char *group) {
        return (std::uint32_t { table[group[0]] } << 18) | (std::uint32_t { table[group[1]] } << 12)
            | (std::uint32_t { table[group[2]] } << 6) | std::uint32_t { table[group[3]] };
    };
    // A text without the fill character (in base64 every line of an attachment but its last) gives
    // three bytes for every group, with no test per group; the general loop below takes the rest.
    if (std::memchr(text.data(), fill, text.size()) == nullptr) {
        for (; in != end; in += 4, kept += 3) {
            const std::uint32_t v = value(in);
            out[kept] = static_cast<char>((v >> 16) & 0xFF);
            out[kept + 1] = static_cast<char>((v >> 8) & 0xFF);
            out[kept + 2] = static_cast<char>(v & 0xFF);
        }
        destination.WriteString(std::string_view(out, kept));
        return;
    }
    for (; in != end; in += 4) {
        const std::uint32_t v = value(in);
        out[kept++] = static_cast<char>((v >> 16) & 0xFF);
        if (static_cast<char>(in[2]) == fill)
            continue;
        out[kept++] = static_cast<char>((v >> 8) & 0xFF);
        if (static_cast<char>(in[3]) == fill)
            continue;
        out[kept++] = static_cast<char>(v & 0xFF);
    }
    destination.WriteString(std::string_view(out, kept));
}
