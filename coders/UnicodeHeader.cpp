#include "coders/UnicodeHeader.h"

#include "common/IdGlobal.h"
#include "os/CharsetDecoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace
{

constexpr std::size_t kLongestCharset = 64;

struct EncodedWord {
    std::string_view charset;
    std::string bytes;
    std::size_t end; // just past "?="
};

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// "_" is a blank; "=5F" is the underscore itself, which the escapes make after the blanks.
std::string DecodeQ(std::string_view text)
{
    std::string blanks(text);
    std::replace(blanks.begin(), blanks.end(), '_', ' ');
    std::string out;
    out.reserve(text.size());
    AppendHexEscaped(blanks, '=', out);
    return out;
}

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
        std::string bytes = (encoding == 'Q' || encoding == 'q') ? DecodeQ(text) : DecodeBase64Lenient(text);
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

void AppendHexEscaped(std::string_view text, char escape, std::string &out)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == escape && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0
            && HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
}

std::string DecodeBase64Lenient(std::string_view text)
{
    static const std::array<std::int8_t, 256> values = [] {
        std::array<std::int8_t, 256> table;
        table.fill(-1);
        constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (std::size_t i = 0; i < alphabet.size(); ++i)
            table[static_cast<std::uint8_t>(alphabet[i])] = static_cast<std::int8_t>(i);
        return table;
    }();
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=')
            break;
        const int v = values[static_cast<std::uint8_t>(c)];
        if (v < 0)
            continue;
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            out += static_cast<char>((bits >> 16) & 0xFF);
            out += static_cast<char>((bits >> 8) & 0xFF);
            out += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    if (count == 2) {
        out += static_cast<char>((bits >> 4) & 0xFF);
    } else if (count == 3) {
        out += static_cast<char>((bits >> 10) & 0xFF);
        out += static_cast<char>((bits >> 2) & 0xFF);
    }
    return out;
}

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
