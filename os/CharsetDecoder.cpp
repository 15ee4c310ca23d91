#include "os/CharsetDecoder.h"

#include "os/CharTable.h"
#include "os/Charset.h"
#include "os/CodePage.h"
#include "os/Iconv.h"

#include <algorithm>
#include <cstdint>

namespace os
{
namespace
{

    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    // Registered charset names are at most 40 characters; a longer one is no charset.
    constexpr std::size_t kLongestCharsetName = 64;

    // Valid UTF-8 as it is, appended a run at a time; each byte of a malformed sequence one U+FFFD.
    void AppendSanitizedUtf8(std::string_view bytes, std::string &out)
    {
        std::size_t valid = 0; // where the valid run not yet appended began
        std::size_t i = 0;
        while (i < bytes.size()) {
            const auto lead = static_cast<unsigned char>(bytes[i]);
            if (lead < 0x80) {
                i += AsciiPrefixLength(bytes.substr(i));
                continue;
            }
            // Most characters beyond ASCII in Chinese text: three bytes led by 0xE1 to 0xEC, whose
            // two continuation bytes may be any (no overlong form or surrogate starts so).
            if (lead >= 0xE1 && lead <= 0xEC && i + 2 < bytes.size()
                && (static_cast<unsigned char>(bytes[i + 1]) & 0xC0) == 0x80
                && (static_cast<unsigned char>(bytes[i + 2]) & 0xC0) == 0x80) {
                i += 3;
                continue;
            }
            const std::size_t length = Utf8Length(bytes.substr(i));
            if (length > 0) {
                i += length;
                continue;
            }
            out.append(bytes.substr(valid, i - valid));
            out += kReplacement;
            valid = ++i;
        }
        out.append(bytes.substr(valid));
    }

    // The iconv name for a MIME charset name, upper-cased. Labels that mail writers use for a
    // smaller charset than they send are read as the larger one that every such sender means, as
    // other readers do (GB2312 mail holds GBK characters, Big5 mail the code page 950 ones, Latin-1
    // and ASCII mail Windows-1252 punctuation).
    std::string IconvName(std::string name)
    {
        struct Alias {
            std::string_view label;
            std::string_view iconv;
        };
        static constexpr Alias kAliases[] = {
            { "BIG5", "CP950" },
            { "BIG-5", "CP950" },
            { "CN-BIG5", "CP950" },
            { "X-X-BIG5", "CP950" },
            { "GB2312", "GB18030" },
            { "GBK", "GB18030" },
            { "X-GBK", "GB18030" },
            { "EUC-CN", "GB18030" },
            { "CP936", "GB18030" },
            { "US-ASCII", "WINDOWS-1252" },
            { "ASCII", "WINDOWS-1252" },
            { "ISO-8859-1", "WINDOWS-1252" },
            { "LATIN1", "WINDOWS-1252" },
            { "SHIFT_JIS", "CP932" },
            { "SHIFT-JIS", "CP932" },
            { "SJIS", "CP932" },
            { "X-SJIS", "CP932" },
            { "EUC-KR", "CP949" },
            { "KS_C_5601-1987", "CP949" },
        };
        for (const Alias &alias : kAliases)
            if (name == alias.label)
                return std::string(alias.iconv);
        return name;
    }

    // Letters, digits and the punctuation of registered names; never "/", which would pass iconv
    // options, nor anything that could be no name at all.
    bool IsCharsetName(std::string_view name)
    {
        return !name.empty() && name.size() <= kLongestCharsetName && std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':'
                || c == '+';
        });
    }

    // Through iconv or a table of its characters, which convert alike.
    template <class Converter> void AppendConverted(Converter &converter, std::string_view bytes, std::string &out)
    {
        while (!converter.Convert(bytes, out)) {
            // The first byte of an undefined or cut-off sequence is the fault; the rest is read afresh.
            out += kReplacement;
            bytes.remove_prefix(1);
        }
    }

} // namespace

std::size_t Utf8Length(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80)
        return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong below
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // past U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    const auto second = static_cast<unsigned char>(text[1]);
    if (second < low || second > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return 0;
    return length;
}

bool IsValidUtf8(std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::size_t length = Utf8Length(bytes);
        if (length == 0)
            return false;
        bytes.remove_prefix(length);
    }
    return true;
}

TCharsetDecoder::TCharsetDecoder(std::string_view charset)
{
    std::string name(charset);
    std::transform(name.begin(), name.end(), name.begin(),
        [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    if (name == "UTF-8" || name == "UTF8") {
        known_ = utf8_ = true;
        return;
    }
    if (!IsCharsetName(name))
        return;
    auto converter = std::make_unique<TIconv>("UTF-8", IconvName(name).c_str());
    if (!converter->Valid())
        return;
    converter_ = std::move(converter);
    known_ = true;
    // Most texts are plain ASCII, which nearly every charset keeps as it is; those that do not
    // (UTF-16, UTF-7, HZ, ...) show it by converting the ASCII bytes to something else. ESC stays
    // out: it switches a stateful charset such as ISO-2022-JP.
    std::string ascii;
    for (char c = 1; c < 0x7F; ++c)
        if (c != '\x1B')
            ascii += c;
    std::string converted;
    AppendConverted(*converter_, ascii, converted);
    keepsAscii_ = converted == ascii;
    table_ = TCharTable::For(IconvName(name));
}

TCharsetDecoder::~TCharsetDecoder() = default;

bool TCharsetDecoder::KeepsAsIs(std::string_view bytes) const
{
    return IsAscii(bytes) && (!converter_ || (keepsAscii_ && bytes.find('\x1B') == std::string_view::npos));
}

void TCharsetDecoder::ToUtf8InPlace(std::string &text)
{
    if (!KeepsAsIs(text))
        text = ToUtf8(text);
}

void TCharsetDecoder::AppendUtf8(std::string_view bytes, std::string &out)
{
    // The table and the UTF-8 check keep ASCII as it is, as fast as the test for it would.
    if (table_) {
        AppendConverted(*table_, bytes, out);
        return;
    }
    if (utf8_) {
        AppendSanitizedUtf8(bytes, out);
        return;
    }
    if (KeepsAsIs(bytes)) {
        out.append(bytes);
        return;
    }
    if (converter_) {
        converter_->Reset();
        const std::size_t start = out.size();
        AppendConverted(*converter_, bytes, out);
        // iconv writes what some charsets name beyond Unicode (UCS-4 values past U+10FFFF) in
        // five- and six-byte forms that are no UTF-8: each of their bytes becomes U+FFFD.
        if (!IsValidUtf8(std::string_view(out).substr(start))) {
            const std::string converted = out.substr(start);
            out.resize(start);
            AppendSanitizedUtf8(converted, out);
        }
        return;
    }
    if (IsValidUtf8(bytes)) {
        AppendSanitizedUtf8(bytes, out);
        return;
    }
    if (!big5_)
        big5_ = std::make_unique<TCharsetDecoder>("CP950");
    big5_->AppendUtf8(bytes, out);
}

std::string TCharsetDecoder::ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    AppendUtf8(bytes, out);
    return out;
}

std::string CharsetToUtf8(std::string_view charset, std::string_view bytes)
{
    TCharsetDecoder decoder(charset);
    return decoder.ToUtf8(bytes);
}

std::string Big5ToCodePage(std::string_view big5)
{
    if (SystemCodePage() == 950 || IsAscii(big5))
        return std::string(big5);
    return Utf8ToCodePage(CharsetToUtf8("CP950", big5));
}

} // namespace os
