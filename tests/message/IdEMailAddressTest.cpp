/*
 * Checks how single mailboxes and address lists are read and written while code page 950 decides
 * which bytes are lead bytes. Item rows feed SetText into an item that holds stale values, then
 * compare Name, Address and the Text() read back. Format rows set Name and Address directly and
 * check only Text(). The byte-search helpers are checked on their own, including trail bytes and
 * NULs. List rows run ParseAddressList over a list that already holds an item. A parse error
 * raises EIdEmailParseError and keeps whatever was set before it.
 */
#include "message/IdEMailAddress.h"

#include "Environment.h"
#include "support/NamedCases.h"

#include <gtest/gtest.h>

namespace
{

struct ItemCase {
    const char *name;
    std::string text;
    std::string expectedName;
    std::string expectedAddress;
    std::string formatted; // Text read back
};

// Two bare words keep only the first, blank included, and so format as "John  <>". An address
// without "@" and without a name formats as nothing. Blanks are dropped after "@" inside brackets
// but kept before it, and a local part that keeps blanks is quoted on output.
const ItemCase kItemCases[] = {
    { "name_and_bracketed_address", "John Doe <john@example.com>", "John Doe", "john@example.com",
        "John Doe <john@example.com>" },
    { "quoted_name_with_comma_and_escape", R"("Doe, \"J\"" <j@x.org>)", R"(Doe, "J")", "j@x.org",
        R"("Doe, \"J\"" <j@x.org>)" },
    { "bare_address_with_comment", "user@host.com (Some Comment)", "", "user@host.com", "user@host.com" },
    { "comment_between_name_and_address", "Joe (the man) <joe@x.y>", "Joe", "joe@x.y", "Joe <joe@x.y>" },
    { "two_words_keep_first_with_its_blank", "John Smith", "John ", "", "John  <>" },
    { "single_word_is_an_address_without_at", "single", "", "single", "" },
    { "encoded_word_name_kept_verbatim", "=?big5?B?pKSk5Q==?= <a@b.c>", "=?big5?B?pKSk5Q==?=", "a@b.c",
        "=?big5?B?pKSk5Q==?= <a@b.c>" },
    { "big5_name_is_quoted_on_output", "\xA4\xA4\xA4\xE5 <a@b.c>", "\xA4\xA4\xA4\xE5", "a@b.c",
        "\"\xA4\xA4\xA4\xE5\" <a@b.c>" },
    { "quoted_local_part_with_blank", R"(<"a b"@c.d>)", "", "a b@c.d", R"(<"a b"@c.d>)" },
    { "dots_in_bracketed_domain_lose_blanks", "X <john@ ex . com>", "X", "john@ex.com", "X <john@ex.com>" },
    { "blanks_before_at_kept_in_local_part", "X <john . doe@ex>", "X", "john . doe@ex", "X <\"john . doe\"@ex>" },
    { "blank_and_tab_trimmed", " \t a@b.c \t ", "", "a@b.c", "a@b.c" },
    { "empty", "", "", "", "" },
    { "blanks_only", "  \t ", "", "", "" },
    { "nested_comment_dropped", "a@b.c (x (y) z)", "", "a@b.c", "a@b.c" },
    { "nested_comment_glued_to_address", "a@b.c(x (y) z)", "", "a@b.c", "a@b.c" },
    { "nested_comment_in_name", "Joe (x (y) z) <j@x>", "Joe", "j@x", "Joe <j@x>" },
    { "escaped_backslash_in_name", R"("a\\b" <q@r.s>)", R"(a\b)", "q@r.s", R"("a\\b" <q@r.s>)" },
    // Text that runs into an opening quote goes where the quoted text goes.
    { "text_glued_to_opening_quote", R"(ab"cd" <x@y.z>)", "abcd", "x@y.z", "abcd <x@y.z>" },
    { "glued_quote_inside_brackets", R"(<john."doe"@x.y>)", "", "john.doe@x.y", "john.doe@x.y" },
    // A backslash that ends the text escapes nothing.
    { "backslash_at_end_in_quotes", "\"abc\\", "abc", "", "abc <>" },
    // The rest after an unclosed bracket is dropped.
    { "unclosed_bracket", "Joe <joe@x", "Joe", "joe@", "Joe <joe@>" },
    // After a bare address whatever is left, an unclosed comment included, joins the address.
    { "unclosed_comment_joins_bare_address", "a@b.c (open", "", "a@b.copen", "a@b.copen" },
};

class ItemTable : public testing::TestWithParam<ItemCase>
{
    // Every row runs with code page 950 set for the life of the fixture; the big5_name row depends
    // on which bytes count as lead bytes.
    ScopedCodePage codePage_ { 950 };
};

