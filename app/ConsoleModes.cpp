#include "app/ConsoleModes.h"

#include "app/Unit1.h"
#include "platform/ui/Application.h"
#include "platform/ui/ConsoleBackend.h"

namespace
{

// A click as the user makes it: an error goes to the error report. False when it did.
bool UserClick(TButton &button)
{
    return Application().HandleEvent([&] { button.Click(); });
}

bool RunCheck(TForm1 &form, const std::string &, TConsoleBackend &console)
{
    if (!UserClick(form.Button1))
        return false;
    console.WriteLine(form.Label1.Caption());
    return true;
}

} // namespace

const std::vector<TConsoleMode> &ConsoleModes()
{
    static const std::vector<TConsoleMode> modes = {
        { "check", nullptr, "connect and log in (the Connect button), print the status", RunCheck },
    };
    return modes;
}

const TConsoleMode *FindConsoleMode(const std::string &option)
{
    for (const TConsoleMode &mode : ConsoleModes())
        if (option == mode.Option)
            return &mode;
    return nullptr;
}
