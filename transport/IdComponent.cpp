/*
 * Keeps a process-wide count of live components under one lock, starting the socket layer when the
 * count leaves zero and stopping it when it returns there. Each component also tracks nested
 * progress brackets per work mode in work_, formats status reports from StatusTexts, and keeps a
 * list of clients to tell when it is destroyed.
 */
#include "transport/IdComponent.h"

#include "common/IdException.h"
#include "common/IdGlobal.h"
#include "os/Socket.h"

#include <algorithm>
#include <mutex>

// Indexed by TIdStatus, so the order must follow the enum's; each of the last four entries passes
// its single argument through as the whole text.
const std::array<std::string_view, 9> StatusTexts = {
    "Resolving hostname %s.",
    "Connecting to %s.",
    "Connected.",
    "Disconnecting.",
    "Disconnected.",
    "%s",
    "%s",
    "%s",
    "%s",
};

namespace
{

// The one lock shared between threads: components may be made on any thread.
std::mutex &InstanceLock()
{
    static std::mutex lock;
    return lock;
}

int instanceCount = 0;

} // namespace

TIdComponent::TIdComponent()
{
    std::lock_guard guard(InstanceLock());
    // When the start fails, the count stays unchanged and the exception leaves no object to
    // destroy, so the next constructor tries the start again.
    if (instanceCount == 0 && !os::SocketLayerStart())
        throw EIdStackInitializationFailed("Winsock Initialization Error.");
    ++instanceCount;
}

TIdComponent::~TIdComponent()
{
    // Copy first: a client may remove itself while it is told.
    auto clients = notified_;
    for (TIdComponent *client : clients)
        client->Notification(this);
    std::lock_guard guard(InstanceLock());
    if (--instanceCount == 0)
        os::SocketLayerStop();
}

int TIdComponent::LiveInstanceCount()
{
    std::lock_guard guard(InstanceLock());
    return instanceCount;
}

void TIdComponent::StartWork(TWorkMode mode, std::int32_t countMax)
{
    Work &work = work_[mode];
    // Only the outermost StartWork sets the limit: StartWork(wmRead, 100) followed by a nested
    // StartWork(wmRead, 50) leaves WorkCountMax at 100 and raises OnWorkBegin once.
    if (++work.level == 1) {
        work.countMax = countMax;
        work.count = 0;
        if (OnWorkBegin)
            OnWorkBegin(this, mode, countMax);
    }
}

void TIdComponent::AddWork(TWorkMode mode, std::int32_t count)
{
    Work &work = work_[mode];
    if (work.level <= 0)
        return;
    // Wraps instead of overflowing on a transfer beyond 2 GiB; the count is only shown.
    work.count = static_cast<std::int32_t>(static_cast<std::uint32_t>(work.count) + static_cast<std::uint32_t>(count));
    if (OnWork)
        OnWork(this, mode, work.count);
}

void TIdComponent::FinishWork(TWorkMode mode)
{
    Work &work = work_[mode];
    if (work.level == 1 && OnWorkEnd)
        OnWorkEnd(this, mode);
    --work.level;
}

void TIdComponent::ReportStatus(TIdStatus status, std::initializer_list<std::string_view> arguments)
{
    if (!OnStatus)
        return;
    // Without arguments, one empty argument is passed, so the format still has one to take.
    std::string text = arguments.size() == 0 ? FormatText(StatusTexts[status], { std::string_view() })
                                             : FormatText(StatusTexts[status], arguments);
    OnStatus(this, status, text);
}

void TIdComponent::FreeNotification(TIdComponent *client)
{
    if (client && std::find(notified_.begin(), notified_.end(), client) == notified_.end())
        notified_.push_back(client);
}

void TIdComponent::RemoveFreeNotification(TIdComponent *client)
{
    notified_.erase(std::remove(notified_.begin(), notified_.end(), client), notified_.end());
}

void TIdComponent::Notification(TIdComponent *) { }
