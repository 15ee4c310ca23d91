// The console modes: each runs the window's commands on the console backend and prints what the
// window would show. A new mode is one row of the table in ConsoleModes.cpp and one function.
#pragma once

#include <string>
#include <vector>

class TConsoleBackend;
class TForm1;

struct TConsoleMode {
    // The option that selects the mode, without its dashes.
    const char *Option;
    // The option's argument's name in the usage text, or nullptr for none.
    const char *Argument;
    const char *Help;
    // Clicks what the mode names on the form and prints what the window shows. An error the
    // window would report goes to the console's error box and ends the mode: false then.
    bool (*Run)(TForm1 &form, const std::string &argument, TConsoleBackend &console);
    // For a mode with an argument: whether the argument is well-formed, and what the usage error
    // says it must be when it is not.
    bool (*ArgumentValid)(const std::string &argument) = nullptr;
    const char *ArgumentExpected = nullptr;
};

const std::vector<TConsoleMode> &ConsoleModes();
const TConsoleMode *FindConsoleMode(const std::string &option);
