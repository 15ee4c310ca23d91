/*
 * Decodes the Q and B texts of encoded words and RFC 2231 percent escapes. Each public function
 * picks a strict or lenient helper by policy. AppendHexEscaped is shared by lenient Q and percent
 * decoding, so neither of them can raise. Strict Q goes through StrToInt and can throw
 * EConvertError.
 */
#include "coders/WordCodecs.h"

#include "coders/IdCoderMIME.h"
#include "common/IdGlobal.h"

#include <algorithm>
#include <cstdint>

namespace
{

// The table value compared against to tell a character outside the base64 alphabet.
constexpr std::uint8_t kOutsideAlphabet = 255;

// Each escape character followed by two hexadecimal digits becomes the byte they name.
void AppendHexEscaped(std::string_view text, char escape, std::string &out)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        // i + 2 < size makes sure both digits exist: in "%41", i is 0 and 2 < 3, which gives 'A',
        // while a "%4" at the end stays as written.
        if (text[i] == escape && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0
            && HexDigitValue(text[i + 2]) >= 0) {
            // For example, "=3D" gives 3*16+13 = 61, which is '='.
            out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
}

std::string DecodeQStrict(std::string_view text)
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

// "_" is a blank; "=5F" is the underscore itself, which the escapes make after the blanks.
std::string DecodeQLenient(std::string_view text)
{
    // Example: "a_b=5F" becomes "a b=5F" and then "a b_".
    std::string blanks(text);
    std::replace(blanks.begin(), blanks.end(), '_', ' ');
    std::string out;
    out.reserve(text.size());
    AppendHexEscaped(blanks, '=', out);
    return out;
}

unsigned Sextet(char c) { return kBase64DecodeTable[static_cast<std::uint8_t>(c)]; }

std::string DecodeBStrict(std::string_view text)
{
    // With "?=" appended, a remainder of two or three characters is completed by '?' (and '=')
    // worth 0, while a single leftover character is dropped. Example: "QQ" gives "QQ?=", so p1 =
    // p2 = 16 and p3 = p4 = 0, and the bytes are 'A', 0, 0.
    std::string input(text);
    input += "?=";
    auto value = [&input](std::size_t i) {
        const unsigned sextet = Sextet(input[i]);
        return sextet == kOutsideAlphabet ? 0U : sextet;
    };
    std::string result;
    result.reserve(input.size() / 4 * 3);
    for (std::size_t i = 0; i + 4 <= input.size(); i += 4) {
        const unsigned p1 = value(i), p2 = value(i + 1), p3 = value(i + 2), p4 = value(i + 3);
        // The products exceed a byte, so & 0xFF keeps the low eight bits.
        result += static_cast<char>((p1 * 4 + p2 / 16) & 0xFF);
        result += static_cast<char>((p2 * 16 + p3 / 4) & 0xFF);
        result += static_cast<char>((p3 * 64 + p4) & 0xFF);
    }
    return result;
}

std::string DecodeBLenient(std::string_view text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    // bits holds up to 24 bits, four sextets, and is emptied after each full group.
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=')
            break;
        const unsigned sextet = Sextet(c);
        if (sextet == kOutsideAlphabet)
            continue;
        bits = (bits << 6) | sextet;
        if (++count == 4) {
            out += static_cast<char>((bits >> 16) & 0xFF);
            out += static_cast<char>((bits >> 8) & 0xFF);
            out += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    // Two leftover sextets hold 12 bits, whose top 8 are one byte. Example: "QQ" gives 16*64+16 =
    // 1040, and 1040 >> 4 = 65, which is 'A'. Three sextets hold 18 bits, which give two bytes.
    // One sextet alone gives nothing.
    if (count == 2) {
        out += static_cast<char>((bits >> 4) & 0xFF);
    } else if (count == 3) {
        out += static_cast<char>((bits >> 10) & 0xFF);
        out += static_cast<char>((bits >> 2) & 0xFF);
    }
    return out;
}

} // namespace

std::string DecodeQText(std::string_view text, TCodecPolicy policy)
{
    // Any policy other than Strict reads leniently.
    return policy == TCodecPolicy::Strict ? DecodeQStrict(text) : DecodeQLenient(text);
}

std::string DecodeBText(std::string_view text, TCodecPolicy policy)
{
    return policy == TCodecPolicy::Strict ? DecodeBStrict(text) : DecodeBLenient(text);
}

std::string DecodeWordText(char encoding, std::string_view text, TCodecPolicy policy)
{
    // Any encoding other than 'Q' or 'q' is decoded as B.
    return (encoding == 'Q' || encoding == 'q') ? DecodeQText(text, policy) : DecodeBText(text, policy);
}

void AppendPercentDecoded(std::string_view text, std::string &out) { AppendHexEscaped(text, '%', out); }
