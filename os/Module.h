// Shared modules loaded while the program runs, so that a part it needs only sometimes (the window's
// toolkit) is not loaded, linked and initialised on every start.
#pragma once

#include <string>

namespace os
{

// The address of the symbol `name` in the module file at path. The module stays loaded until the
// program ends. Nothing, with the system's reason in error, when the file or the symbol cannot be
// loaded.
void *ModuleSymbol(const std::string &path, const char *name, std::string &error);

} // namespace os
