// Date-time values in the user's locale formats, as code-page bytes for the window.
#pragma once

#include "common/DateTime.h"

#include <string>

// The time of day in the long time format (the calendar date is not shown).
std::string FormatLongTime(TDateTime value);
// The calendar date in the short date format (no time of day).
std::string FormatShortDate(TDateTime value);

// The date and time of day as "2026-12-16 14:05", which reads the same in every locale and sorts
// as the moments do.
std::string FormatSortableDateTime(TDateTime value);
