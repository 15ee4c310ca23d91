// Dates of the "Date" header field. The parser is tolerant of what mail software writes (weekday or
// none, day and month in either order, dashes or spaces, two- or four-digit years, the year before or
// after the time, numeric zones or zone names) and never fails: what it cannot read gives 0.
#pragma once

#include "common/DateTime.h"

#include <optional>
#include <string>
#include <string_view>

// Position in "SUN".."SAT" (1 to 7) or "JAN".."DEC" (1 to 12) of the whole text, without regard to
// case; 0 for anything else ("January" included).
int DayNameNumber(std::string_view text);
int MonthNameNumber(std::string_view text);

// The date and time written at the start of text, 0 when the text is empty or the date or time is
// invalid. text becomes what follows the time, trimmed on the left: normally the zone.
TDateTime ParseInternetDate(std::string &text);

// A numeric zone "+hhmm" or "-hhmm" as a signed day fraction; 0 for zone names, for anything shorter
// than five characters and for hours or minutes out of range.
TDateTime ZoneOffsetOf(std::string_view text);

// The offset of local time from UTC in force now (east positive), daylight saving included. Raises
// EIdFailedToRetreiveTimeZoneInfo when the system cannot tell it.
TDateTime LocalUtcOffset();

// The date-time of a "Date" value in local time: the parsed time, less its zone, plus LocalUtcOffset.
TDateTime InternetDateToLocal(std::string_view text);

// Where LocalUtcOffset asks for the minutes east of UTC; os::LocalUtcOffsetMinutes unless a test has
// put another source in. Returns the source it replaces.
using TUtcOffsetSource = std::optional<int> (*)();
TUtcOffsetSource SetUtcOffsetSource(TUtcOffsetSource source);
