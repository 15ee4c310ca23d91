// Facts about the running program itself.
#pragma once

#include <string>

namespace os
{

// The full path of the running program's file; empty when the system cannot tell.
std::string ExecutablePath();

} // namespace os
