/*
 * Each "=?ISO" encoded word, or a "=?WINDOWS" one when no ISO word is left, is decoded in a copy
 * of the value and its decoded bytes spliced in its place, then every NUL byte is removed. Each
 * search restarts just after the last match, so decoded text is scanned again.
 */
#include "support/StepwiseHeaderDecoder.h"

#include "coders/GapText.h"
#include "coders/IdCoderHeader.h"
#include "coders/WordCodecs.h"
#include "common/IdGlobal.h"

#include <algorithm>

std::string DecodeHeaderValueStepwise(std::string_view value)
{
    constexpr std::size_t npos = std::string::npos;
    constexpr std::string_view kIso = "=?ISO";
    constexpr std::string_view kWindows = "=?WINDOWS";
    std::string v(value);
    auto find = [&](std::string_view needle, std::size_t from) {
        for (std::size_t p = from; p + needle.size() <= v.size(); ++p)
            if (MatchesAt(v, p, needle))
                return p;
        return npos;
    };
    auto decodeWord = [](std::string_view charset, char encoding, std::string_view text) {
        std::string bytes = DecodeWordText(encoding, text, TCodecPolicy::Strict);
        return SameText(charset, "ISO-2022-JP") ? Iso2022JpToShiftJis(bytes) : bytes;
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
            // For "=?ISO-8859-1?Q?a?=", a is 0, b1 12, b2 14 and c 16: the charset is
            // "ISO-8859-1", the encoding 'Q', the text "a", and bytes 0 to 17 are replaced.
            std::string decoded = decodeWord(std::string_view(v).substr(a + 2, b1 - a - 2), v[b1 + 1],
                std::string_view(v).substr(b2 + 1, c - b2 - 1));
            v.replace(a, c + 2 - a, decoded);
            changed = true;
        }
        // A "=?WINDOWS" match without its three question marks moves w past it; otherwise every
        // later WINDOWS search would find it again and the loop would never end.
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
    v.erase(std::remove(v.begin(), v.end(), '\0'), v.end());
    return v;
}
