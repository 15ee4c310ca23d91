/*
 * Checks how dates in mail headers are read. Day and month names map to numbers only as whole
 * three-letter names. ParseInternetDate reads the date and time from the front of a string,
 * returns them as a TDateTime (days, with the time as a fraction) and leaves the rest of the text
 * in the string. ZoneOffsetOf reads only numeric zones. InternetDateToLocal combines both and adds
 * the local offset from UTC; the LocalTable fixture sets the time zone. LocalUtcOffset follows the
 * time zone in force, and raises through InternetDateToLocal when its replaceable source reports
 * no offset.
 */
#include "message/IdInternetDate.h"

#include "Environment.h"
#include "common/IdException.h"
#include "support/NamedCases.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{

// A TDateTime counts days, so one hour is 1/24 and one second is 1/86400.
constexpr double kHour = 1.0 / 24;
constexpr double kSecond = 1.0 / 86400;

TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    TDateTime date = 0;
    TDateTime time = 0;
    // Flags an invalid date or time in a row's own expected value instead of returning a silent 0.
    EXPECT_TRUE(TryEncodeDate(y, mo, d, date));
    EXPECT_TRUE(TryEncodeTime(h, mi, s, 0, time));
    return date + time;
}

TEST(DateNames, WholeThreeLetterNamesOnly)
{
    // Sunday is 1 and Saturday 7; any text that is not exactly a three-letter name, in any letter
    // case, gives 0.
    EXPECT_EQ(DayNameNumber("sun"), 1);
    EXPECT_EQ(DayNameNumber("SAT"), 7);
    EXPECT_EQ(DayNameNumber("Sunday"), 0);
    EXPECT_EQ(DayNameNumber(""), 0);
    EXPECT_EQ(MonthNameNumber("jan"), 1);
    EXPECT_EQ(MonthNameNumber("Dec"), 12);
    EXPECT_EQ(MonthNameNumber("January"), 0);
    EXPECT_EQ(MonthNameNumber("Ja"), 0);
}

struct ParseCase {
    const char *name;
    std::string text;
    TDateTime expected;
    std::string rest;
};

// Two-digit years below 80 go to the 2000s and the rest to the 1900s: 79 gives 2079, 80 gives
// 1980. A day of $a reads as hex 10. 67537 wraps to 67537 - 65536 = 2001. Rows that cannot be read
// give 0 and leave whatever text was not consumed.
const ParseCase kParseCases[] = {
    { "weekday_day_month_year_time_zone", "Tue, 15 Dec 2026 04:05:06 +0800", At(2026, 12, 15, 4, 5, 6), "+0800" },
    { "no_weekday", "15 Dec 2026 04:05:06 GMT", At(2026, 12, 15, 4, 5, 6), "GMT" },
    { "month_before_day", "Dec 15 2026 04:05:06", At(2026, 12, 15, 4, 5, 6), "" },
    { "dashes", "Tue, 15-Dec-2026 04:05:06 -0500 (EST)", At(2026, 12, 15, 4, 5, 6), "-0500 (EST)" },
    { "asctime_order", "Tue Dec 15 04:05:06 2026", At(2026, 12, 15, 4, 5, 6), "" },
    { "two_digit_03", "1 Jan 03 00:00:00", At(2003, 1, 1), "" },
    { "two_digit_79", "1 Jan 79 00:00:00", At(2079, 1, 1), "" },
    { "two_digit_80", "1 Jan 80 00:00:00", At(1980, 1, 1), "" },
    { "two_digit_99", "1 Jan 99 00:00:00", At(1999, 1, 1), "" },
    { "hours_and_minutes_only", "1 Jan 2000 10:20 +0000", At(2000, 1, 1, 10, 20), "+0000" },
    { "no_time", "1 Jan 2000", At(2000, 1, 1), "" },
    // 1900 reads as a missing year: the rest is read as the year instead and the time is lost.
    { "year_1900_loses_the_time", "15 Dec 1900 04:00:00 +0000", At(1900, 12, 15), "1900" },
    { "full_month_name", "1 January 2000 00:00 +0000", 0, "00:00 +0000" },
    { "day_beyond_month", "30 Feb 2000 00:00", 0, "00:00" },
    { "hour_24", "1 Jan 2000 24:00:00 +0000", 0, "+0000" },
    { "minute_60", "1 Jan 2000 10:60", 0, "" },
    { "weekday_glued_to_day", "Tue15 Dec 2026 04:00:00 +0000", 0, "04:00:00" },
    { "empty", "", 0, "" },
    { "blanks", "  \t ", 0, "" },
    { "weekday_only", "Mon", 0, "" },
    { "day_not_a_number_reads_1", "x Jan 2000", At(2000, 1, 1), "" },
    { "hex_day", "$a Jan 2000", At(2000, 1, 10), "" },
    { "year_wraps_at_16_bits", "1 Jan 67537", At(2001, 1, 1), "" },
    { "year_above_9999", "1 Jan 10000", 0, "" },
    { "time_fields_not_numbers_read_0", "1 Jan 2000 x:y:z", At(2000, 1, 1), "" },
    { "leading_blanks_trimmed", "   1 Jan 2000 01:02:03    +0100 ", At(2000, 1, 1, 1, 2, 3), "+0100" },
};

class ParseTable : public testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseTable, ReadsDateAndLeavesTheRest)
{
    const ParseCase &c = GetParam();
    std::string text = c.text;
    // The tolerance allows for rounding in adding the time fraction.
    EXPECT_NEAR(ParseInternetDate(text), c.expected, 1e-9);
    EXPECT_EQ(text, c.rest);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseTable, testing::ValuesIn(kParseCases), CaseName());

