// Quoted-printable: each body line arrives with CR LF appended, one line per call, into one stream.
#include "DecoderTestSupport.h"
#include "coders/IdCoderQuotedPrintable.h"
#include "support/NamedCases.h"

#include <gtest/gtest.h>

namespace
{

using namespace std::string_literals;

struct QPCase {
    const char *name;
    std::string text;
    std::string bytes;
};

const QPCase kQPCases[] = {
    { "escaped_8bit", "Caf=E9\r\n", "Caf\xE9\r\n" },
    { "soft_break", "soft=\r\n", "soft" },
    { "upper_hex", "a=3Db\r\n", "a=b\r\n" },
    { "lower_hex", "a=3db\r\n", "a=b\r\n" },
    { "trailing_spaces_dropped", "trailing  \r\n", "trailing\r\n" },
    { "trailing_tab_dropped", "tab\t\r\n", "tab\r\n" },
    { "inner_blanks_kept", "in  side\tx\r\n", "in  side\tx\r\n" },
    { "only_blanks", " \t \r\n", "\r\n" },
    // Line breaks inside the trailing run stay, in their order; the blanks between them go.
    { "mixed_trailing_run", "a \t \n \r", "a\n\r" },
    { "encoded_space_at_end", "a=20\r\n", "a \r\n" },
    { "encoded_space_inside", "=20=20\r\n", "  \r\n" },
    { "encoded_space_then_two_breaks", "=20\r\n\r\n", " \r\n\r\n" },
    { "not_hex_after_equals", "x=G1\r\n", "xG1\r\n" },
    { "equals_after_equals", "x==41\r\n", "xA\r\n" },
    { "single_digit_before_break", "x=A\r\n", "x\x0A\r\n" },
    { "escapes_in_a_row", "=41=42=43\r\n", "ABC\r\n" },
    { "equals_alone", "=\r\n", "" },
    { "eight_bit_passes", "\xA4\xA4 \xE5\r\n", "\xA4\xA4 \xE5\r\n" },
    { "nul_escape", "=00\r\n", "\0\r\n"s },
    { "empty", "", "" },
    // Called without a line end.
    { "bare_equals_at_end", "a=", "a" },
    { "bare_single_digit_at_end", "a=4", "a\x04" },
    { "bare_encoded_space_lf", "a=20\n", "a \r\n" },
    { "bare_encoded_space_cr", "a=20\r", "a \r\n" },
    // A soft break takes at most two CR or LF characters, whichever they are.
    { "soft_break_two_lfs", "a=\n\nb", "ab" },
    { "soft_break_takes_two_only", "a=\r\r\nb", "a\nb" },
    { "soft_break_lf", "a=\nb", "ab" },
    { "soft_break_before_blank_run", "a= \r\n", "a" },
};

class QuotedPrintableTable : public testing::TestWithParam<QPCase>
{
};

TEST_P(QuotedPrintableTable, GivesExactBytesInOneWrite)
{
    const QPCase &c = GetParam();
    TIdDecoderQuotedPrintable decoder;
    ExpectDecodesInOneWrite(decoder, c.text, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuotedPrintableTable, testing::ValuesIn(kQPCases), CaseName());

// A body as the part decoder hands it over: each line with CR LF appended. Soft breaks join lines
// across calls, since all go into one stream.
TEST(QuotedPrintable, MessageLineByLine)
{
    const std::vector<std::string> lines = {
        "Subject line that is long and wraps here =\r\n",
        "and goes on.  \r\n",
        "Prix: 10 =E2=82=AC=\r\n",
        "\r\n",
        "=\r\n",
        "last=20\r\n",
    };
    TIdDecoderQuotedPrintable decoder;
    EXPECT_EQ(DecodePieces(decoder, lines),
        "Subject line that is long and wraps here and goes on.\r\nPrix: 10 \xE2\x82\xAC\r\nlast \r\n");
}

// Without blanks before inner line ends, the lines of a text decode like the whole text: nothing is
// carried from one call to the next except through the stream.
TEST(QuotedPrintable, LinesMatchTheWholeText)
{
    const std::string text = "a=3Db=\r\nc\r\n=\r\nd=E9\r\n=41=\r\n\r\nend=20\r\n";
    TIdDecoderQuotedPrintable decoder;
    const std::string whole = decoder.DecodeAsText(text);
    EXPECT_EQ(whole, "a=bc\r\nd\xE9\r\nA\r\nend \r\n");
    EXPECT_EQ(DecodePieces(decoder, SplitAfterLineFeeds(text)), whole);
}

TEST(QuotedPrintable, LongTextNeedsNoLineBreaks)
{
    // Longer than a line's worth of scratch space, so the output space comes from the heap.
    std::string text;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        text += "x=41 =\r\n";
        expected += "xA ";
    }
    text += "  \r\n";
    expected += "\r\n";
    TIdDecoderQuotedPrintable decoder;
    EXPECT_EQ(decoder.DecodeAsText(text), expected);
}

TEST(QuotedPrintable, DecodeTextWorksWithTheClass)
{
    EXPECT_EQ(TIdDecoder::DecodeText<TIdDecoderQuotedPrintable>("Caf=E9  \r\n"), "Caf\xE9\r\n");
}

} // namespace
