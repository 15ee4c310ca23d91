/*
 * Tests how TIdRFCReply keeps its text code and numeric code in step, and how ParseReply splits
 * reply lines into a code and text. A text code of digits sets the number, any other text code
 * sets it to zero, and an empty one leaves it alone. Only a number of 1 or more rewrites the text
 * code. Assign and Clear handle the code, the number and Text together. The parameterized rows run
 * lists of lines through ParseReply on a reply that already holds text.
 */
#include "support/NamedCases.h"
#include "transport/IdRFCReply.h"

#include <gtest/gtest.h>

namespace
{

TEST(RFCReply, TextCodeSetsTheNumberOrZero)
{
    TIdRFCReply reply;
    reply.SetTextCode("250");
    EXPECT_EQ(reply.NumericCode(), 250);
    reply.SetTextCode("+OK");
    EXPECT_EQ(reply.NumericCode(), 0);
    EXPECT_EQ(reply.TextCode(), "+OK");
    reply.SetNumericCode(7);
    // The empty code is ignored, so the 7 set just before survives.
    reply.SetTextCode("");
    EXPECT_EQ(reply.NumericCode(), 7) << "an empty code leaves the number";
}

TEST(RFCReply, PositiveNumericCodeSetsTheText)
{
    TIdRFCReply reply;
    reply.SetTextCode("+OK");
    // Zero and negative numbers are stored but leave the text code as it was; only 1 and above
    // replace it.
    reply.SetNumericCode(0);
    EXPECT_EQ(reply.TextCode(), "+OK");
    reply.SetNumericCode(-5);
    EXPECT_EQ(reply.TextCode(), "+OK");
    EXPECT_EQ(reply.NumericCode(), -5);
    reply.SetNumericCode(1);
    EXPECT_EQ(reply.TextCode(), "1");
}

TEST(RFCReply, AssignClearsThenCopiesAllThree)
{
    TIdRFCReply source;
    source.SetTextCode("550");
    source.Text.Add("denied");
    TIdRFCReply target;
    target.Text.Add("old");
    target.Assign(source);
    EXPECT_EQ(target.NumericCode(), 550);
    EXPECT_EQ(target.TextCode(), "550");
    EXPECT_EQ(target.Text, TStringList({ "denied" }));
    target.Clear();
    EXPECT_EQ(target.NumericCode(), 0);
    EXPECT_EQ(target.TextCode(), "");
    EXPECT_TRUE(target.Text.Empty());
}

struct ParseRow {
    const char *name;
    TStringList lines;
    const char *textCode;
    std::int32_t numericCode;
    TStringList text;
};

class ParseReply : public testing::TestWithParam<ParseRow>
{
};

TEST_P(ParseReply, SplitsCodeAndText)
{
    const ParseRow &row = GetParam();
    TIdRFCReply reply;
    // The pre-filled line shows that ParseReply replaces Text rather than appending to it.
    reply.Text.Add("left over");
    reply.ParseReply(row.lines);
    EXPECT_EQ(reply.TextCode(), row.textCode);
    EXPECT_EQ(reply.NumericCode(), row.numericCode);
    EXPECT_EQ(reply.Text, row.text);
}

// The blank after -ERR stays in the text while the blank after +OK is dropped. A continuation '-'
// and the space before the final line are both removed. A line holding only a code gives one empty
// text line, and no lines leave everything empty.
const ParseRow kParseRows[] = {
    { "OkWithText", { "+OK 2 320" }, "+OK", 0, { "2 320" } },
    { "BareOk", { "+OK" }, "+OK", 0, { "" } },
    { "ErrKeepsLeadingBlank", { "-ERR no such message" }, "-ERR", 0, { " no such message" } },
    { "MultiLine", { "250-first", "250 last" }, "250", 250, { "first", "last" } },
    { "ShortLine", { "25" }, "25", 25, { "" } },
    { "ContinuedOk", { "+OK-x", "+OK y" }, "+OK", 0, { "x", "y" } },
    { "NoLines", {}, "", 0, {} },
};

INSTANTIATE_TEST_SUITE_P(Cases, ParseReply, testing::ValuesIn(kParseRows), CaseName());

} // namespace
