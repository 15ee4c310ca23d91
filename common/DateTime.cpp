/*
 * Converts between calendar dates and times and TDateTime values. DaysBeforeYear counts days in
 * the proleptic Gregorian calendar from 0001-01-01, and kDayZero shifts that count so 1899-12-30
 * is 0. Decoding adds kDayZero back and searches forward for the year and then the month.
 */
#include "common/DateTime.h"

#include <cmath>

namespace
{

// Days from 1 January of year 1 (proleptic Gregorian, counted from 0) to 30 December 1899.
constexpr std::int64_t kDayZero = 693593;

// This is 365 days per earlier year plus its leap days. For 1899, y is 1898, giving 692770 + 474 -
// 18 + 4 = 693230. Adding January to November (334) and 29 more days gives 693593, which is
// kDayZero.
std::int64_t DaysBeforeYear(std::int64_t year)
{
    std::int64_t y = year - 1;
    return y * 365 + y / 4 - y / 100 + y / 400;
}

} // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month)
{
    static constexpr int days[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (month < 1 || month > 12)
        return 0;
    return (month == 2 && IsLeapYear(year)) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime &date)
{
    // Checking against DaysInMonth accepts 29 February only in leap years.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    std::int64_t days = DaysBeforeYear(year);
    for (int m = 1; m < month; ++m)
        days += DaysInMonth(year, m);
    days += day - 1;
    // For example, 1900-01-01 gives 693595 - 693593 = 2.
    date = static_cast<TDateTime>(days - kDayZero);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int milliSecond, TDateTime &time)
{
    if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 || milliSecond < 0
        || milliSecond >= 1000)
        return false;
    // The time is milliseconds over the 86400000 of a day, so 12:00 gives 0.5.
    time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + milliSecond) / 86400000.0;
    return true;
}

TDateParts DecodeDate(TDateTime value)
{
    // The whole day counts toward zero, as the platform's convention has it for negative values too.
    std::int64_t days = static_cast<std::int64_t>(std::trunc(value)) + kDayZero; // days since 0001-01-01
    TDateParts parts;
    // Days before 0001-01-01 leave the default parts, 1899-12-30.
    if (days < 0)
        return parts;
    // At most 366 days per year keeps this start at or below the true year. Example: 693593 / 366
    // + 1 = 1896, and the loop then steps forward to 1899.
    std::int64_t year = days / 366 + 1; // never too large; step forward from here
    while (DaysBeforeYear(year + 1) <= days)
        ++year;
    std::int64_t rest = days - DaysBeforeYear(year);
    int month = 1;
    while (rest >= DaysInMonth(static_cast<int>(year), month)) {
        rest -= DaysInMonth(static_cast<int>(year), month);
        ++month;
    }
    parts.Year = static_cast<int>(year);
    parts.Month = month;
    parts.Day = static_cast<int>(rest) + 1;
    return parts;
}

TTimeParts DecodeTime(TDateTime value)
{
    // fabs reads a negative value's fraction as the time too, so -1.25 gives 06:00.
    double fraction = std::fabs(value - std::trunc(value));
    std::int64_t ms = std::llround(fraction * 86400000.0);
    // A fraction that rounds up to a whole day is clamped to 23:59:59.999, so no day is carried
    // over.
    if (ms >= 86400000)
        ms = 86400000 - 1;
    TTimeParts parts;
    parts.Hour = static_cast<int>(ms / 3600000);
    parts.Minute = static_cast<int>(ms / 60000 % 60);
    parts.Second = static_cast<int>(ms / 1000 % 60);
    parts.MilliSecond = static_cast<int>(ms % 1000);
    return parts;
}
