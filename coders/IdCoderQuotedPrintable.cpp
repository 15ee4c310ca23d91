#include "coders/IdCoderQuotedPrintable.h"

#include <cstring>

namespace
{

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Skips at most two CR or LF characters: the line break of a soft line break, whichever form it has.
const char *SkipLineBreak(const char *in, const char *end)
{
    for (int i = 0; i < 2 && in != end && IsLineBreak(*in); ++i)
        ++in;
    return in;
}

} // namespace

void TIdDecoderQuotedPrintable::DecodeInto(std::string_view text, TStream &destination)
{
    if (text.empty())
        return;
    // No step makes more bytes than it consumes, so the output fits in the text's length and may
    // even be written over the text it is decoded from.
    TIdDecodeBuffer buffer(text.size());
    char *const out = buffer.Data();

    // Blanks at the end go, line breaks among them stay in their order. Only when blanks are there is
    // the text rewritten (into the output space); otherwise it is decoded where it stands.
    std::size_t bodyEnd = text.size();
    bool blanksAtEnd = false;
    while (bodyEnd > 0 && (IsLineBreak(text[bodyEnd - 1]) || IsBlank(text[bodyEnd - 1]))) {
        blanksAtEnd = blanksAtEnd || IsBlank(text[bodyEnd - 1]);
        --bodyEnd;
    }
    std::string_view source = text;
    if (blanksAtEnd) {
        std::memcpy(out, text.data(), bodyEnd);
        std::size_t length = bodyEnd;
        for (std::size_t i = bodyEnd; i < text.size(); ++i)
            if (IsLineBreak(text[i]))
                out[length++] = text[i];
        source = std::string_view(out, length);
    }

    const char *in = source.data();
    const char *const end = in + source.size();
    char *o = out;
    // Between escapes that follow one another there is nothing to copy.
    auto copyPlain = [&o](const char *from, std::size_t count) {
        if (count > 0 && o != from)
            std::memmove(o, from, count);
        o += count;
    };
    while (in != end) {
        // Escapes often follow one another; only a run of plain text is worth a search.
        const auto *equals
            = *in == '=' ? in : static_cast<const char *>(std::memchr(in, '=', static_cast<std::size_t>(end - in)));
        if (equals == nullptr) {
            copyPlain(in, static_cast<std::size_t>(end - in));
            break;
        }
        copyPlain(in, static_cast<std::size_t>(equals - in));
        in = equals + 1;
        // One or two hexadecimal digits.
        int digits = 0;
        int value = in != end ? HexDigitValue(*in) : -1;
        if (value >= 0) {
            digits = 1;
            if (++in != end && HexDigitValue(*in) >= 0) {
                value = value * 16 + HexDigitValue(*in++);
                digits = 2;
            }
        }
        if (KeepInvalid && digits < 2 && !(digits == 0 && (in == end || IsLineBreak(*in)))) {
            // Nothing is decoded: the "=" is written as the text's own, and what follows it is
            // read again as text.
            *o++ = '=';
            in = equals + 1;
        } else if (digits == 0) {
            in = SkipLineBreak(in, end);
        } else if (value == 0x20 && in != end && IsLineBreak(*in)) {
            // An encoded space that ends a line keeps the blank a mail system would otherwise strip.
            *o++ = ' ';
            *o++ = '\r';
            *o++ = '\n';
            in = SkipLineBreak(in, end);
        } else {
            *o++ = static_cast<char>(value);
        }
    }
    destination.WriteString(std::string_view(out, static_cast<std::size_t>(o - out)));
}
