// The controlling terminal, for the console mode's password prompt, and whether the standard
// streams are terminals.
#pragma once

#include <optional>
#include <string>

namespace os
{

// Whether standard input is a terminal.
bool StdinIsTerminal();
// Whether standard output is a terminal.
bool StdoutIsTerminal();
// Whether standard error is a terminal.
bool StderrIsTerminal();

// Writes prompt to standard error and reads one line from the terminal on standard input with echo
// switched off; the echo setting is restored whatever happens. The line end is not part of the
// result. Nothing when standard input is not a terminal or the input ends before a line.
std::optional<std::string> ReadPasswordNoEcho(const std::string &prompt);

} // namespace os
