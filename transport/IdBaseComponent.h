// The root of the reader's components: not copyable, destroyed through the base, and the sender
// every event names.
#pragma once

#include <functional>

class TIdBaseComponent
{
public:
    TIdBaseComponent() = default;
    virtual ~TIdBaseComponent() = default;
    TIdBaseComponent(const TIdBaseComponent &) = delete;
    TIdBaseComponent &operator=(const TIdBaseComponent &) = delete;
};

// An event that only names its sender.
using TIdNotifyEvent = std::function<void(TIdBaseComponent *sender)>;
