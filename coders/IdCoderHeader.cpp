#include "coders/IdCoderHeader.h"

#include "coders/GapText.h"
#include "coders/WordCodecs.h"
#include "common/IdGlobal.h"

#include <algorithm>
#include <cstdint>

namespace
{

constexpr std::size_t npos = std::string::npos;
constexpr std::string_view kIso = "=?ISO";
constexpr std::string_view kWindows = "=?WINDOWS";

std::string DecodeWord(std::string_view charset, char encoding, std::string_view text)
{
    std::string bytes = DecodeWordText(encoding, text, TCodecPolicy::Strict);
    if (SameText(charset, "ISO-2022-JP"))
        return Iso2022JpToShiftJis(bytes);
    return bytes;
}

void RemoveNuls(std::string &s) { s.erase(std::remove(s.begin(), s.end(), '\0'), s.end()); }

} // namespace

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

// The rules carried out on a gap buffer with remembered searches (GapText.h); the tests hold this
// against the same rules carried out one step at a time on a flat copy. One more shortcut: an "=?ISO" word that was
// found malformed stays malformed until the text after it changes (all its searches look forward), so once every
// "=?ISO" word from some position on is known to be malformed, searching them again after each WINDOWS word would
// change nothing and is skipped.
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
