// The gap buffer and the remembered searches of the encoded-word decoder, held against a flat copy
// of the same text and a plain search over it.
#include "coders/GapText.h"

#include "support/NamedCases.h"

#include <gtest/gtest.h>
#include <random>

namespace
{

constexpr std::size_t npos = std::string::npos;

std::size_t FlatFind(const std::string &text, std::string_view needle, std::size_t from)
{
    for (std::size_t p = from; p + needle.size() <= text.size(); ++p)
        if (MatchesAt(text, p, needle))
            return p;
    return npos;
}

TEST(GapText, ReplacementsForwardAndBackReadLikeAFlatCopy)
{
    GapText text("0123456789abcdef");
    std::string flat = "0123456789abcdef";
    // Shorter, equal and empty replacements, with the gap moving forward and back.
    const std::tuple<std::size_t, std::size_t, std::string> edits[]
        = { { 2, 4, "XY" }, { 10, 2, "" }, { 0, 1, "Z" }, { 5, 3, "pq" }, { 1, 0, "" }, { 8, 1, "" } };
    for (const auto &[at, length, with] : edits) {
        text.Replace(at, length, with);
        flat.replace(at, length, with);
        ASSERT_EQ(text.size(), flat.size());
        EXPECT_EQ(text.Slice(0, text.size()), flat);
        for (std::size_t i = 0; i < flat.size(); ++i)
            EXPECT_EQ(text[i], flat[i]) << i;
    }
    EXPECT_EQ(std::move(text).Take(), flat);
}

TEST(GapText, AReplacementLongerThanWhatItReplacesStillReadsRight)
{
    GapText text("abcdef");
    text.Replace(2, 1, "XYZW");
    text.Replace(0, 0, "+");
    EXPECT_EQ(text.Slice(0, text.size()), "+abXYZWdef");
    EXPECT_EQ(std::move(text).Take(), "+abXYZWdef");
}

TEST(MatchesAt, IgnoresLetterCaseAndNotNulBytes)
{
    EXPECT_TRUE(MatchesAt(std::string("x=?iso"), 1, "=?ISO"));
    EXPECT_TRUE(MatchesAt(std::string("=?WiNdOwS"), 0, "=?WINDOWS"));
    EXPECT_FALSE(MatchesAt(std::string("=?IS0"), 0, "=?ISO"));
    EXPECT_TRUE(MatchesAt(std::string("\0?=", 3), 1, "?="));
    // Only ASCII letters fold: a Big5 byte never matches a letter.
    EXPECT_FALSE(MatchesAt(std::string("=?\xC9SO"), 0, "=?ISO"));
}

struct FinderCase {
    const char *name;
    std::string text;
    std::string needle;
    std::size_t firstFrom; // a search before the replacement, so that there is something to keep
    std::size_t at, length;
    std::string with;
    std::size_t from; // the search after it
};

// Each replacement where a remembered answer could go stale: before, inside and after what is
// known, making a new occurrence across its edges, and taking the known one away.
const FinderCase kFinderCases[] = {
    { "replaced_before_the_known_range", "ab?=cd?=ef?=", "?=", 4, 0, 2, "x", 3 },
    { "replaced_after_the_known_occurrence", "ab?=cd?=ef", "?=", 0, 6, 4, "", 0 },
    { "known_occurrence_replaced_away", "ab?=cd?=ef", "?=", 0, 2, 2, "zz", 0 },
    { "new_occurrence_made_across_the_left_edge", "ab?cd?=", "?=", 0, 3, 1, "=", 0 },
    { "new_occurrence_made_across_the_right_edge", "abc=d?=", "?=", 0, 2, 1, "?", 0 },
    { "new_occurrence_inside_the_replacement", "abcdef?=", "?=", 0, 1, 3, "?=", 0 },
    { "replaced_inside_the_searched_but_empty_range", "abcdefgh", "=?ISO", 0, 3, 2, "=?iso", 0 },
    { "search_starts_before_the_known_range", "?=ab?=cd", "?=", 3, 6, 2, "", 0 },
    { "search_starts_past_the_known_occurrence", "?=ab?=cd?=", "?=", 0, 2, 1, "", 3 },
    { "text_shorter_than_the_needle", "=?IS", "=?ISO", 0, 0, 4, "", 0 },
};

class FinderTable : public testing::TestWithParam<FinderCase>
{
};

TEST_P(FinderTable, AnswersLikeAFreshSearchAfterAReplacement)
{
    const FinderCase &c = GetParam();
    GapText text(c.text);
    std::string flat = c.text;
    Finder finder(text, c.needle);
    EXPECT_EQ(finder.Find(c.firstFrom), FlatFind(flat, c.needle, c.firstFrom));
    text.Replace(c.at, c.length, c.with);
    finder.Replaced(c.at, c.length, c.with.size());
    flat.replace(c.at, c.length, c.with);
    EXPECT_EQ(finder.Find(c.from), FlatFind(flat, c.needle, c.from)) << flat;
    for (std::size_t from = 0; from <= flat.size(); ++from)
        EXPECT_EQ(finder.Find(from), FlatFind(flat, c.needle, from)) << from;
}

INSTANTIATE_TEST_SUITE_P(Cases, FinderTable, testing::ValuesIn(kFinderCases), CaseName());

// Random texts, searches and shrinking replacements, as the decoder makes them: after every step
// each finder answers what a plain search over a flat copy answers.
TEST(Finder, AgreesWithAPlainSearchThroughRandomReplacements)
{
    const std::string alphabet = "=?ISOiso?=ab";
    std::mt19937 random(20261216);
    auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    for (int round = 0; round < 2000; ++round) {
        std::string flat;
        for (std::size_t n = 1 + below(40); n > 0; --n)
            flat += alphabet[below(alphabet.size())];
        GapText text(flat);
        Finder iso(text, "=?ISO");
        Finder closing(text, "?=");
        Finder question(text, "?");
        for (int step = 0; step < 12 && !flat.empty(); ++step) {
            for (Finder *finder : { &iso, &closing, &question }) {
                std::size_t from = below(flat.size() + 1);
                std::string_view needle = finder == &iso ? "=?ISO" : finder == &closing ? "?=" : "?";
                ASSERT_EQ(finder->Find(from), FlatFind(flat, needle, from))
                    << testing::PrintToString(flat) << " from " << from << " for " << needle;
            }
            std::size_t at = below(flat.size());
            std::size_t length = 1 + below(flat.size() - at);
            std::string with;
            for (std::size_t n = below(length + 1); n > 0; --n)
                with += alphabet[below(alphabet.size())];
            text.Replace(at, length, with);
            for (Finder *finder : { &iso, &closing, &question })
                finder->Replaced(at, length, with.size());
            flat.replace(at, length, with);
            ASSERT_EQ(text.Slice(0, text.size()), flat);
        }
    }
}

} // namespace
