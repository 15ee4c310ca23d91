#include "os/Module.h"

#include <dlfcn.h>

namespace os
{

void *ModuleSymbol(const std::string &path, const char *name, std::string &error)
{
    // Every reference is resolved now, so a module that does not fit fails here, with a reason,
    // and never later in the middle of a call.
    void *module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char *reason = ::dlerror();
        error = reason ? reason : "cannot load " + path;
        return nullptr;
    }
    ::dlerror();
    void *symbol = ::dlsym(module, name);
    if (!symbol) {
        const char *reason = ::dlerror();
        error = reason ? reason : std::string("no symbol ") + name + " in " + path;
    }
    return symbol;
}

} // namespace os
