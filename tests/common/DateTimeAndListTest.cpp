/*
 * Checks date and time values counted in days from 30 December 1899, the line list TStringList,
 * the line-splitting stream, and the memory and file streams. One table of texts drives both
 * TStringList::SetText and TLineSplitStream fed in arbitrary pieces, so the two splitters must
 * agree. The list edits run as a chain checked against a std::vector mirror, each step working on
 * what the earlier ones left. The file tests write real files in the test temp directory and
 * remove them afterwards.
 */
#include "common/DateTime.h"
#include "common/IdException.h"
#include "common/Streams.h"
#include "common/StringList.h"
#include "support/NamedCases.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace
{

TEST(DateTime, DayZeroIsThirtiethDecember1899)
{
    // d starts at -1, so reading 0.0 afterwards shows TryEncodeDate wrote the value.
    TDateTime d = -1;
    ASSERT_TRUE(TryEncodeDate(1899, 12, 30, d));
    EXPECT_EQ(d, 0.0);
    ASSERT_TRUE(TryEncodeDate(2000, 1, 1, d));
    // Two days to 1 January 1900, then the years 1900 to 1999: 100 years with 24 leap days (1900
    // is not one), 36524 days, giving 36526.
    EXPECT_EQ(d, 36526.0);
    auto parts = DecodeDate(36526.75);
    EXPECT_EQ(parts.Year, 2000);
    EXPECT_EQ(parts.Month, 1);
    EXPECT_EQ(parts.Day, 1);
    // The fraction .75 of a day is 18 hours.
    auto t = DecodeTime(36526.75);
    EXPECT_EQ(t.Hour, 18);
    EXPECT_EQ(t.Minute, 0);
}

TEST(DateTime, RejectsInvalidFields)
{
    TDateTime d;
    // 2001 and 1900 have no 29 February (1900 is a century year not divisible by 400); 2000 does.
    EXPECT_FALSE(TryEncodeDate(2001, 2, 29, d));
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, d));
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29, d));
    EXPECT_FALSE(TryEncodeDate(2000, 0, 1, d));
    // Year 10000 is refused, so 9999 is the last year accepted.
    EXPECT_FALSE(TryEncodeDate(10000, 1, 1, d));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, d));
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, d));
    EXPECT_TRUE(TryEncodeTime(23, 59, 59, 999, d));
}

TEST(DateTime, RoundTripsAcrossCenturies)
{
    for (int y : { 1, 1600, 1899, 1900, 1970, 2024, 9999 }) {
        for (int m = 1; m <= 12; ++m) {
            TDateTime d;
            // The last day of every month is encoded, which catches month-end slips in leap and
            // common years, including the century years 1600 (leap) and 1900 (not).
            ASSERT_TRUE(TryEncodeDate(y, m, DaysInMonth(y, m), d));
            auto p = DecodeDate(d);
            EXPECT_EQ(p.Year, y);
            EXPECT_EQ(p.Month, m);
            EXPECT_EQ(p.Day, DaysInMonth(y, m));
        }
    }
}

TEST(DateTime, NegativeFractionIsTimeOfDayZero)
{
    // A value just below 0 keeps day 0 and reads its fraction as a time of day.
    auto p = DecodeDate(-5.0 / 24);
    EXPECT_EQ(p.Year, 1899);
    EXPECT_EQ(p.Day, 30);
    // Hour 5, not 19: the time is read from the size of the fraction, -5/24, not counted back from
    // midnight.
    EXPECT_EQ(DecodeTime(-5.0 / 24).Hour, 5);
}

struct SplitCase {
    const char *name;
    std::string text;
    std::vector<std::string> lines;
};

// CR LF, a lone LF and a lone CR each end a line, and LF then CR is two ends. A last line without
// an end still counts, and empty text gives no lines.
const SplitCase kSplitCases[] = {
    { "crlf", "a\r\nb\r\n", { "a", "b" } },
    { "lone_lf", "a\nb", { "a", "b" } },
    { "lone_cr", "a\rb\r", { "a", "b" } },
    { "blank_lines", "\r\n\n\r", { "", "", "" } },
    { "lf_cr_is_two_breaks", "a\n\rb", { "a", "", "b" } },
    { "empty", "", {} },
    { "last_line_without_end", "a\r\n\r\nb", { "a", "", "b" } },
    { "nul_bytes_are_characters", std::string("\0a\0\r\n\0", 6), { std::string("\0a\0", 3), std::string("\0", 1) } },
    { "huge_line", std::string(1 << 20, 'x') + "\r\ny", { std::string(1 << 20, 'x'), "y" } },
};

class SplitTable : public testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitTable, SetTextSplitsAtEveryLineEnd)
{
    TStringList list;
    list.SetText(GetParam().text);
    EXPECT_EQ(list.Lines(), GetParam().lines);
}

