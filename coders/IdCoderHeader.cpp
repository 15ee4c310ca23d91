#include "coders/IdCoderHeader.h"

#include "common/IdGlobal.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace
{

constexpr std::size_t npos = std::string::npos;
constexpr std::string_view kIso = "=?ISO";
constexpr std::string_view kWindows = "=?WINDOWS";

// The searches are plain byte searches over the whole value, letters compared without regard to case.
// A double-byte search would stop at the NUL bytes that base64 padding leaves behind (so every word
// after a padded one stayed encoded) and would hide a word that directly follows a decoded Latin-1
// byte; for valid Big5 text both searches agree, because "=" and "?" are never trail bytes.
template <class Text> bool MatchesAt(const Text &text, std::size_t p, std::string_view needle)
{
    for (std::size_t k = 0; k < needle.size(); ++k)
        if (UpCase(text[p + k]) != needle[k])
            return false;
    return true;
}

std::string DecodeWord(std::string_view charset, char encoding, std::string_view text)
{
    std::string bytes = (encoding == 'Q' || encoding == 'q') ? DecodeQText(text) : DecodeBText(text);
    if (SameText(charset, "ISO-2022-JP"))
        return Iso2022JpToShiftJis(bytes);
    return bytes;
}

void RemoveNuls(std::string &s) { s.erase(std::remove(s.begin(), s.end(), '\0'), s.end()); }

// The value being decoded, with a gap at the last replacement. Replacements happen where the search
// stands and a decoded word is never longer than the word, so the gap only moves as far as the search
// does and never has to grow.
class GapText
{
public:
    explicit GapText(std::string_view value)
        : buf_(value)
    {
    }
    std::size_t size() const { return buf_.size() - (gapEnd_ - gap_); }
    char operator[](std::size_t i) const { return i < gap_ ? buf_[i] : buf_[i + (gapEnd_ - gap_)]; }
    std::string Slice(std::size_t from, std::size_t length) const
    {
        std::string s;
        s.reserve(length);
        for (std::size_t i = from; i < from + length; ++i)
            s += (*this)[i];
        return s;
    }
    void Replace(std::size_t at, std::size_t length, std::string_view with)
    {
        MoveGapTo(at);
        gapEnd_ += length;
        if (with.size() > gapEnd_ - gap_) {
            // Not reached with the decoders as they are; kept so that the buffer stays sound if a
            // decoder ever produced more than it consumed.
            buf_ = buf_.substr(0, gap_) + std::string(with) + buf_.substr(gapEnd_);
            gap_ += with.size();
            gapEnd_ = gap_;
            return;
        }
        std::memcpy(buf_.data() + gap_, with.data(), with.size());
        gap_ += with.size();
    }
    std::string Take() &&
    {
        buf_.erase(gap_, gapEnd_ - gap_);
        return std::move(buf_);
    }

private:
    void MoveGapTo(std::size_t at)
    {
        const std::size_t gapLength = gapEnd_ - gap_;
        if (at < gap_)
            std::memmove(buf_.data() + at + gapLength, buf_.data() + at, gap_ - at);
        else if (at > gap_)
            std::memmove(buf_.data() + gap_, buf_.data() + gapEnd_, at - gap_);
        gap_ = at;
        gapEnd_ = at + gapLength;
    }

    std::string buf_;
    std::size_t gap_ = 0;
    std::size_t gapEnd_ = 0;
};

// Remembers the answer of the last search for one needle: no occurrence starts in [from, found), and
// one starts at found (npos: none up to the end). Searches that start inside what is known return at
// once; a replacement keeps what it cannot have changed and rescans only the few positions whose
// window now reads decoded bytes. Without this, every failed search for a closing "?=" and every
// search that resumes from the start would rescan the rest of the value.
class Finder
{
public:
    Finder(const GapText &text, std::string_view needle)
        : text_(text)
        , needle_(needle)
    {
    }

    std::size_t Find(std::size_t x)
    {
        if (!valid_) {
            Remember(x, Scan(x, npos));
        } else if (x >= from_) {
            if (found_ != npos && x > found_)
                Remember(x, Scan(x, npos));
        } else {
            std::size_t r = Scan(x, from_ - 1);
            Remember(x, r != npos ? r : found_);
        }
        return found_;
    }

    // [at, at + length) of the old text was replaced by `inserted` bytes.
    void Replaced(std::size_t at, std::size_t length, std::size_t inserted)
    {
        if (!valid_)
            return;
        const std::size_t last = at + length - 1;
        const std::size_t n = needle_.size();
        if (last < from_) {
            from_ = from_ - length + inserted;
            if (found_ != npos)
                found_ = found_ - length + inserted;
            return;
        }
        if (found_ != npos && at > found_ + n - 1)
            return;
        if (at < from_) {
            valid_ = false;
            return;
        }
        const std::size_t lo = std::max(from_, at + 1 >= n ? at + 1 - n : 0);
        if (at + inserted > 0) {
            std::size_t r = Scan(lo, at + inserted - 1);
            if (r != npos) {
                found_ = r;
                return;
            }
        }
        if (found_ == npos)
            return;
        if (found_ > last)
            found_ = found_ - length + inserted;
        else
            found_ = Scan(at + inserted, npos); // the known occurrence was inside the replaced word
    }

private:
    void Remember(std::size_t from, std::size_t found)
    {
        valid_ = true;
        from_ = from;
        found_ = found;
    }
    // First start in [from, maxStart] where the needle occurs.
    std::size_t Scan(std::size_t from, std::size_t maxStart) const
    {
        const std::size_t size = text_.size();
        if (needle_.size() > size)
            return npos;
        const std::size_t end = std::min(maxStart, size - needle_.size());
        if (from > end)
            return npos;
        for (std::size_t p = from; p <= end; ++p)
            if (text_[p] == needle_[0] && MatchesAt(text_, p, needle_))
                return p;
        return npos;
    }

    const GapText &text_;
    std::string_view needle_;
    bool valid_ = false;
    std::size_t from_ = 0;
    std::size_t found_ = npos;
};

} // namespace

