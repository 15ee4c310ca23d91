#include "common/DateTime.h"
#include "common/IdException.h"
#include "common/Streams.h"
#include "common/StringList.h"
#include "support/NamedCases.h"

#include <gtest/gtest.h>

namespace
{

TEST(DateTime, DayZeroIsThirtiethDecember1899)
{
    TDateTime d = -1;
    ASSERT_TRUE(TryEncodeDate(1899, 12, 30, d));
    EXPECT_EQ(d, 0.0);
    ASSERT_TRUE(TryEncodeDate(2000, 1, 1, d));
    EXPECT_EQ(d, 36526.0);
    auto parts = DecodeDate(36526.75);
    EXPECT_EQ(parts.Year, 2000);
    EXPECT_EQ(parts.Month, 1);
    EXPECT_EQ(parts.Day, 1);
    auto t = DecodeTime(36526.75);
    EXPECT_EQ(t.Hour, 18);
    EXPECT_EQ(t.Minute, 0);
}

TEST(DateTime, RejectsInvalidFields)
{
    TDateTime d;
    EXPECT_FALSE(TryEncodeDate(2001, 2, 29, d));
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, d));
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29, d));
    EXPECT_FALSE(TryEncodeDate(2000, 0, 1, d));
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
    EXPECT_EQ(DecodeTime(-5.0 / 24).Hour, 5);
}

struct SplitCase {
    const char *name;
    std::string text;
    std::vector<std::string> lines;
};

const SplitCase kSplitCases[] = {
    { "crlf", "a\r\nb\r\n", { "a", "b" } },
    { "lone_lf", "a\nb", { "a", "b" } },
    { "lone_cr", "a\rb\r", { "a", "b" } },
    { "blank_lines", "\r\n\n\r", { "", "", "" } },
    { "lf_cr_is_two_breaks", "a\n\rb", { "a", "", "b" } },
    { "empty", "", {} },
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

INSTANTIATE_TEST_SUITE_P(Cases, SplitTable, testing::ValuesIn(kSplitCases), CaseName());

TEST(StringList, TextAndValues)
{
    TStringList list { "Content-Type=text/plain", "name=x" };
    EXPECT_EQ(list.Text(), "Content-Type=text/plain\r\nname=x\r\n");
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
    EXPECT_EQ(s.Read(buf, 8), 4);
    EXPECT_STREQ(buf, "ello");
    s.SetPosition(3);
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