TEST_P(ItemTable, ParsesAndFormats)
{
    const ItemCase &c = GetParam();
    TIdEMailAddressItem item;
    // Both fields are preset so that each row proves SetText overwrites them, even where the
    // expected value is empty.
    item.Name = "stale";
    item.Address = "stale@x";
    item.SetText(c.text);
    EXPECT_EQ(item.Name, c.expectedName);
    EXPECT_EQ(item.Address, c.expectedAddress);
    EXPECT_EQ(item.Text(), c.formatted);
}

INSTANTIATE_TEST_SUITE_P(Cases, ItemTable, testing::ValuesIn(kItemCases), CaseName());

TEST(AddressItem, AtAfterTheClosingBracketRaisesAndKeepsWhatWasParsed)
{
    TIdEMailAddressItem item;
    try {
        // The "@" in x@y comes after the closing bracket, so SetText raises, but Name and Address
        // from the bracketed part are already stored.
        item.SetText("Joe <a@b.c> x@y");
        FAIL() << "no exception";
    } catch (const EIdEmailParseError &e) {
        EXPECT_STREQ(e.what(), "@ Outside address");
    }
    EXPECT_EQ(item.Name, "Joe");
    EXPECT_EQ(item.Address, "a@b.c");
}

struct FormatCase {
    const char *name;
    std::string itemName;
    std::string address;
    std::string text;
};

// The last "@" splits local part from domain, so a@b@c quotes a@b. A name equal to the address in
// the same case is kept and quoted, while one that differs only in letter case is left out. Under
// code page 950 the final "@" in the last row is a trail byte, so only the first "@" splits and
// nothing needs quoting.
const FormatCase kFormatCases[] = {
    { "no_address_no_name", "", "", "" },
    { "no_address_with_name", "Joe", "", "Joe <>" },
    { "address_without_at_and_name", "Joe", "nobody", "Joe <>" },
    { "plain_address", "", "a@b.c", "a@b.c" },
    { "local_part_blank_quoted_even_without_name", "", "a b@c.d", "<\"a b\"@c.d>" },
    { "local_part_quote_escaped", "", "a\"b@c.d", "<\"a\\\"b\"@c.d>" },
    { "first_outside_char_a_dot_means_no_quoting", "", "a.b c@d", "a.b c@d" },
    { "last_at_splits", "", "a@b@c", "<\"a@b\"@c>" },
    { "name_equal_to_upper_address_left_out", "A@B.C", "a@b.c", "<a@b.c>" },
    { "name_equal_ignoring_case_kept", "a@b.c", "a@b.c", "\"a@b.c\" <a@b.c>" },
    { "name_with_only_name_chars_unquoted", "Joe Q. Public", "j@x", "\"Joe Q. Public\" <j@x>" },
    { "name_with_backslash_escaped", "a\\b", "j@x", "\"a\\\\b\" <j@x>" },
    { "big5_trail_at_sign_is_no_split", "", "x@\xA4@", "x@\xA4@" },
};

class FormatTable : public testing::TestWithParam<FormatCase>
{
    ScopedCodePage codePage_ { 950 };
};

