// A component of the transport: status reports, progress brackets, and the count of live
// components that starts the socket layer with the first one and stops it with the last.
#pragma once

#include "transport/IdBaseComponent.h"

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Time limits in milliseconds, with two special values.
constexpr std::int32_t DefaultTimeLimit = -1; // the owner's default
constexpr std::int32_t NoTimeLimit = -2; // wait without limit

enum TIdStatus {
    hsResolving,
    hsConnecting,
    hsConnected,
    hsDisconnecting,
    hsDisconnected,
    hsStatusText,
    ftpTransfer,
    ftpReady,
    ftpAborted,
};

// The format of each status report, indexed by TIdStatus.
extern const std::array<std::string_view, 9> StatusTexts;

enum TWorkMode { wmRead, wmWrite };

using TIdStatusEvent = std::function<void(TIdBaseComponent *sender, TIdStatus status, const std::string &statusText)>;
using TWorkBeginEvent = std::function<void(TIdBaseComponent *sender, TWorkMode workMode, std::int32_t workCountMax)>;
using TWorkEvent = std::function<void(TIdBaseComponent *sender, TWorkMode workMode, std::int32_t workCount)>;
using TWorkEndEvent = std::function<void(TIdBaseComponent *sender, TWorkMode workMode)>;

class TIdComponent : public TIdBaseComponent
{
public:
    // The first live component starts the socket layer; raises EIdStackInitializationFailed
    // "Winsock Initialization Error." when it does not start.
    TIdComponent();
    ~TIdComponent() override;

    TIdStatusEvent OnStatus;
    TWorkBeginEvent OnWorkBegin;
    TWorkEvent OnWork;
    TWorkEndEvent OnWorkEnd;

    // Progress brackets per mode: nested StartWork/FinishWork pairs; only the outermost raises
    // OnWorkBegin and OnWorkEnd, and AddWork counts only inside a bracket.
    virtual void StartWork(TWorkMode mode, std::int32_t countMax);
    virtual void AddWork(TWorkMode mode, std::int32_t count);
    virtual void FinishWork(TWorkMode mode);

    std::int32_t WorkLevel(TWorkMode mode) const { return work_[mode].level; }
    std::int32_t WorkCountMax(TWorkMode mode) const { return work_[mode].countMax; }
    std::int32_t WorkCount(TWorkMode mode) const { return work_[mode].count; }

    // Formats the StatusTexts entry of status with the arguments and raises OnStatus, when set.
    void ReportStatus(TIdStatus status, std::initializer_list<std::string_view> arguments = {});

    // Asks for Notification(this) on client when this component is destroyed, so that a client
    // holding a pointer to it can forget it.
    void FreeNotification(TIdComponent *client);
    void RemoveFreeNotification(TIdComponent *client);

    // How many components exist in the process right now.
    static int LiveInstanceCount();

protected:
    virtual void Notification(TIdComponent *destroyed);

private:
    struct Work {
        std::int32_t level = 0;
        std::int32_t countMax = 0;
        std::int32_t count = 0;
    };
    std::array<Work, 2> work_ {};
    std::vector<TIdComponent *> notified_;
};
