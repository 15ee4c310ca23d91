/*
 * Parses "Date" header values into TDateTime. ParseInternetDate reads the date and time and hands
 * back the rest of the text. ZoneOffsetOf reads a numeric zone from that rest, and
 * InternetDateToLocal combines both with LocalUtcOffset. The offset function sits in one
 * function-local static pointer, shared process-wide, which SetUtcOffsetSource swaps.
 */
#include "message/IdInternetDate.h"

#include "common/IdException.h"
#include "common/IdGlobal.h"
#include "os/System.h"

#include <array>
#include <cstdint>

namespace
{

constexpr std::array<std::string_view, 7> kDayNames = { "SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT" };
constexpr std::array<std::string_view, 12> kMonthNames
    = { "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC" };

// The search is linear and case-insensitive, and the result is the 1-based position.
template <std::size_t N> int NumberIn(const std::array<std::string_view, N> &names, std::string_view text)
{
    for (std::size_t i = 0; i < N; ++i)
        if (SameText(names[i], text))
            return static_cast<int>(i + 1);
    return 0;
}

// Day, month and year are held as 16-bit unsigned numbers, so a written number wraps the way it
// always has (a year of 67436 reads as 1900).
std::uint16_t Word(std::int32_t value) { return static_cast<std::uint16_t>(value); }

TUtcOffsetSource &OffsetSource()
{
    static TUtcOffsetSource source = &os::LocalUtcOffsetMinutes;
    return source;
}

} // namespace

int DayNameNumber(std::string_view text) { return NumberIn(kDayNames, text); }

int MonthNameNumber(std::string_view text) { return NumberIn(kMonthNames, text); }

TDateTime ParseInternetDate(std::string &text)
{
    const std::string work = Trim(text);
    std::string_view rest(work);
    // Every way out hands back what is left of the text at that moment.
    auto finish = [&](TDateTime value) {
        text = std::string(rest);
        return value;
    };
    if (rest.empty())
        return finish(0);

    // Only the first three characters are tested, so "Tue," and "Tuesday" both count as a weekday;
    // the whole first word is then cut.
    if (DayNameNumber(rest.substr(0, 3)) != 0) {
        CutToken(rest, " "); // the weekday and any comma after it
        rest = TrimLeftView(rest);
    }

    const int dash = TextPos("-", rest);
    const int space = TextPos(" ", rest);
    // Dashes are the delimiter only when a dash comes after the first character and before the
    // first space. "12-Jan-2003 10:00" uses "-", while "12 Jan 2003 10:00 -0500" uses " ".
    const std::string_view delimiter = (dash >= 2 && space > 0 && dash < space) ? "-" : " ";

    std::uint16_t day = 0;
    std::uint16_t month = 0;
    auto readDay = [&] {
        // A day that is not a number reads as 1.
        day = Word(StrToIntDef(CutToken(rest, delimiter), 1));
        rest = TrimLeftView(rest);
    };
    auto readMonth = [&] {
        month = static_cast<std::uint16_t>(MonthNameNumber(CutToken(rest, delimiter)));
        rest = TrimLeftView(rest);
    };
    std::string_view peek = rest;
    // The first token is tested on a copy, so rest is unchanged when it is no month name. "Jan 12
    // ..." reads the month first.
    if (MonthNameNumber(CutToken(peek, delimiter, false)) != 0) {
        readMonth();
        readDay();
    } else {
        readDay();
        readMonth();
    }

    // A token that is no year is taken for a time written before the year (the asctime order).
    std::string_view token = CutToken(rest, " ");
    // In asctime order, "Jan 12 10:00:00 2003" leaves the token "10:00:00". It reads as 1900, so
    // the year comes from "2003" and rest becomes the time.
    std::uint16_t year = Word(StrToIntDef(token, 1900));
    if (year == 1900) {
        year = Word(StrToIntDef(rest, 1900));
        rest = token;
    }
    // Two-digit years: 0 to 79 become 2000 to 2079, and 80 to 99 become 1980 to 1999. For example,
    // "03" gives 2003.
    if (year < 80)
        year = static_cast<std::uint16_t>(year + 2000);
    else if (year < 100)
        year = static_cast<std::uint16_t>(year + 1900);

    TDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result))
        return finish(0);

    // The time is read only when a colon remains. "10:05" gives 10 hours, 5 minutes and 0 seconds.
    if (TextPos(":", rest) > 0) {
        std::string_view time = CutToken(rest, " ");
        const std::int32_t hours = StrToIntDef(CutToken(time, ":"), 0);
        const std::int32_t minutes = StrToIntDef(CutToken(time, ":"), 0);
        const std::int32_t seconds = StrToIntDef(CutToken(time, " "), 0);
        TDateTime timeOfDay = 0;
        if (!TryEncodeTime(hours, minutes, seconds, 0, timeOfDay))
            return finish(0);
        result += timeOfDay;
    }
    rest = TrimLeftView(rest);
    return finish(result);
}

TDateTime ZoneOffsetOf(std::string_view text)
{
    // Only the first five characters count, so "+0530 (IST)" still reads as +0530.
    std::string_view zone = TrimView(text).substr(0, 5);
    if (zone.size() < 5 || (zone[0] != '+' && zone[0] != '-'))
        return 0;
    std::int32_t hours = 0;
    std::int32_t minutes = 0;
    TDateTime offset = 0;
    if (!TryStrToInt(zone.substr(1, 2), hours) || !TryStrToInt(zone.substr(3, 2), minutes)
        || !TryEncodeTime(hours, minutes, 0, 0, offset))
        return 0;
    // For "-0500", the time 05:00 encodes as 5/24 of a day and is negated.
    return zone[0] == '-' ? -offset : offset;
}

TDateTime LocalUtcOffset()
{
    std::optional<int> minutesEast = OffsetSource()();
    if (!minutesEast)
        throw EIdFailedToRetreiveTimeZoneInfo("Failed attempting to retrieve time zone information.");
    // Minutes divided by 1440 give a day fraction: 60 gives about 0.0417.
    return *minutesEast / 1440.0;
}

TDateTime InternetDateToLocal(std::string_view text)
{
    std::string rest(text);
    TDateTime t = ParseInternetDate(rest);
    TDateTime zone = rest.size() >= 5 ? ZoneOffsetOf(rest) : 0;
    // Example: 10:00 at -0500 with local +0100 gives 10:00 + 5h + 1h = 16:00.
    return t - zone + LocalUtcOffset();
}

TUtcOffsetSource SetUtcOffsetSource(TUtcOffsetSource source)
{
    TUtcOffsetSource previous = OffsetSource();
    OffsetSource() = source ? source : &os::LocalUtcOffsetMinutes;
    return previous;
}