std::string DecodeQText(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            result += ' ';
        } else if (c == '=' && i + 2 < text.size()) {
            // "$" makes the integer conversion read hexadecimal; it also names the bad pair in its error.
            std::string hex = "$";
            hex.append(text.substr(i + 1, 2));
            result += static_cast<char>(StrToInt(hex));
            i += 2;
        } else {
            result += c;
        }
    }
    return result;
}

std::string DecodeBText(std::string_view text)
{
    static const std::array<std::uint8_t, 256> values = [] {
        std::array<std::uint8_t, 256> table {};
        constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (std::size_t i = 0; i < alphabet.size(); ++i)
            table[static_cast<std::uint8_t>(alphabet[i])] = static_cast<std::uint8_t>(i);
        return table;
    }();
    // The closing "?=" counts towards the groups of four; it and any character outside the alphabet
    // are worth 0, and the zero bytes that gives are removed with every other NUL at the end.
    std::string input(text);
    input += "?=";
    std::string result;
    result.reserve(input.size() / 4 * 3);
    for (std::size_t i = 0; i + 4 <= input.size(); i += 4) {
        const unsigned p1 = values[static_cast<std::uint8_t>(input[i])];
        const unsigned p2 = values[static_cast<std::uint8_t>(input[i + 1])];
        const unsigned p3 = values[static_cast<std::uint8_t>(input[i + 2])];
        const unsigned p4 = values[static_cast<std::uint8_t>(input[i + 3])];
        result += static_cast<char>((p1 * 4 + p2 / 16) & 0xFF);
        result += static_cast<char>((p2 * 16 + p3 / 4) & 0xFF);
        result += static_cast<char>((p3 * 64 + p4) & 0xFF);
    }
    return result;
}

// JIS X 0208 codes map onto Shift_JIS by arithmetic: two rows of the one become one lead byte of the other.
std::string Iso2022JpToShiftJis(std::string_view bytes)
{
    std::string result;
    result.reserve(bytes.size());
    bool twoByte = false;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b == 0x1B) {
            if (i + 2 < bytes.size()) {
                std::string_view pair = bytes.substr(i + 1, 2);
                if (pair == "$B")
                    twoByte = true;
                else if (pair == "(B")
                    twoByte = false;
                i += 3;
            } else {
                i += 1;
            }
        } else if (!twoByte) {
            result += static_cast<char>(b);
            i += 1;
        } else if (i + 1 < bytes.size()) {
            const unsigned j1 = b;
            const unsigned j2 = static_cast<std::uint8_t>(bytes[i + 1]);
            const unsigned s1 = (j1 + 1) / 2 + (j1 < 0x5F ? 0x70 : 0xB0);
            unsigned s2;
            if (j1 % 2 == 0)
                s2 = j2 + 0x7E;
            else
                s2 = j2 < 0x60 ? j2 + 0x1F : j2 + 0x20;
            result += static_cast<char>(s1 & 0xFF);
            result += static_cast<char>(s2 & 0xFF);
            i += 2;
        } else {
            i += 1; // a lead byte without its partner
        }
    }
    return result;
}

