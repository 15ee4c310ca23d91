// Stands in for the window's anti-freeze in the transport tests: counts the yields and may act once
// as a window event would (closing the connection, for one).
#pragma once

#include "transport/IdAntiFreezeBase.h"

#include <atomic>
#include <functional>
#include <utility>

struct StubAntiFreeze : TIdAntiFreezeBase {
    std::atomic<int> yields { 0 }; // a scripted server's thread may watch it
    // Runs at the next yield only.
    std::function<void()> onYield;
    void Process(bool) override
    {
        ++yields;
        if (onYield)
            std::exchange(onYield, nullptr)();
    }
};
