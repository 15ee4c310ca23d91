#include "os/Charset.h"

#include "os/CharTable.h"
#include "os/CharsetDecoder.h"
#include "os/CodePage.h"
#include "os/Iconv.h"

#include <algorithm>

namespace os
{
namespace
{

    constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

} // namespace

std::string CodePageToUtf8(std::string_view bytes)
{
    // Already UTF-8: only a malformed sequence needs replacing, which needs no converter.
    if (SystemCodePage() == 65001)
        return CharsetToUtf8("UTF-8", bytes);
    // Times, addresses and most lines are plain ASCII, and opening a converter costs far more than
    // the conversion.
    if (IsAscii(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    // Through iconv or a table of the code page's characters, which convert alike.
    auto convertAll = [&](auto &converter) {
        while (!converter.Convert(bytes, out)) {
            // A lead byte and a byte above ASCII after it are one broken character. An ASCII byte
            // after a broken lead byte is a character of its own and stays: the lead byte alone is
            // replaced.
            std::size_t skip = 1;
            if (bytes.size() >= 2 && IsLeadByte(static_cast<std::uint8_t>(bytes[0]))
                && static_cast<unsigned char>(bytes[1]) >= 0x80)
                skip = 2;
            out += kReplacementUtf8;
            bytes.remove_prefix(skip);
        }
        return out;
    };
    if (TCharTable *table = TCharTable::For(CodePageCharsetName()))
        return convertAll(*table);
    TIconv converter("UTF-8", CodePageCharsetName());
    if (!converter.Valid()) {
        // Without a converter only ASCII can be shown faithfully.
        for (char c : bytes)
            out += static_cast<unsigned char>(c) < 0x80 ? std::string_view(&c, 1) : kReplacementUtf8;
        return out;
    }
    return convertAll(converter);
}

std::string Utf8ToCodePage(std::string_view utf8)
{
    if (IsAscii(utf8))
        return std::string(utf8);
    std::string out;
    TIconv converter(CodePageCharsetName(), "UTF-8");
    if (!converter.Valid()) {
        for (char c : utf8)
            out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
        return out;
    }
    while (!converter.Convert(utf8, out)) {
        out += '?';
        // A malformed sequence a byte at a time, so that it never swallows the ASCII after it.
        utf8.remove_prefix(std::max<std::size_t>(Utf8Length(utf8), 1));
    }
    return out;
}

} // namespace os
