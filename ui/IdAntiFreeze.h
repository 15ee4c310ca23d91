// The anti-freeze component: while the connection waits on the main thread, it lets the running
// backend handle the window's pending events.
#pragma once

#include "transport/IdAntiFreezeBase.h"

#include <functional>

class TIdAntiFreeze : public TIdAntiFreezeBase
{
public:
    using TIdAntiFreezeBase::TIdAntiFreezeBase;

    // All pending events when the application has priority; otherwise at most one, without waiting.
    void Process(bool applicationHasPriority) override;

    // Runs at the start of each Process, before the window's events: what a waiting command wants
    // the window to show (how far it is) is then painted in the same pass.
    std::function<void()> OnProcess;
};
