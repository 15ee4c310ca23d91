#include "common/IdGlobal.h"

#include "common/IdException.h"
#include "common/Streams.h"
#include "os/CodePage.h"
#include "os/System.h"
#include "os/TempFiles.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{

inline bool IsTrimmed(unsigned char c) { return c <= 32; }

inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsAt(std::string_view text, std::size_t at, std::string_view needle, bool matchCase)
{
    if (matchCase)
        return std::memcmp(text.data() + at, needle.data(), needle.size()) == 0;
    for (std::size_t k = 0; k < needle.size(); ++k)
        if (AsciiUpper(text[at + k]) != AsciiUpper(needle[k]))
            return false;
    return true;
}

int Search(std::string_view needle, std::string_view text, int from, bool matchCase)
{
    if (needle.empty() || from < 1)
        return 0;
    const bool doubleByte = os::IsDoubleByteCodePage();
    std::size_t i = static_cast<std::size_t>(from - 1);
    if (doubleByte) {
        // The text counts as ending at its first NUL, as the code page's own search does. Only the part
        // before `from` is checked here; the walk below stops at a NUL when it meets one, so that a loop
        // cutting a long text piece by piece does not rescan the whole rest for a NUL every time.
        if (i > 0 && i <= text.size() && std::memchr(text.data(), 0, i) != nullptr)
            return 0;
        if (needle.find('\0') != std::string_view::npos)
            return 0; // a match would have to hold the NUL that ends the text
    }
    if (i > text.size() || needle.size() > text.size())
        return 0;
    const std::size_t last = text.size() - needle.size();
    if (!doubleByte) {
        if (matchCase) {
            std::size_t p = text.find(needle, i);
            return p == std::string_view::npos ? 0 : static_cast<int>(p + 1);
        }
        for (; i <= last; ++i)
            if (EqualsAt(text, i, needle, false))
                return static_cast<int>(i + 1);
        return 0;
    }
    const os::LeadByteTable &lead = os::LeadBytes();
    const char single = needle[0];
    const bool letter = (single >= 'a' && single <= 'z') || (single >= 'A' && single <= 'Z');
    if (needle.size() == 1 && !lead[static_cast<std::uint8_t>(single)] && (matchCase || !letter)) {
        // One byte that never leads a character (a colon, a blank, a semicolon): its occurrences are
        // found with memchr and one counts where it starts a character. It does when the lead bytes
        // right in front of it, back to a byte that is not one (or to `from`), are even in number,
        // since the walk pairs each lead byte with the byte after it.
        const char *const base = text.data();
        const char *const start = base + i;
        const char *end = base + text.size();
        if (const void *nul = std::memchr(start, 0, text.size() - i))
            end = static_cast<const char *>(nul);
        for (const char *p = start; p < end;) {
            const auto *hit = static_cast<const char *>(std::memchr(p, single, static_cast<std::size_t>(end - p)));
            if (hit == nullptr)
                return 0;
            std::size_t leads = 0;
            for (const char *q = hit; q > start && lead[static_cast<std::uint8_t>(q[-1])]; --q)
                ++leads;
            if (leads % 2 == 0)
                return static_cast<int>(hit - base + 1);
            p = hit + 1;
        }
        return 0;
    }
    // The first byte is compared here, so the full comparison runs only where a match can start.
    const char first = matchCase ? needle[0] : AsciiUpper(needle[0]);
    while (i <= last) {
        const char c = text[i];
        if (c == '\0')
            return 0;
        // The needle holds no NUL, so a match never runs past the NUL that ends the text.
        if ((matchCase ? c : AsciiUpper(c)) == first && EqualsAt(text, i, needle, matchCase))
            return static_cast<int>(i + 1);
        if (lead[static_cast<std::uint8_t>(c)] && i + 1 < text.size() && text[i + 1] != '\0')
            i += 2;
        else
            i += 1;
    }
    return 0;
}

std::string_view CutView(std::string_view &source, std::string_view delimiter, bool remove, bool matchCase)
{
    int pos = matchCase ? TextPos(delimiter, source) : TextPosNoCase(delimiter, source);
    std::string_view result;
    if (pos == 0) {
        result = source;
        if (remove)
            source = source.substr(source.size());
    } else {
        result = source.substr(0, static_cast<std::size_t>(pos - 1));
        if (remove)
            source = source.substr(static_cast<std::size_t>(pos - 1) + delimiter.size());
    }
    return result;
}

} // namespace

int TextPos(std::string_view needle, std::string_view text, int from) { return Search(needle, text, from, true); }

int TextPosNoCase(std::string_view needle, std::string_view text, int from)
{
    return Search(needle, text, from, false);
}

std::string CutToken(std::string &source, std::string_view delimiter, bool remove, bool matchCase)
{
    std::string_view view(source);
    std::string result(CutView(view, delimiter, remove, matchCase));
    if (remove)
        source.erase(0, source.size() - view.size());
    return result;
}

std::string_view CutToken(std::string_view &source, std::string_view delimiter, bool remove, bool matchCase)
{
    return CutView(source, delimiter, remove, matchCase);
}

std::string_view TrimLeftView(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsTrimmed(static_cast<unsigned char>(text[i])))
        ++i;
    return text.substr(i);
}

std::string_view TrimRightView(std::string_view text)
{
    std::size_t n = text.size();
    while (n > 0 && IsTrimmed(static_cast<unsigned char>(text[n - 1])))
        --n;
    return text.substr(0, n);
}

std::string_view TrimView(std::string_view text) { return TrimRightView(TrimLeftView(text)); }

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

std::string TrimLeft(std::string_view text) { return std::string(TrimLeftView(text)); }

std::string TrimRight(std::string_view text) { return std::string(TrimRightView(text)); }

char UpCase(char c) { return AsciiUpper(c); }

std::string UpperCase(std::string_view text)
{
    std::string result(text);
    for (char &c : result)
        c = AsciiUpper(c);
    return result;
}

std::string LowerCase(std::string_view text)
{
    std::string result(text);
    for (char &c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && EqualsAt(a, 0, b, false); }

bool StartsText(std::string_view prefix, std::string_view text)
{
    return prefix.size() <= text.size() && EqualsAt(text, 0, prefix, false);
}

bool TryStrToInt(std::string_view text, std::int32_t &value)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return false;
    const std::int64_t limit = negative ? std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1
                                        : std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            return false;
    }
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return true;
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t defaultValue)
{
    std::int32_t value;
    return TryStrToInt(text, value) ? value : defaultValue;
}

std::int32_t StrToInt(std::string_view text)
{
    std::int32_t value;
    if (!TryStrToInt(text, value))
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return value;
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> arguments)
{
    std::string result;
    result.reserve(pattern.size());
    auto next = arguments.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 's' || pattern[i + 1] == 'd')) {
            if (next != arguments.end())
                result.append(*next++);
            ++i;
        } else {
            result.push_back(pattern[i]);
        }
    }
    return result;
}

std::unique_ptr<TFileStream> NewTempFile()
{
    std::string error;
    if (std::optional<os::TempFile> file = os::CreateTempFile("Mail", error))
        return std::make_unique<TFileStream>(std::move(*file));
    throw EFileStreamError("Cannot create a temporary file in \"" + os::TempDirectory() + "\". " + error);
}
