/*
 * Tests for TIdComponent. ReportStatus turns a status code and its arguments into a text passed to
 * OnStatus, together with the sender and code. StartWork, AddWork and FinishWork keep a nesting
 * level, a maximum and a running count for each work mode. OnWorkBegin, OnWork and OnWorkEnd fire
 * only inside the outermost bracket. A static counter tracks live instances, and FreeNotification
 * makes a component's destruction call Notification on the watcher it was given.
 */
#include "transport/IdComponent.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

struct Reports {
    std::vector<std::string> texts;
    // Returns a callback that records every status text and ignores the sender and the code.
    TIdStatusEvent Handler()
    {
        return [this](TIdBaseComponent *, TIdStatus, const std::string &text) { texts.push_back(text); };
    }
};

TEST(Component, StatusTextsAreFormattedWithTheArguments)
{
    TIdComponent component;
    Reports reports;
    component.OnStatus = reports.Handler();
    component.ReportStatus(hsResolving, { "mail.example.com" });
    component.ReportStatus(hsConnecting, { "127.0.0.1" });
    // hsConnected ignores its argument and gives "Connected."; ftpAborted gives an empty text
    // here.
    component.ReportStatus(hsConnected, { "ignored" });
    component.ReportStatus(hsDisconnecting);
    component.ReportStatus(hsDisconnected);
    component.ReportStatus(hsStatusText, { "free text" });
    component.ReportStatus(ftpAborted);
    EXPECT_EQ(reports.texts,
        (std::vector<std::string> { "Resolving hostname mail.example.com.", "Connecting to 127.0.0.1.", "Connected.",
            "Disconnecting.", "Disconnected.", "free text", "" }));
}

TEST(Component, StatusReportNamesTheComponentAndStatus)
{
    TIdComponent component;
    TIdBaseComponent *sender = nullptr;
    TIdStatus status = hsStatusText;
    component.OnStatus = [&](TIdBaseComponent *s, TIdStatus st, const std::string &) {
        sender = s;
        status = st;
    };
    component.ReportStatus(hsDisconnecting);
    EXPECT_EQ(sender, &component);
    EXPECT_EQ(status, hsDisconnecting);
}

TEST(Component, WorkBracketsNestAndCountOnlyInside)
{
    TIdComponent component;
    std::vector<std::string> events;
    component.OnWorkBegin = [&](TIdBaseComponent *, TWorkMode mode, std::int32_t max) {
        events.push_back("begin " + std::to_string(mode) + " " + std::to_string(max));
    };
    component.OnWork = [&](TIdBaseComponent *, TWorkMode mode, std::int32_t count) {
        events.push_back("work " + std::to_string(mode) + " " + std::to_string(count));
    };
    component.OnWorkEnd = [&](TIdBaseComponent *, TWorkMode mode) { events.push_back("end " + std::to_string(mode)); };

    component.AddWork(wmRead, 5); // outside a bracket: not counted
    component.StartWork(wmRead, 100);
    component.AddWork(wmRead, 10);
    component.StartWork(wmRead, 999); // nested: no new begin, the count goes on
    component.AddWork(wmRead, 3);
    component.AddWork(wmWrite, 7); // the other mode has no bracket
    component.FinishWork(wmRead);
    // The first FinishWork only lowers the level to 1 and fires no event; "end 0" comes from the
    // second one.
    EXPECT_EQ(component.WorkLevel(wmRead), 1);
    component.FinishWork(wmRead);
    EXPECT_EQ(component.WorkLevel(wmRead), 0);
    EXPECT_EQ(component.WorkCountMax(wmRead), 100);
    // The count is 10 + 3 = 13. The 5 added outside the bracket and the nested maximum of 999
    // change nothing, and OnWork receives the running total ("work 0 13"), not the increment.
    EXPECT_EQ(component.WorkCount(wmRead), 13);
    EXPECT_EQ(component.WorkCount(wmWrite), 0);
    EXPECT_EQ(events, (std::vector<std::string> { "begin 0 100", "work 0 10", "work 0 13", "end 0" }));
}

TEST(Component, LiveInstancesAreCounted)
{
    // The check compares against the count taken before, so instances alive elsewhere do not
    // affect it.
    int before = TIdComponent::LiveInstanceCount();
    {
        TIdComponent first;
        TIdComponent second;
        EXPECT_EQ(TIdComponent::LiveInstanceCount(), before + 2);
    }
    EXPECT_EQ(TIdComponent::LiveInstanceCount(), before);
}

TEST(Component, DestructionTellsTheComponentsThatAskedForIt)
{
    // Records which component's destruction was reported to it.
    struct Watcher : TIdComponent {
        TIdComponent *gone = nullptr;
        void Notification(TIdComponent *destroyed) override { gone = destroyed; }
    };
    Watcher watcher;
    TIdComponent *address = nullptr;
    {
        TIdComponent watched;
        address = &watched;
        watched.FreeNotification(&watcher);
    }
    // The watched component's destructor passed its own address to the watcher.
    EXPECT_EQ(watcher.gone, address);
}

} // namespace
