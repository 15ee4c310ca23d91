/*
 * Each formatter converts the value to a std::tm and passes it, with a strftime-style pattern, to
 * os::FormatLocaleTime.
 */
#include "app/DateFormat.h"

#include "os/System.h"

#include <ctime>

namespace
{

std::tm ToTm(TDateTime value)
{
    const TDateParts date = DecodeDate(value);
    const TTimeParts time = DecodeTime(value);
    std::tm tm {};
    tm.tm_year = date.Year - 1900;
    tm.tm_mon = date.Month - 1;
    tm.tm_mday = date.Day;
    tm.tm_hour = time.Hour;
    tm.tm_min = time.Minute;
    tm.tm_sec = time.Second;
    // Day 0 (30 December 1899) was a Saturday; the weekday matters to formats that show it.
    long long days = static_cast<long long>(value);
    // The +7 lifts a negative remainder and +6 maps day 0 to Saturday's 6 (Sunday is 0): day 1
    // gives 0, day -1 gives 5.
    tm.tm_wday = static_cast<int>(((days % 7) + 7 + 6) % 7);
    tm.tm_isdst = -1;
    return tm;
}

} // namespace

std::string FormatLongTime(TDateTime value) { return os::FormatLocaleTime(ToTm(value), "%X"); }

std::string FormatShortDate(TDateTime value) { return os::FormatLocaleTime(ToTm(value), "%x"); }

std::string FormatSortableDateTime(TDateTime value) { return os::FormatLocaleTime(ToTm(value), "%Y-%m-%d %H:%M"); }
