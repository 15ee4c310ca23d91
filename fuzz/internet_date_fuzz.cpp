// A "Date" value parsed, its zone read, and converted to local time.
#include "common/DateTime.h"
#include "message/IdInternetDate.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string rest = text;
    const TDateTime parsed = ParseInternetDate(rest);
    // What is left is never longer than what went in, and every parse gives a finite date in range.
    if (rest.size() > text.size() || !std::isfinite(parsed) || std::fabs(parsed) > 3000000)
        std::abort();
    (void)ZoneOffsetOf(rest);
    (void)DecodeDate(InternetDateToLocal(text));
    (void)DayNameNumber(text);
    (void)MonthNameNumber(text);
    return 0;
}
