// The Q, B and percent codecs of header texts under both policies: the strict one as the design
// reads (its quirks included), the lenient one as widespread mail is written.
#include "coders/WordCodecs.h"

#include "common/IdException.h"
#include "support/NamedCases.h"

#include <gtest/gtest.h>

namespace
{

using namespace std::string_literals;

struct WordRow {
    const char *name;
    char encoding;
    std::string text;
    std::string strict;
    std::string lenient;
};

const WordRow kWordRows[] = {
    { "QEmpty", 'Q', "", "", "" },
    { "QUnderscoreIsABlank", 'q', "a_b", "a b", "a b" },
    { "QEscapesInEitherCase", 'Q', "=41=4a=4A", "AJJ", "AJJ" },
    { "QEscapedUnderscoreStays", 'Q', "a=5Fb", "a_b", "a_b" },
    { "QEqualsSignAtTheEndStays", 'Q', "x=", "x=", "x=" },
    { "QEqualsSignWithOneCharacterStays", 'Q', "x=4", "x=4", "x=4" },
    { "QNulByte", 'Q', "=00", "\0"s, "\0"s },
    { "BWholeGroup", 'B', "QUJD", "ABC", "ABC" },
    // Strict: "QUJ" and the closing "?=" make one group, the "?" worth 0 and the "=" left over
    // dropped. Lenient: three characters are two bytes.
    { "BShortGroup", 'b', "QUJ", "AB@", "AB" },
    { "BEmpty", 'B', "", "", "" },
    // Outside the alphabet: worth 0 when strict, skipped when lenient.
    { "BOutsideTheAlphabet", 'B', "*!", "\0\0\0"s, "" },
    { "BPaddingEndsTheTextWhenLenient", 'B', "QQ==QUJD", "A\0\0ABC"s, "A" },
};

class WordTable : public testing::TestWithParam<WordRow>
{
};

TEST_P(WordTable, DecodesUnderEachPolicy)
{
    const WordRow &row = GetParam();
    EXPECT_EQ(DecodeWordText(row.encoding, row.text, TCodecPolicy::Strict), row.strict);
    EXPECT_EQ(DecodeWordText(row.encoding, row.text, TCodecPolicy::Lenient), row.lenient);
}

INSTANTIATE_TEST_SUITE_P(Cases, WordTable, testing::ValuesIn(kWordRows), CaseName());

TEST(QText, StrictRaisesForAnEqualsSignBeforeTwoNonHexCharactersLenientKeepsIt)
{
    for (const char *text : { "=ZZ", "=+1x", "= 1x" }) {
        try {
            DecodeQText(text, TCodecPolicy::Strict);
            ADD_FAILURE() << "no exception for " << text;
        } catch (const EConvertError &e) {
            EXPECT_EQ(std::string(e.what()), "'$" + std::string(text).substr(1, 2) + "' is not a valid integer value");
        }
    }
    EXPECT_EQ(DecodeQText("?ie=UTF8", TCodecPolicy::Lenient), "?ie=UTF8");
}

TEST(PercentDecoding, DecodesPairsOfHexDigitsAndKeepsAnyOtherPercentSign)
{
    std::string out = "x";
    AppendPercentDecoded("%E5%a0%B1 100% %4", out);
    EXPECT_EQ(out, "x\xE5\xA0\xB1 100% %4");
}

} // namespace
