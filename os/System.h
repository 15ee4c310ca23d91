// Small operating-system services: the local time zone, locale formats, threads.
// Failures come back as values; the layers above turn them into the reader's own errors.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace os
{

// Offset of local time from UTC at this moment, in minutes east of Greenwich, daylight saving
// included; nothing when the system cannot tell.
std::optional<int> LocalUtcOffsetMinutes();

// strftime with the user's LC_TIME: %X (long time) and %x (short date).
std::string FormatLocaleTime(const std::tm &time, const char *format);

// Records the calling thread as the main thread; the first call wins. Called at program start.
void RecordMainThread();
bool IsMainThread();

void SleepMilliseconds(int milliseconds);
// A monotonic clock in milliseconds, for time limits.
std::int64_t MonotonicMilliseconds();
// The same clock read coarsely (to the kernel's last tick, a few milliseconds at the most), for
// what asks it very often and needs it only roughly: read at every line a command reads, the
// precise clock cost more than the line.
std::int64_t CoarseMonotonicMilliseconds();

} // namespace os
