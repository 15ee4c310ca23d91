// Scoped settings of the process environment that the message tests depend on: the time zone and the
// system code page. Each restores what was there before.
#pragma once

#include "os/CodePage.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char *zone)
    {
        if (const char *old = std::getenv("TZ"))
            saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    std::optional<std::string> saved_;
};

class ScopedCodePage
{
public:
    explicit ScopedCodePage(int codePage)
        : saved_(os::SystemCodePage())
    {
        os::SetSystemCodePage(codePage);
    }
    ~ScopedCodePage() { os::SetSystemCodePage(saved_); }
    ScopedCodePage(const ScopedCodePage &) = delete;
    ScopedCodePage &operator=(const ScopedCodePage &) = delete;

private:
    int saved_;
};