TEST_P(FormatTable, FormatsNameAndAddress)
{
    const FormatCase &c = GetParam();
    TIdEMailAddressItem item;
    item.Name = c.itemName;
    item.Address = c.address;
    EXPECT_EQ(item.Text(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatTable, testing::ValuesIn(kFormatCases), CaseName());

TEST(AddressHelpers, FindFirstOfSkipsTrailBytesAndStopsAtNul)
{
    ScopedCodePage big5(950);
    // Positions are 1-based and 0 means not found: "(" is the third byte of ab(c@.
    EXPECT_EQ(FindFirstOf("@(", "ab(c@"), 3);
    EXPECT_EQ(FindFirstOf("@", "\xA4@x@"), 4); // the first "@" is the trail byte of a character
    // The NUL ends the search, so the "@" after it is never reached.
    EXPECT_EQ(FindFirstOf("@", std::string("a\0@", 3)), 0);
    EXPECT_EQ(FindFirstOf("@", ""), 0);
    // Declared after big5 in the same scope, so it is the code page in force for the last check;
    // with no lead bytes, the "@" at position 2 is found.
    ScopedCodePage latin(1252);
    EXPECT_EQ(FindFirstOf("@", "\xA4@x@"), 2);
}

TEST(AddressHelpers, FindFirstNotOfAndStripChars)
{
    // With an empty set the first byte already qualifies; when every byte is in the set, or the
    // text is empty, the result is 0.
    EXPECT_EQ(FindFirstNotOf("", "abc"), 1);
    EXPECT_EQ(FindFirstNotOf("ab", ""), 0);
    EXPECT_EQ(FindFirstNotOf("ab", "abab"), 0);
    EXPECT_EQ(FindFirstNotOf("ab", "abxb"), 3);
    EXPECT_EQ(StripChars(" \t", " \ta b\t "), "a b");
    EXPECT_EQ(StripChars(" ", "   "), "");
    // Both the double quote and the backslash get a backslash in front of them.
    EXPECT_EQ(EscapeForQuotes(R"(a"b\c)"), R"(a\"b\\c)");
}

struct ListCase {
    const char *name;
    std::string text;
    std::vector<std::string> items; // Text of each item
};

// A piece ended by a comma that formats as nothing is dropped, as with <> and single. A bare word
// alone, or one ended by ";", stays as an empty item. Group names before ":" never become items,
// and commas inside comments or quotes do not split.
const ListCase kListCases[] = {
    { "two_mailboxes", "a@b.c, d@e.f", { "a@b.c", "d@e.f" } },
    { "empty_element_between_commas", "a@b.c,, ,d@e.f,", { "a@b.c", "d@e.f" } },
    { "group_name_dropped", R"(Friends: a@b.c, "x, y" <x@y.z>;)", { "a@b.c", R"("x, y" <x@y.z>)" } },
    { "group_then_mailbox", "G: a@b.c; d@e.f", { "a@b.c", "d@e.f" } },
    { "empty_group", "Undisclosed recipients:;", {} },
    // A mailbox that ends at ";" stays even when it formats as nothing.
    { "semicolon_keeps_empty_item", "x: y;", { "" } },
    { "comma_inside_comment", "(a, b) x@y.z, w@v.u", { "x@y.z", "w@v.u" } },
    { "escaped_quote_in_name", R"("a\"b, c" <a@b.c>, c@d.e)", { R"("a\"b, c" <a@b.c>)", "c@d.e" } },
    { "bare_word_alone", "single", { "" } },
    { "empty_brackets_and_bare_word_dropped", "<>, a@b.c, single, Joe Smith", { "a@b.c", "Joe  <>" } },
    { "blank_text", " \t ", {} },
    // The "@" is the trail byte of a Big5 character: no address, so the piece formats as nothing.
    { "trail_byte_at_is_no_address", "\xA4@x, a@b.c", { "a@b.c" } },
    { "tab_separated", "a@b.c\t,\td@e.f", { "a@b.c", "d@e.f" } },
    { "unclosed_quote_swallows_the_rest", R"(x@y.z, "a, b <a@b.c>, d@e.f)", { "x@y.z" } },
};

class ListTable : public testing::TestWithParam<ListCase>
{
    ScopedCodePage codePage_ { 950 };
};

TEST_P(ListTable, SplitsIntoMailboxes)
{
    const ListCase &c = GetParam();
    TIdEMailAddressList list;
    // The stale item never shows in any expected list, so ParseAddressList must clear the list
    // before adding.
    list.Add().Address = "stale@x";
    ParseAddressList(list, c.text);
    std::vector<std::string> texts;
    for (int i = 0; i < list.Count(); ++i)
        texts.push_back(list.Items(i).Text());
    EXPECT_EQ(texts, c.items);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListTable, testing::ValuesIn(kListCases), CaseName());

TEST(AddressList, ParseErrorKeepsTheItemsSoFarAndThePartialOne)
{
    TIdEMailAddressList list;
    EXPECT_THROW(ParseAddressList(list, "a@b.c, <x@y.z> q@r, d@e.f"), EIdEmailParseError);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0).Address, "a@b.c");
    EXPECT_EQ(list.Items(1).Address, "x@y.z");
}

TEST(AddressList, TextAndAddressesJoinTheItems)
{
    TIdEMailAddressList list;
    // Text() joins items with ", " and quotes "A, B" again because of its comma; EMailAddresses()
    // joins only the addresses.
    list.SetText(R"(Joe <j@x.y>, "A, B" <ab@c.d>)");
    EXPECT_EQ(list.Text(), R"(Joe <j@x.y>, "A, B" <ab@c.d>)");
    EXPECT_EQ(list.EMailAddresses(), "j@x.y, ab@c.d");
    // Index 5 is past the two items, so the list is left as it was.
    list.Delete(5); // outside: nothing happens
    list.Delete(0);
    EXPECT_EQ(list.EMailAddresses(), "ab@c.d");
}

} // namespace
