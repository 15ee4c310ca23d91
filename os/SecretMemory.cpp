#include "os/SecretMemory.h"

#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace os
{

bool DisableCoreDumps()
{
    const rlimit none { 0, 0 };
    const bool noCoreFile = ::setrlimit(RLIMIT_CORE, &none) == 0;
    const bool notDumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return noCoreFile && notDumpable;
}

void WipeMemory(void *bytes, std::size_t count)
{
    if (count > 0)
        ::explicit_bzero(bytes, count);
}

void WipeString(std::string &text)
{
    // Growing to the capacity never reallocates, and makes the spare bytes part of the string, so
    // that the whole buffer can be wiped without touching bytes the string does not own.
    text.resize(text.capacity());
    WipeMemory(text.data(), text.size());
    text.clear();
}

} // namespace os