struct ZoneCase {
    const char *name;
    std::string text;
    double hours;
};

// Only a sign followed by four digits with hours below 24 and minutes below 60 counts: -0530 gives
// -5.5 hours. Zone names, short or bad numbers and empty text give 0.
const ZoneCase kZoneCases[] = {
    { "plus_eight", "+0800", 8 },
    { "minus_half", "-0530 (IST)", -5.5 },
    { "leading_blanks", "  +0100", 1 },
    { "name_gmt", "GMT", 0 },
    { "name_est_long", "EST5EDT", 0 },
    { "three_digits", "+080", 0 },
    { "hours_24", "+2400", 0 },
    { "minutes_60", "+0060", 0 },
    { "not_digits", "+08xx", 0 },
    { "empty", "", 0 },
};

class ZoneTable : public testing::TestWithParam<ZoneCase>
{
};

TEST_P(ZoneTable, NumericZonesOnly) { EXPECT_NEAR(ZoneOffsetOf(GetParam().text), GetParam().hours * kHour, 1e-12); }

INSTANTIATE_TEST_SUITE_P(Cases, ZoneTable, testing::ValuesIn(kZoneCases), CaseName());

struct LocalCase {
    const char *name;
    std::string text;
    TDateTime expected; // in Asia/Taipei, eight hours east of UTC
};

// 04:00 at -0500 is 09:00 UTC, so 17:00 in Taipei. 20:00 UTC on 31 Dec becomes 04:00 on 1 Jan of
// the next year. "+080" is no zone, so 12:00 is read as UTC and becomes 20:00.
const LocalCase kLocalCases[] = {
    { "zone_plus_eight", "Tue, 15 Dec 2026 12:00:00 +0800", At(2026, 12, 15, 12) },
    { "gmt", "Tue, 15 Dec 2026 04:00:00 GMT", At(2026, 12, 15, 12) },
    { "ut", "Tue, 15 Dec 2026 04:00:00 UT", At(2026, 12, 15, 12) },
    { "zone_name_in_parentheses", "Tue, 15 Dec 2026 04:00:00 (CST)", At(2026, 12, 15, 12) },
    { "dashes", "15-Dec-2026 04:00:00 +0000", At(2026, 12, 15, 12) },
    { "minus_five", "15 Dec 2026 04:00:00 -0500", At(2026, 12, 15, 17) },
    { "asctime", "Tue Dec 15 04:00:00 2026", At(2026, 12, 15, 12) },
    { "short_zone_is_utc", "15 Dec 2026 12:00:00 +080", At(2026, 12, 15, 20) },
    { "crosses_midnight", "31 Dec 2026 20:00:00 +0000", At(2027, 1, 1, 4) },
    // What cannot be read gives 0, which still gets the local offset: 08:00 on day 0.
    { "missing_date", "", 8 * kHour },
    { "full_month_name", "1 January 2000 00:00 +0000", 8 * kHour },
};

class LocalTable : public testing::TestWithParam<LocalCase>
{
    // Each row runs with the time zone set for the life of the fixture, so expected values do not
    // depend on the machine running the row.
    ScopedTimeZone zone_ { "Asia/Taipei" };
};

TEST_P(LocalTable, ConvertsToLocalTime)
{
    // The tolerance is a hundredth of a second.
    EXPECT_NEAR(InternetDateToLocal(GetParam().text), GetParam().expected, kSecond / 100);
}

INSTANTIATE_TEST_SUITE_P(Cases, LocalTable, testing::ValuesIn(kLocalCases), CaseName());

TEST(LocalUtcOffset, FollowsTheZoneInForceNow)
{
    {
        // Each block's ScopedTimeZone holds only until the block ends, so the zones do not mix.
        ScopedTimeZone zone("Asia/Taipei");
        EXPECT_NEAR(LocalUtcOffset(), 8 * kHour, 1e-12);
    }
    {
        ScopedTimeZone zone("UTC");
        EXPECT_EQ(LocalUtcOffset(), 0);
    }
    {
        ScopedTimeZone zone("America/New_York");
        const double hours = LocalUtcOffset() / kHour;
        // Either offset is accepted, because New York is five or four hours west depending on
        // daylight saving at the time of running.
        EXPECT_TRUE(std::fabs(hours + 5) < 1e-9 || std::fabs(hours + 4) < 1e-9) << hours;
    }
    {
        // Daylight saving in force all year: standard time three hours east, daylight time four.
        ScopedTimeZone zone("XST-3XDT-4,J1/0,J365/25");
        EXPECT_NEAR(LocalUtcOffset(), 4 * kHour, 1e-12);
    }
    {
        ScopedTimeZone zone("Asia/Kolkata");
        EXPECT_NEAR(LocalUtcOffset(), 5.5 * kHour, 1e-12);
    }
}

// An offset source that always reports no offset.
std::optional<int> NoZone() { return std::nullopt; }

TEST(LocalUtcOffset, RaisesWhenTheSystemCannotTell)
{
    // Returns the source in use, so it can be put back afterwards.
    TUtcOffsetSource saved = SetUtcOffsetSource(&NoZone);
    try {
        (void)InternetDateToLocal("1 Jan 2000");
        ADD_FAILURE() << "no exception";
    } catch (const EIdFailedToRetreiveTimeZoneInfo &e) {
        EXPECT_STREQ(e.what(), "Failed attempting to retrieve time zone information.");
    }
    // Puts the system source back even after the expected exception, so later tests read the real
    // zone again.
    SetUtcOffsetSource(saved);
    EXPECT_NO_THROW((void)LocalUtcOffset());
}

} // namespace
