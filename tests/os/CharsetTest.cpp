// The code page conversion the backends show texts through.
#include "os/Charset.h"

#include "support/NamedCases.h"

#include <gtest/gtest.h>

namespace
{

// One row per decoding case: name labels the generated test through CaseName(), bytes is the code
// page input and utf8 the exact text expected back.
struct DecodeRow {
    const char *name;
    std::string bytes;
    std::string utf8;
};

// Each case whose bytes make no character expects the three bytes EF BF BD in its place. A bad
// lead byte swallows the next byte only when that byte is also above ASCII: "\xFC\xA1" gives one
// replacement, while "\xFA\x40" and "\xA4\x20" keep '@' and the space. Embedded NULs pass through
// unchanged.
const DecodeRow kDecodes[] = {
    { "ascii", "Label1", "Label1" },
    { "big5", "\xB3\x73\xBD\x75\xA6\xA8\xA5\x5C", "連線成功" },
    { "trail_byte_in_ascii_range", "\xA5\x5C", "功" },
    { "lone_lead_byte_at_end", "ab\xA4", "ab\xEF\xBF\xBD" },
    { "lead_byte_before_control", "\xA4\n", "\xEF\xBF\xBD\n" },
    { "invalid_pair_is_one_replacement", "\xA4\x20x", "\xEF\xBF\xBD x" },
    { "undefined_byte", "\xFFz", "\xEF\xBF\xBDz" },
    // A lead byte without a character: the letter after it is a letter of its own.
    { "invalid_lead_keeps_the_next_letter", "M\xFCller", "M\xEF\xBF\xBDller" },
    { "invalid_lead_before_trail_in_ascii_range", "\xFA\x40x", "\xEF\xBF\xBD@x" },
    // Two bytes above ASCII that make no character are one broken character.
    { "invalid_pair_above_ascii_is_one_replacement", "\xFC\xA1\x41",
        "\xEF\xBF\xBD"
        "A" },
    { "empty", "", "" },
    { "nul_kept", std::string("a\0b", 3), std::string("a\0b", 3) },
};

class CodePageToUtf8Table : public testing::TestWithParam<DecodeRow>
{
};

TEST_P(CodePageToUtf8Table, ShowsTextAndNeverFails)
{
    // Every row must decode to exactly its expected text; there is no failure result to check.
    EXPECT_EQ(os::CodePageToUtf8(GetParam().bytes), GetParam().utf8);
}
INSTANTIATE_TEST_SUITE_P(Cases, CodePageToUtf8Table, testing::ValuesIn(kDecodes), CaseName());

// 1000 groups of 3 bytes make 3000 bytes. Because each group is 3 bytes long, lead bytes fall on
// both even and odd offsets (0, 3, 6, ...), so some pair always straddles any chunk edge.
TEST(CodePageConversion, LongTextCrossesTheBufferBoundary)
{
    std::string bytes;
    std::string utf8;
    for (int i = 0; i < 1000; ++i) {
        bytes += "\xA4\xA4x";
        utf8 += "中x";
    }
    EXPECT_EQ(os::CodePageToUtf8(bytes), utf8);
    // The same text encoded back must reproduce the original bytes, so the conversion round-trips
    // in both directions.
    EXPECT_EQ(os::Utf8ToCodePage(utf8), bytes);
}

struct EncodeRow {
    const char *name;
    std::string utf8;
    std::string bytes;
};

// A character with no code page form becomes a single '?'. So does a UTF-8 lead byte cut short by
// ASCII, or a stray continuation byte; the ASCII after it is kept.
const EncodeRow kEncodes[] = {
    { "big5", "連線成功", "\xB3\x73\xBD\x75\xA6\xA8\xA5\x5C" },
    { "unmappable_character", "a😀b", "a?b" },
    { "malformed_lead_keeps_following_ascii", "\xE4z", "?z" },
    { "stray_continuation_byte", "\x80x", "?x" },
};

class Utf8ToCodePageTable : public testing::TestWithParam<EncodeRow>
{
};

TEST_P(Utf8ToCodePageTable, NeverFails) { EXPECT_EQ(os::Utf8ToCodePage(GetParam().utf8), GetParam().bytes); }
INSTANTIATE_TEST_SUITE_P(Cases, Utf8ToCodePageTable, testing::ValuesIn(kEncodes), CaseName());

} // namespace
