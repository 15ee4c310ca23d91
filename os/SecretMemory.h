// Keeping a secret (the password) out of the places it could leak from after use: a core dump of
// the process, and freed memory that a later dump or a debugger could read.
#pragma once

#include <cstddef>
#include <string>

namespace os
{

// Turns off core dumps for this process for good: no core file (the limit is lowered to 0, soft
// and hard) and no dump by any other means (the process is marked not dumpable, which also keeps
// other processes of the same user from attaching to it). True when both took effect.
bool DisableCoreDumps();

// Overwrites the bytes with zeros in a way the compiler cannot leave out.
void WipeMemory(void *bytes, std::size_t count);

// Overwrites the whole of the string's buffer, its spare capacity included, and empties it. The
// buffer stays allocated, so the string may be reused.
void WipeString(std::string &text);

// Wipes the string when it goes out of scope, by return or by exception.
class TWipeOnExit
{
public:
    explicit TWipeOnExit(std::string &text)
        : text_(text)
    {
    }
    ~TWipeOnExit() { WipeString(text_); }
    TWipeOnExit(const TWipeOnExit &) = delete;
    TWipeOnExit &operator=(const TWipeOnExit &) = delete;

private:
    std::string &text_;
};

} // namespace os
