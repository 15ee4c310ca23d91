#include "coders/IdCoderHeader.h"

#include "common/IdException.h"
#include "os/CodePage.h"
#include "support/NamedCases.h"
#include "support/StepwiseHeaderDecoder.h"

#include <gtest/gtest.h>
#include <random>

namespace
{

// Fixes code page 950 for the test and restores the one before. The decoder must not depend on the
// code page; the table below runs under Big5 and under a single-byte code page.
class CodePages : public testing::Test
{
protected:
    CodePages() { os::SetSystemCodePage(950); }
    ~CodePages() override { os::SetSystemCodePage(saved_); }
    int saved_ = os::SystemCodePage();
};

struct DecodeCase {
    const char *name;
    std::string value;
    std::string expected;
};

const DecodeCase kDecodeCases[] = {
    { "q_with_hex_byte", "=?ISO-8859-1?Q?Caf=E9?=", "Caf\xE9" },
    { "q_lower_case_and_underscore", "=?iso-8859-1?q?a_b?=", "a b" },
    { "blank_between_words_stays", "=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=", "a b" },
    { "b_three_bytes", "=?ISO-8859-1?B?QUJD?=", "ABC" },
    { "b_padding_gives_nul_bytes_removed", "=?ISO-8859-1?B?QQ==?=", "A" },
    { "b_closing_marker_counts_in_groups", "=?ISO-8859-1?B?QUJDRA?=", "ABCD" },
    { "any_other_encoding_is_b", "=?ISO-8859-1?X?QUJD?=", "ABC" },
    { "windows_word", "=?windows-1252?Q?x?=", "x" },
    { "windows_then_iso", "=?WINDOWS-1252?Q?a?= =?ISO-8859-1?Q?b?=", "a b" },
    { "big5_left_alone", "=?big5?B?pKSk5Q==?=", "=?big5?B?pKSk5Q==?=" },
    { "utf8_left_alone", "=?UTF-8?Q?caf=C3=A9?=", "=?UTF-8?Q?caf=C3=A9?=" },
    { "text_around_kept", "x=?ISO-8859-1?Q?y?=z", "xyz" },
    { "no_closing_marker", "Re: =?ISO-8859-1?Q?abc", "Re: =?ISO-8859-1?Q?abc" },
    { "iso_first_steals_the_windows_end", "=?WINDOWS-1252?Q?abc =?ISO-8859-1?Q?d?=", "=?WINDOWS-1252?Q?abc d" },
    { "equals_near_end_literal", "=?ISO-8859-1?Q?a=4?=", "a=4" },
    { "hex_for_equals_and_question", "=?ISO-8859-1?Q?=3D=3f?=", "=?" },
    { "empty_q_text", "=?ISO-8859-1?Q?\?=", "" },
    { "iso_2022_jp_to_shift_jis", "=?ISO-2022-JP?B?GyRCJCIbKEI=?=", "\x82\xA0" },
    { "nul_removed_without_words", std::string("a\0b", 3), "ab" },
    { "no_words", "plain subject", "plain subject" },
    { "empty", "", "" },
    { "charset_missing_question_mark", "=?ISO", "=?ISO" },
    { "only_one_question_after_charset", "=?ISO-8859-1?Q", "=?ISO-8859-1?Q" },
    { "encoding_empty_is_b", "=?ISO-8859-1?\?QUJD?=", "ABC" },
    { "question_mark_in_q_text_copied", "=?ISO-8859-1?Q?a?b?=", "a?b" },
    // A word that decoding produces is decoded in turn.
    { "windows_word_inside_decoded_text", "=?ISO-8859-1?Q?x=3D=3FWINDOWS-1252=3FQ=3Fy=3F=3D?=", "xy" },
    { "iso_word_at_start_of_decoded_text_not_redecoded",
        "=?ISO-8859-1?Q?=3D=3FISO-8859-1=3FQ=3Fy=3F=3D?=", "=?ISO-8859-1?Q?y?=" },
    { "iso_word_later_in_decoded_text_redecoded", "=?ISO-8859-1?Q?x=3D=3FISO-8859-1=3FQ=3Fy=3F=3D?=", "xy" },
    { "malformed_windows_left", "=?ISO-8859-1?Q?a?= =?WINDOWS-1252?Q?b", "a =?WINDOWS-1252?Q?b" },
    // Searches do not stop at the zero bytes that padding leaves, nor skip a word right after a
    // decoded byte that would lead a Big5 character.
    { "word_after_padded_word_decoded", "=?ISO-8859-1?B?QQ==?= =?ISO-8859-1?Q?b?=", "A b" },
    { "word_right_after_high_byte_decoded", "=?ISO-8859-1?Q?Caf=E9?==?ISO-8859-1?Q?x?=", "Caf\xE9x" },
};

class DecodeTable : public testing::TestWithParam<DecodeCase>
{
protected:
    ~DecodeTable() override { os::SetSystemCodePage(saved_); }
    int saved_ = os::SystemCodePage();
};

TEST_P(DecodeTable, DecodesLikeTheStepwiseRules)
{
    const DecodeCase &c = GetParam();
    for (int codePage : { 950, 1252 }) {
        os::SetSystemCodePage(codePage);
        EXPECT_EQ(DecodeHeaderValue(c.value), c.expected) << codePage;
        EXPECT_EQ(DecodeHeaderValueStepwise(c.value), c.expected) << codePage;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodeTable, testing::ValuesIn(kDecodeCases), CaseName());

TEST_F(CodePages, BadHexInQTextRaisesTheConversionError)
{
    for (auto decode : { &DecodeHeaderValue, &DecodeHeaderValueStepwise }) {
        try {
            decode("Re: =?ISO-8859-1?Q?=ZZ?=");
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError &e) {
            EXPECT_STREQ(e.what(), "'$ZZ' is not a valid integer value");
        }
    }
}

TEST_F(CodePages, Iso2022JpConversion)
{
    // 0x24 0x22 is HIRAGANA LETTER A, 0x82 0xA0 in Shift_JIS; 0x30 0x21 is the first kanji row.
    EXPECT_EQ(Iso2022JpToShiftJis("\x1B$B$\"\x1B(Bz"), "\x82\xA0z");
    EXPECT_EQ(Iso2022JpToShiftJis("\x1B$B0!"), "\x88\x9F");
    EXPECT_EQ(Iso2022JpToShiftJis("\x1B$Bp!"), "\xE8\x9F"); // row 0x70: second lead-byte range
    EXPECT_EQ(Iso2022JpToShiftJis("\x1B$B#a"), "\x82\x81"); // odd row, trail 0x60 or above
    EXPECT_EQ(Iso2022JpToShiftJis("\x1B$B$"), ""); // a lead byte without partner
    EXPECT_EQ(Iso2022JpToShiftJis("ab\x1B$"), "ab$"); // an escape with one byte after it goes alone
    EXPECT_EQ(Iso2022JpToShiftJis("\x1B(Jab"), "ab"); // other escapes change nothing
    EXPECT_EQ(Iso2022JpToShiftJis(""), "");
}

// Values made of word pieces in random order, so that words overlap, nest, break off and follow each
// other closely: the fast decoder must give what the rules give step by step.
TEST_F(CodePages, AgreesWithTheStepwiseRulesOnRandomValues)
{
    const std::string pieces[] = { "=?ISO-8859-1?Q?", "=?windows-1252?q?", "=?ISO-2022-JP?B?", "=?iso?", "=?WINDOWS",
        "?=", "?", "=", "=3D", "=3F", "_", " ", "a", "QQ==", "GyRCJCIbKEI=", "=E9", "\xA4", "\x1B$B", "=?", "?B?",
        "=?big5?B?", "ISO", std::string(1, '\0') };
    std::mt19937 random(20261215);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 24);
    for (int round = 0; round < 20000; ++round) {
        std::string value;
        for (int n = length(random); n > 0; --n)
            value += pieces[pick(random)];
        std::string fast;
        std::string slow;
        try {
            slow = "ok:" + DecodeHeaderValueStepwise(value);
        } catch (const EConvertError &e) {
            slow = "error:" + e.Message();
        }
        try {
            fast = "ok:" + DecodeHeaderValue(value);
        } catch (const EConvertError &e) {
            fast = "error:" + e.Message();
        }
        ASSERT_EQ(fast, slow) << testing::PrintToString(value);
    }
}

} // namespace