// The lines a stream makes of a text are those SetText makes, however the text is cut into writes:
// in two at every place (a CR LF cut in two among them), and byte by byte.
TEST_P(SplitTable, LineSplitStreamMakesTheSameLinesFromAnyWrites)
{
    const std::string &text = GetParam().text;
    auto linesOf = [](const std::vector<std::string_view> &writes) {
        std::vector<std::string> lines;
        // The callback gets each finished line as a view; it is stored as an owned string.
        TLineSplitStream stream([&](std::string_view line) { lines.emplace_back(line); });
        for (std::string_view piece : writes)
            stream.WriteString(piece);
        // Finish follows the last write so that a final line with no line end is delivered as
        // well.
        stream.Finish();
        return lines;
    };
    const std::string_view whole = text;
    // Cut points stop at 64 so the one-megabyte case stays quick; byte-by-byte writes are tried
    // only on texts of at most 64 bytes.
    const std::size_t cuts = std::min<std::size_t>(whole.size(), 64);
    for (std::size_t cut = 0; cut <= cuts; ++cut)
        ASSERT_EQ(linesOf({ whole.substr(0, cut), whole.substr(cut) }), GetParam().lines) << "cut at " << cut;
    if (whole.size() <= 64) {
        std::vector<std::string_view> bytes;
        for (std::size_t i = 0; i < whole.size(); ++i)
            bytes.push_back(whole.substr(i, 1));
        EXPECT_EQ(linesOf(bytes), GetParam().lines);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitTable, testing::ValuesIn(kSplitCases), CaseName());

// The lines are held back to back: every change moves the lines after it. Each step is made on the
// list and on a vector of strings, which must agree after it, in lines and in text.
TEST(StringList, EditsKeepEveryOtherLine)
{
    // The third line holds a NUL in the middle, so every move below must keep lines by their
    // length.
    TStringList list { "one", "", std::string_view("n\0l", 3), "four" };
    std::vector<std::string> expected { "one", "", std::string("n\0l", 3), "four" };
    struct Step {
        const char *name;
        std::function<void()> edit;
    };
    // This line is far longer than the others, so inserting it before other lines moves the most
    // data.
    const std::string longLine(100000, 'L');
    const Step steps[] = {
        { "set_longer",
            [&] {
                list.Set(1, "second");
                expected[1] = "second";
            } },
        { "set_shorter",
            [&] {
                list.Set(0, "1");
                expected[0] = "1";
            } },
        { "set_empty",
            [&] {
                list.Set(3, "");
                expected[3] = "";
            } },
        { "set_from_its_own_line",
            [&] {
                // The argument is read from the very list being edited; the later "its own line"
                // and "itself" steps do the same with Insert, Add, Splice and AddStrings.
                list.Set(3, list[1]);
                expected[3] = expected[1];
            } },
        { "insert_first",
            [&] {
                list.Insert(0, "zero");
                expected.insert(expected.begin(), "zero");
            } },
        { "insert_at_end",
            [&] {
                list.Insert(list.Count(), longLine);
                expected.push_back(longLine);
            } },
        { "insert_its_own_line",
            [&] {
                // After the two inserts the list has six lines, and index 5 is the long line just
                // appended.
                list.Insert(2, list[5]);
                expected.insert(expected.begin() + 2, expected[5]);
            } },
        { "add_its_own_line",
            [&] {
                list.Add(list[0]);
                expected.push_back(expected[0]);
            } },
        { "delete_middle",
            [&] {
                list.Delete(2);
                expected.erase(expected.begin() + 2);
            } },
        { "delete_range",
            [&] {
                // Delete(first, count) here removes the three lines at indices 1 to 3.
                list.Delete(1, 3);
                expected.erase(expected.begin() + 1, expected.begin() + 4);
            } },
        { "delete_nothing_at_end", [&] { list.Delete(list.Count(), 0); } },
        { "splice_more_lines",
            [&] {
                list.Splice(1, 1, TStringList { "a", "b", "c" });
                expected.erase(expected.begin() + 1);
                expected.insert(expected.begin() + 1, { "a", "b", "c" });
            } },
        { "splice_fewer_lines",
            [&] {
                list.Splice(0, 3, TStringList { "x" });
                expected.erase(expected.begin(), expected.begin() + 3);
                expected.insert(expected.begin(), "x");
            } },
        { "splice_itself",
            [&] {
                // The inserted lines must be the list as it stood before the splice, which the
                // mirror gets by copying first.
                list.Splice(1, 0, list);
                const std::vector<std::string> copy = expected;
                expected.insert(expected.begin() + 1, copy.begin(), copy.end());
            } },
        { "add_strings_itself",
            [&] {
                list.AddStrings(list);
                const std::vector<std::string> copy = expected;
                expected.insert(expected.end(), copy.begin(), copy.end());
            } },
    };
    // Each step is checked at once, because later steps rely on the exact places earlier ones
    // left, such as index 5 in insert_its_own_line.
    for (const Step &step : steps) {
        step.edit();
        ASSERT_EQ(list.Lines(), expected) << step.name;
        std::string text;
        for (const std::string &line : expected)
            text += line + "\r\n";
        ASSERT_EQ(list.Text(), text) << step.name;
    }
    const TStringList copy = list;
    TStringList moved = std::move(list);
    EXPECT_EQ(moved, copy);
    // Changing the moved-to list after the comparison shows whether the copy shares its lines.
    moved.Set(0, "changed");
    // "x" is the first line left by splice_fewer_lines; the later self-splice and self-append keep
    // it first.
    EXPECT_EQ(copy[0], "x") << "a copy keeps its own lines";
    // A list whose lines were taken is empty, and its next lines are all it holds.
    TStringList taker { "old" };
    taker = std::move(moved);
    EXPECT_EQ(taker[0], "changed");
    // list was moved into moved, and moved into taker; both must now be empty and still usable.
    for (TStringList *left : { &list, &moved }) {
        EXPECT_TRUE(left->Empty());
        left->Add("again");
        EXPECT_EQ(left->Text(), "again\r\n");
    }
    taker.Clear();
    EXPECT_TRUE(taker.Empty());
    // Add returns the index of the new line, 0 once the list is cleared.
    EXPECT_EQ(taker.Add("after"), 0);
}

TEST(StringList, EditsOutsideTheListAreRefused)
{
    TStringList list { "a", "b" };
    EXPECT_THROW(list[2], std::out_of_range);
    // A negative index throws instead of counting from the end.
    EXPECT_THROW(list[-1], std::out_of_range);
    EXPECT_THROW(list.Set(2, "x"), std::out_of_range);
    EXPECT_THROW(list.Insert(3, "x"), std::out_of_range);
    EXPECT_THROW(list.Delete(2), std::out_of_range);
    // Two lines from index 1 would run past the last line.
    EXPECT_THROW(list.Delete(1, 2), std::out_of_range);
    EXPECT_THROW(list.Splice(0, 3, TStringList {}), std::out_of_range);
    // None of the refused edits changed the list.
    EXPECT_EQ(list.Lines(), (std::vector<std::string> { "a", "b" }));
}

TEST(StringList, TextAndValues)
{
    TStringList list { "Content-Type=text/plain", "name=x" };
    EXPECT_EQ(list.Text(), "Content-Type=text/plain\r\nname=x\r\n");
    // Values finds a "name=value" line by name regardless of case; a missing name gives empty
    // text.
    EXPECT_EQ(list.Values("content-type"), "text/plain");
    EXPECT_EQ(list.Values("missing"), "");
}

TEST(Streams, MemoryStreamReadsWritesAndSeeks)
{
    TMemoryStream s;
    s.WriteString("hello");
    EXPECT_EQ(s.Size(), 5);
    s.SetPosition(1);
    char buf[8] = {};
    // Read returns how many bytes it got: 4 of the 8 asked for, from position 1 of 5. buf was
    // zeroed, so it reads as a C string.
    EXPECT_EQ(s.Read(buf, 8), 4);
    EXPECT_STREQ(buf, "ello");
    s.SetPosition(3);
    // Writing at position 3 replaces "lo" in place; nothing is inserted.
    s.WriteString("p!");
    EXPECT_EQ(s.DataString(), "help!");
}

TEST(Streams, FileStreamWritesEveryByte)
{
    std::string path = testing::TempDir() + "streams_test.bin";
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    {
        TFileStream f(path, TFileMode::fmCreate);
        for (int i = 0; i < 1000; ++i)
            f.WriteString(all);
        f.Close();
    }
    TFileStream r(path, TFileMode::fmOpenRead);
    // 1000 writes of 256 bytes each.
    EXPECT_EQ(r.Size(), 256000);
    std::string back(256, '\0');
    EXPECT_EQ(r.Read(back.data(), 256), 256);
    EXPECT_EQ(back, all);
    std::remove(path.c_str());
}

// A created file collects small writes before they reach the disk; every other operation must
// still see them, in the order written, whatever mix of small and large writes came first.
TEST(Streams, FileStreamSeesItsOwnPendingWrites)
{
    std::string path = testing::TempDir() + "streams_pending.bin";
    const std::string large(200000, 'L');
    std::string expected;
    TFileStream f(path, TFileMode::fmCreate);
    for (const std::string &piece : { std::string("small "), large, std::string("tail") }) {
        f.WriteString(piece);
        expected += piece;
    }
    // Size and the full read back already count the bytes not yet written out.
    EXPECT_EQ(f.Size(), static_cast<std::int64_t>(expected.size()));
    f.SetPosition(0);
    std::string back(expected.size(), '\0');
    EXPECT_EQ(f.Read(back.data(), static_cast<std::int64_t>(back.size())), static_cast<std::int64_t>(back.size()));
    EXPECT_EQ(back, expected);
    f.Close();
    std::remove(path.c_str());
}

TEST(Streams, FileStreamReportsAWriteTheDiskRefusedWhenClosing)
{
    // Opening /dev/full succeeds but every write to it fails for lack of space. WriteString does
    // not raise here, so the refusal can only show when the held bytes are written at Close.
    TFileStream f("/dev/full", TFileMode::fmCreate);
    f.WriteString("no room for this");
    try {
        f.Close();
        FAIL() << "Close reported success for data that was never written";
    } catch (const EFileStreamError &error) {
        EXPECT_EQ(std::string(error.what()), "Cannot write file \"/dev/full\". No space left on device");
    }
}

} // namespace
