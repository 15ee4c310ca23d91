/*
 * Checks a list of header lines, with code page 950 set in every fixture so that lead bytes carry
 * the byte after them. A field name is the untrimmed text before the first colon and is matched
 * without letter case. FindHeaders must agree with FindHeader for each name, over the fixed rows
 * and over random lists. Values join continuation lines with single blanks. StoreHeader replaces
 * or appends a field and folds long values, and WrapHeaderLine and WrapLine show where breaks may
 * fall: never inside quotes or inside a double-byte character.
 */
#include "message/IdHeaderList.h"

#include "Environment.h"
#include "support/NamedCases.h"

#include <gtest/gtest.h>
#include <random>

namespace
{

// Adds the lines in the order given, without folding or parsing them.
TIdHeaderList Lines(std::initializer_list<std::string> lines)
{
    TIdHeaderList list;
    for (const auto &line : lines)
        list.Add(line);
    return list;
}

// Copies the lines out so that whole lists compare with one EXPECT_EQ.
std::vector<std::string> All(const TIdHeaderList &list) { return std::vector<std::string>(list.begin(), list.end()); }

// n words of nine letters joined by single spaces
std::string Words(int n, const std::string &word = "abcdefghi", const std::string &gap = " ")
{
    std::string s;
    // The gap goes only between words: Words(3) is 3 * 9 + 2 = 29 bytes, and Words(0) is empty.
    for (int i = 0; i < n; ++i)
        s += (i ? gap : "") + word;
    return s;
}

class HeaderList : public testing::Test
{
    ScopedCodePage codePage_ { 950 };
};

struct FindCase {
    const char *name;
    std::vector<std::string> lines;
    std::string wanted;
    int index;
};

// An index of -1 means no line has the name. "Subject : a" has the name "Subject " with its blank,
// so it is not found. "A:B: x" has the name A, so a wanted name that contains a colon can never
// match.
const FindCase kFindCases[] = {
    { "any_case", { "X: 1", "SUBJECT: a" }, "subject", 1 },
    { "first_of_two", { "A: 1", "a: 2" }, "A", 0 },
    { "longer_name_is_another", { "Subjects: a", "Subject: b" }, "Subject", 1 },
    { "no_colon_is_no_name", { "Subject", "Subject:" }, "Subject", 1 },
    { "blank_before_colon", { "Subject : a" }, "Subject", -1 },
    // The lead byte takes the colon after it, so the name runs on to the next colon.
    { "colon_inside_big5_character", { "\xA4:Subject: a" }, "\xA4:Subject", 0 },
    { "big5_name", { "\xA5\x44\xA6\xAE: x" }, "\xA5\x44\xA6\xAE", 0 },
    { "name_with_colon_never_matches", { "A:B: x" }, "A:B", -1 },
    // Lines without a colon have the empty name.
    { "empty_name_finds_a_line_without_colon", { "A: 1", "no colon" }, "", 1 },
};

class FindHeaderTable : public testing::TestWithParam<FindCase>
{
    ScopedCodePage codePage_ { 950 };
};

TEST_P(FindHeaderTable, FindsTheFirstLineWhoseNameIsTheNameInAnyCase)
{
    TIdHeaderList list;
    for (const auto &line : GetParam().lines)
        list.Add(line);
    EXPECT_EQ(list.FindHeader(GetParam().wanted), GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(Cases, FindHeaderTable, testing::ValuesIn(kFindCases), CaseName());

// Looking up many names in one pass must find exactly what one lookup per name finds: over the
// table's lists and over random lists of names, colons, blanks, Big5 lead bytes and NULs.
TEST_F(HeaderList, FindHeadersFindsWhatFindHeaderFinds)
{
    // a\0b is built with an explicit length of 3 so that its NUL is kept; the string_views made
    // below point into nameTexts, which is not changed after that.
    std::vector<std::string> nameTexts = { "Subject", "subject", "A", "a-b", "A:B", "", "\xA4:Subject", "\xA4",
        "\xA5\x44\xA6\xAE", std::string("a\0b", 3), "To" };
    for (const FindCase &c : kFindCases)
        nameTexts.push_back(c.wanted);
    const std::vector<std::string_view> names(nameTexts.begin(), nameTexts.end());
    auto check = [&](const TIdHeaderList &list, const std::string &what) {
        // -7 is neither -1 nor a line index, so any slot FindHeaders leaves unwritten shows up as
        // a mismatch.
        std::vector<int> indexes(names.size(), -7);
        list.FindHeaders(names, indexes);
        for (std::size_t k = 0; k < names.size(); ++k)
            EXPECT_EQ(indexes[k], list.FindHeader(names[k])) << what << ", name " << k;
    };
    for (const FindCase &c : kFindCases) {
        TIdHeaderList list;
        for (const auto &line : c.lines)
            list.Add(line);
        check(list, c.name);
    }
    const std::string pieces[]
        = { "Subject", "SUBJECT", "a", "A", "-b", ":", " ", "\t", "\xA4", "B", "To", std::string(1, '\0') };
    // A fixed seed makes every round repeat, so a failing round can be run again.
    std::mt19937 random(1215);
    for (int round = 0; round < 2000; ++round) {
        TIdHeaderList list;
        // Between zero and five lines of zero to five pieces each, so empty lists and empty lines
        // both occur.
        for (int line = std::uniform_int_distribution(0, 5)(random); line > 0; --line) {
            std::string text;
            for (int piece = std::uniform_int_distribution(0, 5)(random); piece > 0; --piece)
                text += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
            list.Add(text);
        }
        check(list, "round " + std::to_string(round));
        // Stops at the first failing round instead of reporting up to 2000 of them.
        if (HasFailure())
            break;
    }
}

TEST_F(HeaderList, NamesAreTheTextBeforeTheFirstColonUntrimmed)
{
    auto h = Lines({ "Subject : spaced", "SUBJECT: caps", "no colon here", "Time: 12:30" });
    // The blank before the colon stays part of the name.
    EXPECT_EQ(h.HeaderNameAt(0), "Subject ");
    EXPECT_EQ(h.HeaderNameAt(2), "");
    EXPECT_EQ(h.HeaderNameAt(3), "Time");
    EXPECT_EQ(h.HeaderNameAt(-1), "");
    EXPECT_EQ(h.HeaderNameAt(4), "");
    EXPECT_EQ(h.FindHeader("Subject"), 1); // the spaced name is not found by its name
    EXPECT_EQ(h.FindHeader("subject"), 1);
    EXPECT_EQ(h.FindHeader("Missing"), -1);
    // Only the first colon splits, so the value keeps the colon in 12:30.
    EXPECT_EQ(h.HeaderValue("time"), "12:30");
}

TEST_F(HeaderList, ContinuationLinesJoinWithSingleSpaces)
{
    auto h = Lines({ "X-A: a ", "\tb", "  c", "Next: n" });
    // The trailing blank of the first line and the leading tab or blanks of each continuation
    // collapse into one blank between the parts.
    EXPECT_EQ(h.HeaderValue("x-a"), "a b c");
    EXPECT_EQ(h.HeaderValue("next"), "n");
}

TEST_F(HeaderList, AnEmptyLineOrAnyOtherCharacterEndsTheField)
{
    EXPECT_EQ(Lines({ "A: a", "", " b" }).HeaderValue("A"), "a");
    EXPECT_EQ(Lines({ "A: a", "b: x", " c" }).HeaderValue("A"), "a");
    EXPECT_EQ(Lines({ "A:nospace" }).HeaderValue("A"), "nospace");
    EXPECT_EQ(Lines({ "A:" }).HeaderValue("A"), "");
    // A continuation line holding only a blank adds nothing, so the value is just b.
    EXPECT_EQ(Lines({ "A:", " ", " b" }).HeaderValue("A"), "b");
}

TEST_F(HeaderList, ValueOutsideTheListIsEmpty)
{
    auto h = Lines({ "A: 1" });
    EXPECT_EQ(h.HeaderValueAt(-1), "");
    EXPECT_EQ(h.HeaderValueAt(1), "");
    // A line without a colon has the empty name; its value starts after its first character.
    auto odd = Lines({ "", "xyz" });
    EXPECT_EQ(odd.HeaderValueAt(0), "");
    EXPECT_EQ(odd.HeaderValueAt(1), "yz");
}

TEST_F(HeaderList, StoreReplacesOnlyTheFirstFieldAndKeepsTheCallersName)
{
    // The folded A field reads back as "1 more".
    auto h = Lines({ "A: 1", " more", "B: b", "A: 2" });
    EXPECT_EQ(h.HeaderValue("a"), "1 more");
    h.StoreHeader("a", "3");
    // The continuation " more" goes with the replaced field, the name is written as the caller
    // gave it, and the second A field stays as it was.
    EXPECT_EQ(All(h), (std::vector<std::string> { "a: 3", "B: b", "A: 2" }));
    h.StoreHeader("C", "new");
    // A name that is absent is appended at the end.
    EXPECT_EQ(All(h), (std::vector<std::string> { "a: 3", "B: b", "A: 2", "C: new" }));
}

TEST_F(HeaderList, StoringEmptyRemovesAFoldedFieldOrChangesNothing)
{
    auto h = Lines({ "A: 1", "\tx", " y", "", " z", "B: b" });
    // Storing an empty value under an absent name neither appends nor removes a line.
    h.StoreHeader("Absent", "");
    EXPECT_EQ(h.Count(), 6);
    h.StoreHeader("a", "");
    // An empty line stops the removal of continuation lines.
    EXPECT_EQ(All(h), (std::vector<std::string> { "", " z", "B: b" }));
}

TEST_F(HeaderList, DropContinuationsOutsideTheListDoesNothing)
{
    auto h = Lines({ " a", " b" });
    h.DropContinuations(-1);
    h.DropContinuations(5);
    EXPECT_EQ(h.Count(), 2);
    h.DropContinuations(0);
    // Index 0 keeps its own line and drops the continuation lines that follow it.
    EXPECT_EQ(All(h), (std::vector<std::string> { " a" }));
}

TEST_F(HeaderList, LongValueFoldsAtSpacesAndReadsBack)
{
    TIdHeaderList h;
    h.Add("First: 1");
    h.Add("Last: 2");
    // The value is 20 nine-letter words, 199 bytes, and it is split 6 + 7 + 7 words over three
    // lines; each continuation line is 1 + 7 * 9 + 6 = 70 bytes.
    h.StoreHeader("Subject", Words(20));
    // The blank after each break is passed over before the next line is measured, so lines after the
    // first hold seven words.
    EXPECT_EQ(All(h),
        (std::vector<std::string> { "First: 1", "Last: 2", "Subject: " + Words(6), " " + Words(7), " " + Words(7) }));
    EXPECT_EQ(h.HeaderValue("subject"), Words(20));
    // Replacing First in place inserts continuation lines after it; Last still reads 2, so they do
    // not join the next field.
    h.StoreHeader("First", Words(20, "12345678"));
    EXPECT_EQ(h.HeaderValue("first"), Words(20, "12345678"));
    EXPECT_EQ(h.HeaderValue("last"), "2");
    for (const auto &line : h)
        EXPECT_LE(line.size(), 78u) << line;
}

TEST_F(HeaderList, FoldAfterCommaReadsBackAsCommaAndSpace)
{
    TIdHeaderList h;
    // Twelve words joined by commas with no blanks: 12 * 9 + 11 = 119 bytes, so the only breaks
    // are after commas.
    const std::string value = Words(12, "abcdefghi", ",");
    h.StoreHeader("Keywords", value);
    ASSERT_GE(h.Count(), 2);
    for (int i = 1; i < h.Count(); ++i)
        EXPECT_EQ(h[i][0], ' ');
    const std::string back = h.HeaderValue("keywords");
    EXPECT_NE(back.find(", "), std::string::npos);
    std::string squeezed;
    for (char c : back)
        if (c != ' ')
            squeezed += c;
    // With blanks removed, the value read back is the value stored, so a fold adds only the blank.
    EXPECT_EQ(squeezed, value);
}

TEST_F(HeaderList, NothingIsFoldedInsideQuotes)
{
    const std::string quoted = "\"" + Words(12) + "\"";
    // The quote closes the text: the only break opportunity lies before it, and nothing follows.
    EXPECT_EQ(TIdHeaderList::WrapHeaderLine("Subject: " + quoted), (std::vector<std::string> { "Subject: " + quoted }));
    // With text after it the line breaks before the quoted string, never inside.
    EXPECT_EQ(TIdHeaderList::WrapHeaderLine("Subject: " + quoted + " tail"),
        (std::vector<std::string> { "Subject:", " " + quoted, " tail" }));
}

TEST_F(HeaderList, Big5TextIsNeverSplitInsideACharacter)
{
    const std::string zhongwen = "\xA4\xA4\xA4\xE5"; // two Big5 characters
    TIdHeaderList h;
    // Each word is 4 bytes, so a continuation line of k words is a blank plus 5k - 1 bytes, 5k in
    // all; size / 5 gives k, and the line must be exactly k whole words.
    h.StoreHeader("Subject", Words(20, zhongwen));
    ASSERT_GE(h.Count(), 2);
    for (int i = 1; i < h.Count(); ++i) {
        ASSERT_EQ(h[i][0], ' ');
        EXPECT_EQ(h[i].substr(1), Words((static_cast<int>(h[i].size())) / 5, zhongwen)) << i;
    }
    EXPECT_EQ(h.HeaderValue("Subject"), Words(20, zhongwen));
}

TEST_F(HeaderList, LeadByteTakesTheNextByteWithItEvenABlank)
{
    // "\xA4 " is no valid character, but a lead byte always takes the next byte, so the blanks after
    // lead bytes are no break opportunities under code page 950; a single-byte code page breaks there.
    const std::string text = "Subject: " + Words(100, "\xA4", " ");
    auto big5 = TIdHeaderList::WrapHeaderLine(text);
    // Under code page 950 the only break is the blank after the field name, so the rest stays on
    // one line.
    EXPECT_EQ(big5, (std::vector<std::string> { "Subject:", " " + Words(100, "\xA4", " ") }));
    ScopedCodePage latin(1252);
    // Under code page 1252 every blank can break, so the text folds into more than two lines.
    EXPECT_GT(TIdHeaderList::WrapHeaderLine(text).size(), 2u);
}

TEST_F(HeaderList, PutWrappedOutsideTheListAppends)
{
    auto h = Lines({ "A: 1" });
    h.PutWrapped("B: 2", 7);
    h.PutWrapped("", 0);
    // The call with index 0 leaves the empty line where "A: 1" was, and index 7, past the end,
    // appends B: 2.
    EXPECT_EQ(All(h), (std::vector<std::string> { "", "B: 2" }));
}

struct WrapCase {
    const char *name;
    std::string text;
    std::string breakChars;
    int width;
    std::string expected;
};

// A break goes after the last break character that fits in the width, and the character stays at
// the end of its line. With two blanks, only the first is used, so the second blank starts the
// next line after the fold's own blank. Where no break character fits, the line stays long.
const WrapCase kWrapCases[] = {
    { "short_text_unchanged", "a b c", " ", 78, "a b c" },
    { "empty", "", " ", 78, "" },
    { "breaks_after_last_blank_in_width", "aaa bbb ccc", " ", 5, "aaa \r\n bbb \r\n ccc" },
    { "existing_break_kept_without_a_second", "aaa\r\n bbb", " ", 78, "aaa\r\n bbb" },
    { "existing_break_matched_without_case", "aaa\r\n bbb", " ", 2, "aaa\r\n bbb" },
    { "no_break_opportunity_no_break", "aaaaaaaaaa", " ", 3, "aaaaaaaaaa" },
    { "break_at_line_start_does_not_count", " aaaaaaa", " ", 3, " aaaaaaa" },
    { "blanks_after_break_stay_on_next_line", "aa  bb", " ", 3, "aa \r\n  bb" },
    { "no_break_text_before_last_character", "aaa b", " ", 3, "aaa b" },
    { "comma_is_a_break_character", "aaa,bbb,ccc", ",", 5, "aaa,\r\n bbb,\r\n ccc" },
    { "quoted_blanks_are_no_break", "\"a a a a\" bc", " ", 3, "\"a a a a\" \r\n bc" },
};

class WrapTable : public testing::TestWithParam<WrapCase>
{
    ScopedCodePage codePage_ { 950 };
};

TEST_P(WrapTable, Folds)
{
    const WrapCase &c = GetParam();
    // "\r\n " is the text inserted at each break.
    EXPECT_EQ(WrapLine(c.text, "\r\n ", c.breakChars, c.width), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WrapTable, testing::ValuesIn(kWrapCases),
    [](const testing::TestParamInfo<WrapCase> &row) { return std::string(row.param.name); });

} // namespace
