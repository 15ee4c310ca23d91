// Date-time values: day counts from 30 December 1899 (day 0), the fraction being the time of day.
#pragma once

#include <cstdint>

using TDateTime = double;

struct TDateParts {
    int Year = 1899;
    int Month = 12;
    int Day = 30;
};

struct TTimeParts {
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int MilliSecond = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// False for a year outside 1 to 9999, a month outside 1 to 12 or a day outside the month.
bool TryEncodeDate(int year, int month, int day, TDateTime &date);
// False for hours of 24 or more, minutes or seconds of 60 or more, or milliseconds of 1000 or more.
bool TryEncodeTime(int hour, int minute, int second, int milliSecond, TDateTime &time);

TDateParts DecodeDate(TDateTime value);
TTimeParts DecodeTime(TDateTime value);
