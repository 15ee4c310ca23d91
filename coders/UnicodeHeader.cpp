#include "coders/UnicodeHeader.h"

#include "coders/WordCodecs.h"
#include "common/IdGlobal.h"
#include "os/CharsetDecoder.h"

#include <algorithm>
#include <optional>

namespace
{

constexpr std::size_t kLongestCharset = 64;

struct EncodedWord {
    std::string_view charset;
    std::string bytes;
    std::size_t end; // just past "?="
};

// Finds the encoded words of one value. The "?=" that closes a word is searched from each "=?", and
// a value of many "=?" without one would search to its end each time; the search is remembered.
class WordFinder
{
public:
    explicit WordFinder(std::string_view value)
        : value_(value)
    {
    }

    // The encoded word that starts at value[start] ("=?"), or none when it is malformed.
    std::optional<EncodedWord> WordAt(std::size_t start)
    {
        const std::size_t q1 = value_.find('?', start + 2);
        if (q1 == std::string_view::npos || q1 == start + 2 || q1 - start - 2 > kLongestCharset)
            return std::nullopt;
        std::string_view charset = value_.substr(start + 2, q1 - start - 2);
        if (charset.find_first_of(" \t\r\n\"=") != std::string_view::npos)
            return std::nullopt;
        if (q1 + 2 >= value_.size() || value_[q1 + 2] != '?')
            return std::nullopt;
        const char encoding = value_[q1 + 1];
        if (encoding != 'Q' && encoding != 'q' && encoding != 'B' && encoding != 'b')
            return std::nullopt;
        const std::size_t close = Closing(q1 + 3);
        if (close == std::string_view::npos)
            return std::nullopt;
        std::string_view text = value_.substr(q1 + 3, close - q1 - 3);
        if (text.find_first_of(" \t\r\n") != std::string_view::npos)
            return std::nullopt;
        // RFC 2231 lets a language follow the charset: "utf-8*en".
        charset = charset.substr(0, charset.find('*'));
        std::string bytes = DecodeWordText(encoding, text, TCodecPolicy::Lenient);
        return EncodedWord { charset, std::move(bytes), close + 2 };
    }

private:
    std::size_t Closing(std::size_t from)
    {
        if (from < searchedFrom_ || (found_ != std::string_view::npos && found_ < from)) {
            searchedFrom_ = from;
            found_ = value_.find("?=", from);
        } else if (from > searchedFrom_) {
            searchedFrom_ = from;
        }
        return found_;
    }

    std::string_view value_;
    std::size_t searchedFrom_ = std::string_view::npos;
    std::size_t found_ = std::string_view::npos;
};

} // namespace

namespace
{

// A declared charset that can tell what raw 8-bit bytes are: bytes that are not UTF-8 cannot be in a
// UTF-8 or ASCII text, and are then read as Big5 as in a message that declares nothing.
bool ReadsEightBitBytes(std::string_view charset)
{
    for (std::string_view none : { "", "US-ASCII", "ASCII", "UTF-8", "UTF8" })
        if (SameText(charset, none))
            return false;
    return true;
}

} // namespace

std::string DecodeHeaderToUtf8(std::string_view value, std::string_view rawCharset)
{
    std::string out;
    out.reserve(value.size());
    std::string words; // the bytes of adjacent words of one charset, not yet converted
    std::string wordsCharset;
    os::TCharsetDecoder guess("");
    std::optional<os::TCharsetDecoder> declared; // made when raw bytes first need it
    auto flushWords = [&] {
        if (!words.empty())
            os::TCharsetDecoder(wordsCharset).AppendUtf8(words, out);
        words.clear();
    };
    auto addText = [&](std::string_view text) {
        flushWords();
        if (ReadsEightBitBytes(rawCharset) && !os::IsValidUtf8(text)) {
            if (!declared)
                declared.emplace(rawCharset);
            if (declared->Known()) {
                declared->AppendUtf8(text, out);
                return;
            }
        }
        guess.AppendUtf8(text, out);
    };

    WordFinder finder(value);
    bool afterWord = false;
    std::size_t pos = 0;
    while (pos < value.size()) {
        const std::size_t start = value.find("=?", pos);
        std::optional<EncodedWord> word;
        if (start != std::string_view::npos)
            word = finder.WordAt(start);
        if (!word) {
            // The text up to and including an "=?" that starts no word.
            const std::size_t end = start == std::string_view::npos ? value.size() : start + 2;
            addText(value.substr(pos, end - pos));
            afterWord = false;
            pos = end;
            continue;
        }
        std::string_view between = value.substr(pos, start - pos);
        const bool blank = between.find_first_not_of(" \t\r\n") == std::string_view::npos;
        if (!between.empty() && !(afterWord && blank))
            addText(between);
        if (!SameText(wordsCharset, word->charset))
            flushWords();
        wordsCharset = word->charset;
        words += word->bytes;
        afterWord = true;
        pos = word->end;
    }
    flushWords();
    out.erase(std::remove(out.begin(), out.end(), '\0'), out.end());
    return out;
}