std::string DecodeHeaderValueStepwise(std::string_view value)
{
    std::string v(value);
    auto find = [&](std::string_view needle, std::size_t from) {
        for (std::size_t p = from; p + needle.size() <= v.size(); ++p)
            if (MatchesAt(v, p, needle))
                return p;
        return npos;
    };
    std::size_t w = 0;
    bool windows = false;
    std::size_t a = find(kIso, 0);
    if (a == npos) {
        a = find(kWindows, w);
        windows = true;
    }
    while (a != npos) {
        bool changed = false;
        std::size_t b1 = find("?", a + 5);
        std::size_t b2 = b1 == npos ? npos : find("?", b1 + 1);
        std::size_t c = b2 == npos ? npos : find("?=", b2 + 1);
        if (c != npos) {
            std::string decoded = DecodeWord(std::string_view(v).substr(a + 2, b1 - a - 2), v[b1 + 1],
                std::string_view(v).substr(b2 + 1, c - b2 - 1));
            v.replace(a, c + 2 - a, decoded);
            changed = true;
        }
        if (windows && !changed)
            w = a + 1;
        windows = false;
        std::size_t next = find(kIso, a + 1);
        if (next == npos) {
            next = find(kWindows, w);
            windows = true;
        }
        a = next;
    }
    RemoveNuls(v);
    return v;
}

// The same steps as DecodeHeaderValueStepwise, on a gap buffer with remembered searches. One more
// shortcut: an "=?ISO" word that was found malformed stays malformed until the text after it changes
// (all its searches look forward), so once every "=?ISO" word from some position on is known to be
// malformed, searching them again after each WINDOWS word would change nothing and is skipped.
std::string DecodeHeaderValue(std::string_view value)
{
    // Only "=?ISO" and "=?WINDOWS" words are ever decoded, and a decoded word can only come from
    // one of them: a value without either (most values, and the words of other character sets)
    // comes back as it is, less its NULs, without setting up the searches.
    bool decodable = false;
    for (std::size_t p = value.find("=?"); p != npos && !decodable; p = value.find("=?", p + 1))
        decodable = (p + kIso.size() <= value.size() && MatchesAt(value, p, kIso))
            || (p + kWindows.size() <= value.size() && MatchesAt(value, p, kWindows));
    if (!decodable) {
        std::string plain(value);
        RemoveNuls(plain);
        return plain;
    }
    GapText v(value);
    Finder iso(v, kIso);
    Finder windowsWord(v, kWindows);
    Finder question(v, "?");
    Finder closing(v, "?=");
    std::size_t malformedFrom = npos; // every "=?ISO" word at or after it is known to be malformed
    std::size_t runStart = npos; // first malformed "=?ISO" word since the last decoded one

    auto findIso = [&](std::size_t from) {
        std::size_t p = iso.Find(from);
        if (p != npos && malformedFrom != npos && p >= malformedFrom)
            p = npos;
        if (p == npos) {
            std::size_t known = runStart != npos ? runStart : from;
            malformedFrom = malformedFrom == npos ? known : std::min(malformedFrom, known);
            runStart = npos;
        }
        return p;
    };

    std::size_t w = 0;
    bool windows = false;
    std::size_t a = findIso(0);
    if (a == npos) {
        a = windowsWord.Find(w);
        windows = true;
    }
    while (a != npos) {
        bool changed = false;
        std::size_t b1 = question.Find(a + 5);
        std::size_t b2 = b1 == npos ? npos : question.Find(b1 + 1);
        std::size_t c = b2 == npos ? npos : closing.Find(b2 + 1);
        if (c != npos) {
            std::string decoded = DecodeWord(v.Slice(a + 2, b1 - a - 2), v[b1 + 1], v.Slice(b2 + 1, c - b2 - 1));
            const std::size_t length = c + 2 - a;
            v.Replace(a, length, decoded);
            for (Finder *finder : { &iso, &windowsWord, &question, &closing })
                finder->Replaced(a, length, decoded.size());
            // Words after the replaced one keep what is known of them; those before it may now be
            // completed by the decoded bytes.
            if (malformedFrom != npos) {
                if (a + length - 1 < malformedFrom)
                    malformedFrom = malformedFrom - length + decoded.size();
                else
                    malformedFrom = a + decoded.size();
            }
            runStart = npos;
            changed = true;
        } else if (!windows && runStart == npos) {
            runStart = a;
        }
        if (windows && !changed)
            w = a + 1;
        windows = false;
        std::size_t next = findIso(a + 1);
        if (next == npos) {
            next = windowsWord.Find(w);
            windows = true;
        }
        a = next;
    }
    std::string result = std::move(v).Take();
    RemoveNuls(result);
    return result;
}
