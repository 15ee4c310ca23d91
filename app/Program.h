// The program as the command line asks for it, apart from the window toolkit, which the caller
// supplies: the app library knows no toolkit.
#pragma once

#include "app/Settings.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class TUiBackend;

using TBackendFactory = std::function<std::unique_ptr<TUiBackend>()>;

// Parses the arguments (after the program name), resolves the settings, creates the form and runs
// the window (a backend from makeWindowBackend) or a console mode (a console backend on out and
// err). Returns the exit status: 0 done, 1 an error the window would have reported (its text on
// err) or output that could not be written, 2 bad usage or settings (the reason and the usage text
// on err).
int RunProgram(const std::vector<std::string> &arguments, const TEnvironment &environment, std::ostream &out,
    std::ostream &err, const TBackendFactory &makeWindowBackend);
