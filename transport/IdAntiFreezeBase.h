// The anti-freeze hook: while the connection waits on the main thread, it lets the window process
// its pending events. The transport knows only this base; the window backend supplies the pumping.
#pragma once

#include <cstdint>

class TIdAntiFreezeBase
{
public:
    // Creating one makes it the registered anti-freeze, replacing any registered before it.
    TIdAntiFreezeBase();
    // Destroying the registered one clears the registration.
    virtual ~TIdAntiFreezeBase();
    TIdAntiFreezeBase(const TIdAntiFreezeBase &) = delete;
    TIdAntiFreezeBase &operator=(const TIdAntiFreezeBase &) = delete;

    bool Active = true;
    bool ApplicationHasPriority = true;
    std::int32_t IdleTimeOut = 250;
    bool OnlyWhenIdle = true;
    // Whether a socket wait is cut into IdleTimeOut slices with a Process after each. A program
    // that has no events to handle while a command waits (the command-line modes, where nothing
    // but the waiting command runs) turns it off: each wait is then one wait, which costs a
    // system call less per reply.
    bool WaitInSlices = true;

    // Processes the window's pending events: all of them when applicationHasPriority, otherwise at
    // most one, and only when one is waiting (never blocks).
    virtual void Process(bool applicationHasPriority) = 0;
};

TIdAntiFreezeBase *RegisteredAntiFreeze();

// A registered anti-freeze exists, is active, and the caller runs on the main thread.
bool AntiFreezeActive();

// Pumps the window when AntiFreezeActive and (idle, or not OnlyWhenIdle, or force).
void AntiFreezeYield(bool idle, bool force);
