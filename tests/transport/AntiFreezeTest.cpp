/*
 * Tests for the anti-freeze hook. A TIdAntiFreezeBase subclass is registered while it is alive.
 * AntiFreezeYield passes its calls to that object's Process, depending on the arguments and the
 * object's OnlyWhenIdle and Active flags. A call made from another thread never reaches Process.
 */
#include "transport/IdAntiFreezeBase.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{

// Counts the Process calls and keeps the last priority flag, so a test can see which yields got
// through.
struct CountingAntiFreeze : TIdAntiFreezeBase {
    int calls = 0;
    bool lastPriority = false;
    void Process(bool applicationHasPriority) override
    {
        ++calls;
        lastPriority = applicationHasPriority;
    }
};

TEST(AntiFreeze, RegistrationFollowsLifetime)
{
    EXPECT_EQ(RegisteredAntiFreeze(), nullptr);
    {
        CountingAntiFreeze first;
        EXPECT_EQ(RegisteredAntiFreeze(), &first);
        {
            CountingAntiFreeze second;
            EXPECT_EQ(RegisteredAntiFreeze(), &second);
        }
        // Destroying the inner instance does not put the outer one back: nothing is registered
        // until another instance is made.
        EXPECT_EQ(RegisteredAntiFreeze(), nullptr);
    }
    EXPECT_FALSE(AntiFreezeActive());
}

TEST(AntiFreeze, YieldsOnlyWhenIdleByDefault)
{
    CountingAntiFreeze af;
    AntiFreezeYield(false, false);
    EXPECT_EQ(af.calls, 0);
    AntiFreezeYield(true, false);
    EXPECT_EQ(af.calls, 1);
    EXPECT_TRUE(af.lastPriority);
    AntiFreezeYield(false, true);
    EXPECT_EQ(af.calls, 2);
    af.OnlyWhenIdle = false;
    af.ApplicationHasPriority = false;
    AntiFreezeYield(false, false);
    EXPECT_EQ(af.calls, 3);
    EXPECT_FALSE(af.lastPriority);
    // With Active cleared, no call reaches Process, whatever the arguments.
    af.Active = false;
    AntiFreezeYield(true, true);
    EXPECT_EQ(af.calls, 3);
}

TEST(AntiFreeze, NeverPumpsFromAnotherThread)
{
    CountingAntiFreeze af;
    // The yield runs on a second thread, and Process is not called for it.
    std::thread([] { AntiFreezeYield(true, true); }).join();
    EXPECT_EQ(af.calls, 0);
}

} // namespace
