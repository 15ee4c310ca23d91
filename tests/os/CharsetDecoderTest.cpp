// Texts in the charsets mail comes in, converted to UTF-8; an invalid sequence is one U+FFFD for its
// first byte, and what follows it is read again.
#include "os/CharsetDecoder.h"

#include "os/CodePage.h"
#include "support/NamedCases.h"

#include <gtest/gtest.h>

namespace
{

// The UTF-8 bytes of U+FFFD, spliced into the expected strings by literal concatenation.
#define FFFD "\xEF\xBF\xBD"

// One conversion case: the case name, the charset label given to CharsetToUtf8, the input bytes
// and the UTF-8 expected.
struct ConversionRow {
    const char *name;
    std::string charset;
    std::string bytes;
    std::string utf8;
};

// Labels match regardless of case and of spellings such as utf8 and utf-8. Unknown, empty, very
// long or option-bearing labels still convert: valid UTF-8 passes as it is, and other bytes come
// out as the big5 row gives them. An 8-bit byte in US-ASCII text is not replaced by U+FFFD.
// Strings are split between literals so that a hex escape does not swallow the letter after it.
const ConversionRow kConversions[] = {
    { "utf8", "UTF-8", "简体 👋", "简体 👋" },
    { "utf8_cut_character_keeps_its_neighbour", "utf-8",
        "a\xE4\xB8"
        "b",
        "a" FFFD FFFD "b" },
    { "utf8_overlong_and_surrogate", "utf8", "\xC0\xAF|\xED\xA0\x80|", FFFD FFFD "|" FFFD FFFD FFFD "|" },
    { "big5", "big5", "\xB7\x7C\xC4\xB3", "會議" },
    { "big5_invalid_lead_keeps_the_next_byte", "Big5", "M\xFCller", "M" FFFD "ller" },
    { "big5_lead_byte_at_the_end", "big5", "ab\xA4", "ab" FFFD },
    { "big5_hkscs", "Big5-HKSCS", "\x88\x40\xAD\xBB", "㇀香" },
    { "gb2312", "gb2312", "\xBC\xF2\xCC\xE5", "简体" },
    { "gb2312_invalid_pair", "GB2312",
        "a\x81\x20"
        "b",
        "a" FFFD " b" },
    { "gbk", "GBK", "\xBC\xF2\xCC\xE5", "简体" },
    { "gb18030_four_bytes", "GB18030", "\x95\x32\x82\x36", "𠀀" },
    { "iso_8859_1_as_windows_1252", "iso-8859-1", "caf\xE9 \x93q\x94", "café “q”" },
    { "iso_8859_2", "ISO-8859-2",
        "\xA3\xF3"
        "d\xBC",
        "Łódź" },
    { "iso_8859_15", "ISO-8859-15", "\xA4", "€" },
    { "windows_1251", "windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет" },
    { "windows_1252_undefined_byte", "windows-1252",
        "a\x81"
        "b",
        "a" FFFD "b" },
    { "koi8_r", "KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", "Привет" },
    { "iso_2022_jp", "ISO-2022-JP", "\x1B$BF|K\\8l\x1B(B!", "日本語!" },
    { "iso_2022_jp_cut_off", "iso-2022-jp", "\x1B$BF|K", "日" FFFD },
    { "shift_jis", "Shift_JIS", "\x93\xFA\x96\x7B", "日本" },
    { "shift_jis_invalid_pair", "shift_jis",
        "\x82\x20"
        "a",
        FFFD " a" },
    { "euc_jp", "EUC-JP", "\xC6\xFC\xCB\xDC", "日本" },
    { "euc_jp_invalid_pair", "euc-jp",
        "\xA1\x20"
        "a",
        FFFD " a" },
    { "euc_kr", "EUC-KR", "\xC7\xD1\xB1\xB9", "한국" },
    { "euc_kr_invalid", "euc-kr",
        "\xFF\xFF"
        "a",
        FFFD FFFD "a" },
    // A pair iconv takes whole before it fails: the letter after it stays, and the end of the text
    // is the end.
    { "euc_kr_refused_pair_keeps_the_next_letter", "euc-kr",
        "ab\xA2\xE8"
        "z",
        "ab" FFFD FFFD "z" },
    { "euc_kr_refused_pair_at_the_end", "euc-kr", "ab\xA2\xE8", "ab" FFFD FFFD },
    { "us_ascii", "us-ascii", "plain", "plain" },
    { "us_ascii_with_an_8bit_byte", "US-ASCII", "caf\xE9", "café" },
    { "utf7_is_no_ascii_charset", "UTF-7", "a+-b", "a+b" },
    { "unknown_charset_valid_utf8", "x-unknown", "café", "café" },
    { "unknown_charset_big5", "x-unknown", "\xB7\x7C", "會" },
    { "no_charset_big5_with_invalid_byte", "", "\xB7\x7C\xFF", "會" FFFD },
    { "charset_of_ten_thousand_bytes", std::string(10000, 'A'), "\xB7\x7C", "會" },
    { "iconv_options_are_no_charset", "UTF-8//IGNORE", "\xB7\x7C", "會" },
    { "nul_kept", "big5", std::string("a\0b", 3), std::string("a\0b", 3) },
    // UCS-4 names values past U+10FFFF, which iconv writes in forms that are no UTF-8.
    { "ucs4_past_unicode", "UCS-4", std::string("\0\0\0a\0\x11\0\0\x7F\0\0\0\0\0\0b", 16),
        "a" FFFD FFFD FFFD FFFD FFFD FFFD FFFD FFFD FFFD FFFD "b" },
};

class CharsetConversionTable : public testing::TestWithParam<ConversionRow>
{
};

// Besides matching the expected text, every result must also pass IsValidUtf8.
TEST_P(CharsetConversionTable, ConvertsToUtf8WithOneReplacementPerBadByte)
{
    const ConversionRow &row = GetParam();
    EXPECT_EQ(os::CharsetToUtf8(row.charset, row.bytes), row.utf8);
    EXPECT_TRUE(os::IsValidUtf8(os::CharsetToUtf8(row.charset, row.bytes)));
}

INSTANTIATE_TEST_SUITE_P(Rows, CharsetConversionTable, testing::ValuesIn(kConversions), CaseName());

// Known reports whether the decoder's label names a charset it can convert, and x-unknown does
// not.
TEST(CharsetDecoder, OneDecoderConvertsEachTextFromTheInitialState)
{
    os::TCharsetDecoder decoder("ISO-2022-JP");
    EXPECT_TRUE(decoder.Known());
    // The first text ends in two-byte mode; the second must not start there.
    EXPECT_EQ(decoder.ToUtf8("\x1B$BF|"), "日");
    EXPECT_EQ(decoder.ToUtf8("F|"), "F|");
    EXPECT_FALSE(os::TCharsetDecoder("x-unknown").Known());
}

// For each lead byte from 0x80 to 0xFF, one string pairs it with each of the 256 trail bytes.
// Whether the pairs are defined or not, the output must be valid UTF-8; the empty label covers the
// conversion used when no charset is named.
TEST(CharsetDecoder, EveryByteValueAfterEveryLeadGivesValidUtf8)
{
    for (const char *charset : { "big5", "gb18030", "shift_jis", "euc-kr", "euc-jp", "iso-2022-jp", "utf-8", "" }) {
        os::TCharsetDecoder decoder(charset);
        for (int lead = 0x80; lead < 0x100; ++lead) {
            std::string bytes;
            for (int trail = 0; trail < 0x100; ++trail) {
                bytes += static_cast<char>(lead);
                bytes += static_cast<char>(trail);
            }
            ASSERT_TRUE(os::IsValidUtf8(decoder.ToUtf8(bytes))) << charset << " lead " << lead;
        }
    }
}

// Under the code page these tests start with, Big5ToCodePage returns the bytes unchanged. Once the
// system code page is 65001 it converts them to UTF-8. The last line sets 950 again so that later
// tests run under that code page.
TEST(CharsetDecoder, Big5CaptionsFollowTheCodePage)
{
    EXPECT_EQ(os::Big5ToCodePage("\xB3\x73\xBD\x75"), "\xB3\x73\xBD\x75");
    os::SetSystemCodePage(65001);
    EXPECT_EQ(os::Big5ToCodePage("\xB3\x73\xBD\x75"), "連線");
    os::SetSystemCodePage(950);
}

} // namespace
