#include "os/System.h"

#include "os/Charset.h"

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <thread>

namespace os
{

std::optional<int> LocalUtcOffsetMinutes()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    if (now == static_cast<std::time_t>(-1) || !::localtime_r(&now, &local))
        return std::nullopt;
    return static_cast<int>(local.tm_gmtoff / 60);
}

std::string FormatLocaleTime(const std::tm &time, const char *format)
{
    // The user's LC_TIME (through LC_ALL, LC_TIME or LANG), held apart from the process locale so
    // that nothing else starts to depend on it. An unknown locale falls back to the C formats.
    static const locale_t userLocale = [] {
        locale_t locale = ::newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
        return locale ? locale : ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    }();
    char buffer[256];
    std::size_t n = ::strftime_l(buffer, sizeof buffer, format, &time, userLocale);
    std::string text(buffer, n);
    // Month and day names come in the locale's character set; the window wants code-page bytes.
    const char *codeset = ::nl_langinfo_l(CODESET, userLocale);
    if (codeset && std::strcmp(codeset, "UTF-8") == 0)
        return Utf8ToCodePage(text);
    return text;
}

namespace
{
    std::atomic<std::thread::id> &MainThreadId()
    {
        static std::atomic<std::thread::id> id {};
        return id;
    }
} // namespace

void RecordMainThread()
{
    std::thread::id none {};
    MainThreadId().compare_exchange_strong(none, std::this_thread::get_id());
}

bool IsMainThread() { return MainThreadId().load() == std::this_thread::get_id(); }

void SleepMilliseconds(int milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::int64_t MonotonicMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t CoarseMonotonicMilliseconds()
{
    timespec now {};
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0)
        return MonotonicMilliseconds();
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace os
