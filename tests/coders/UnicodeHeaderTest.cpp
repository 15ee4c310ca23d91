// Header values and parameters read as Unicode: encoded words of every charset, raw 8-bit bytes and
// RFC 2231 parameters, each giving UTF-8 and never raising.
#include "coders/UnicodeHeader.h"

#include "coders/ParameterValue.h"
#include "support/NamedCases.h"

#include <chrono>
#include <gtest/gtest.h>

namespace
{

// The UTF-8 bytes of U+FFFD, the Unicode replacement character, put in an expected text wherever
// the input holds bytes the charset cannot read.
#define FFFD "\xEF\xBF\xBD"

// A header value and the UTF-8 text it must read as, with no charset declared for the message.
struct HeaderRow {
    const char *name;
    std::string value;
    std::string utf8;
};

// Malformed encoded words come back exactly as written. Raw bytes that are not valid UTF-8 are
// read as Big5. Blanks are dropped only when they stand between two encoded words.
const HeaderRow kHeaders[] = {
    { "plain", "Hello", "Hello" },
    { "utf8_base64", "=?UTF-8?B?SGkg8J+RiyDkvaDlpb0=?=", "Hi 👋 你好" },
    { "utf8_q_with_underscores", "=?utf-8?Q?caf=C3=A9_au_lait?=", "café au lait" },
    { "big5_base64", "=?big5?B?s6+kaqTl?=", "陳大文" },
    { "gb2312_base64", "=?GB2312?B?vPLM5dbQzsQ=?=", "简体中文" },
    { "iso_2022_jp", "=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=", "日本語" },
    { "koi8_r_q", "=?koi8-r?Q?=F0=D2=C9=D7=C5=D4?=", "Привет" },
    { "language_after_the_charset", "=?utf-8*zh?B?5aCx?=", "報" },
    { "blanks_between_words_dropped", "=?utf-8?q?a?=  \t =?utf-8?q?b?=", "ab" },
    { "blanks_next_to_text_kept", "x =?utf-8?q?a?= y", "x a y" },
    { "character_split_between_words", "=?utf-8?B?5aA=?= =?utf-8?B?sQ==?=", "報" },
    { "different_charsets_converted_apart", "=?big5?B?s68=?==?utf-8?B?5aCx?=", "陳報" },
    { "missing_padding", "=?utf-8?B?5aCx5ZGK?=", "報告" },
    { "bad_q_escape_stays", "=?utf-8?Q?100=ZZ?=", "100=ZZ" },
    { "unterminated_word_stays", "=?utf-8?Q?abc", "=?utf-8?Q?abc" },
    { "unknown_encoding_stays", "=?utf-8?X?abc?=", "=?utf-8?X?abc?=" },
    { "blank_inside_a_word_makes_no_word", "=?utf-8?Q?a b?=", "=?utf-8?Q?a b?=" },
    { "raw_utf8_kept", "M\xC3\xBCller", "Müller" },
    { "raw_big5_read_as_big5", "\xB7\x7C\xC4\xB3", "會議" },
    { "raw_invalid_big5", "M\xFCller", "M" FFFD "ller" },
    { "unknown_charset_big5_bytes", "=?x-foo?Q?=B7|?=", "會" },
    { "invalid_utf8_in_a_utf8_word", "=?utf-8?Q?a=E4=B8b?=", "a" FFFD FFFD "b" },
    { "nul_removed", "=?utf-8?Q?a=00b?=", "ab" },
    { "charset_of_ten_thousand_bytes_is_no_word",
        "=?" + std::string(10000, 'A') + "?Q?x?=", "=?" + std::string(10000, 'A') + "?Q?x?=" },
};

class UnicodeHeaderTable : public testing::TestWithParam<HeaderRow>
{
};

// The one-argument form declares no charset, so raw bytes that are not UTF-8 fall to Big5.
TEST_P(UnicodeHeaderTable, DecodesToUtf8) { EXPECT_EQ(DecodeHeaderToUtf8(GetParam().value), GetParam().utf8); }

INSTANTIATE_TEST_SUITE_P(Rows, UnicodeHeaderTable, testing::ValuesIn(kHeaders), CaseName());

// Raw 8-bit bytes in the charset the message declares; valid UTF-8 and encoded words keep theirs.
struct RawRow {
    const char *name;
    std::string value;
    std::string charset;
    std::string utf8;
};

// The declared charset applies only to raw bytes that are not valid UTF-8. When it is missing or
// cannot read them, as with X-NONE, us-ascii or UTF-8 itself, Big5 is used. An encoded word keeps
// the charset it names.
const RawRow kRaw[] = {
    { "raw_gb2312_in_a_gb2312_message", "\xBB\xE1\xD2\xE9\xBC\xCD\xD2\xAA", "GB2312", "会议纪要" },
    { "same_bytes_without_a_charset_read_as_big5", "\xBB\xE1\xD2\xE9", "", "頗祜" },
    { "unknown_declared_charset_falls_back_to_big5", "\xB7\x7C\xC4\xB3", "X-NONE", "會議" },
    { "valid_utf8_stays_utf8", "M\xC3\xBCller", "ISO-8859-1", "Müller" },
    { "ascii_declared_reads_big5", "\xB7\x7C", "us-ascii", "會" },
    { "utf8_declared_reads_big5", "\xB7\x7C", "UTF-8", "會" },
    { "latin1_declared", "M\xFCller", "ISO-8859-1", "Müller" },
    { "encoded_word_keeps_its_charset", "=?big5?B?s6+kaqTl?= \xBB\xE1", "GB2312", "陳大文 会" },
};

class RawHeaderTable : public testing::TestWithParam<RawRow>
{
};

TEST_P(RawHeaderTable, ReadsRawBytesInTheDeclaredCharset)
{
    EXPECT_EQ(DecodeHeaderToUtf8(GetParam().value, GetParam().charset), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Rows, RawHeaderTable, testing::ValuesIn(kRaw), CaseName());

TEST(UnicodeHeader, ManyOpenWordsWithoutAnEndStayLinear)
{
    std::string value;
    // 100000 copies of an eight-byte word opening that never closes; only the single "?=" appended
    // after the loop ends anything.
    for (int i = 0; i < 100000; ++i)
        value += "=?a?q?xx";
    value += "?=";
    // Decoding is linear; a quadratic search would take minutes here. The result is defined: the
    // first word runs to the only end and holds every other one.
    const std::string decoded = DecodeHeaderToUtf8(value);
    // The first word has charset "a" and encoding q, and its text runs from after the six-byte
    // "=?a?q?" to the final two-byte "?=". Q decoding keeps that text byte for byte, since no "="
    // in it is followed by two hex digits, and all of it is ASCII, so the result is exactly eight
    // bytes shorter than the value.
    EXPECT_EQ(decoded.size(), value.size() - 8);
}

// The expected value, or std::nullopt where the header has no parameter of that name.
struct ParameterRow {
    const char *name;
    std::string header;
    std::string parameter;
    std::optional<std::string> utf8;
};

// RFC 2231 forms win over a plain parameter of the same name. Sections join in number order and
// stop at the first missing number. Percent escapes are joined before the charset converts, so one
// character may span two sections. Decoded bytes, including a path, NUL or control bytes, are
// handed back untouched.
const ParameterRow kParameters[] = {
    { "plain_quoted", "attachment; filename=\"a b.txt\"", "filename", "a b.txt" },
    { "plain_token", "attachment; filename=a.txt; size=3", "filename", "a.txt" },
    { "name_in_any_case", "text/plain; NAME=x.txt", "name", "x.txt" },
    { "absent", "attachment; size=3", "filename", std::nullopt },
    { "other_parameter_with_the_name_as_prefix", "attachment; filenamex=a", "filename", std::nullopt },
    { "quoted_escapes", "attachment; filename=\"a\\\"b\"", "filename", "a\"b" },
    { "semicolon_inside_quotes", "attachment; filename=\"a;b\"; x=1", "filename", "a;b" },
    { "encoded_word_in_quotes", "image/png; name=\"=?big5?B?s/inaSAyMDI2LnBkZg==?=\"", "name", "報告 2026.pdf" },
    { "raw_big5", "attachment; filename=\"\xB3\xF8.txt\"", "filename", "報.txt" },
    { "rfc2231_utf8", "attachment; filename*=UTF-8''%E5%A0%B1%E5%91%8A.pdf", "filename", "報告.pdf" },
    { "rfc2231_language", "attachment; filename*=utf-8'zh-TW'%E5%A0%B1", "filename", "報" },
    { "rfc2231_big5", "attachment; filename*=big5''%B3%F8%A7i", "filename", "報告" },
    { "rfc2231_without_charset", "attachment; filename*=a%20b", "filename", "a b" },
    { "rfc2231_beats_plain", "attachment; filename=\"old.txt\"; filename*=utf-8''new.txt", "filename", "new.txt" },
    { "continuations_mixed", "attachment; filename*0*=utf-8''%E5%A0%B1; filename*1=\" 1.pdf\"", "filename",
        "報 1.pdf" },
    { "continuations_out_of_order", "attachment; filename*1=b; filename*0=a; filename*2=c", "filename", "abc" },
    { "continuations_stop_at_a_gap", "attachment; filename*0=a; filename*2=c", "filename", "a" },
    { "continuation_split_inside_a_character", "attachment; filename*0*=utf-8''%E5%A0; filename*1*=%B1", "filename",
        "報" },
    { "path_stays_in_the_value", "attachment; filename*=utf-8''..%2Fx", "filename", "../x" },
    { "nul_and_controls_kept_for_the_caller", "attachment; filename*=utf-8''a%00%1B", "filename",
        std::string("a\0\x1B", 3) },
    { "bad_percent_stays", "attachment; filename*=utf-8''100%ZZ", "filename", "100%ZZ" },
    { "unknown_charset_guessed", "attachment; filename*=x-foo''%B7%7C", "filename", "會" },
    { "charset_of_ten_thousand_bytes", "attachment; filename*=" + std::string(10000, 'A') + "''%B7%7C", "filename",
        "會" },
    { "huge_section_number_ignored", "attachment; filename*99999999999=x; filename=y", "filename", "y" },
    { "unterminated_quote", "attachment; filename=\"abc", "filename", "abc" },
};

class ParameterTable : public testing::TestWithParam<ParameterRow>
{
};

TEST_P(ParameterTable, ReadsTheParameterInUtf8)
{
    // Comparing std::optional values keeps an absent parameter apart from one whose value is
    // merely empty.
    EXPECT_EQ(ParameterValueUtf8(GetParam().header, GetParam().parameter), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Rows, ParameterTable, testing::ValuesIn(kParameters), CaseName());

} // namespace
