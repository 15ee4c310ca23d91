// The test programs' main: every test starts from the same environment, whatever the machine has.
#include "platform/os/CodePage.h"
#include "platform/os/System.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    setenv("TZ", "Asia/Taipei", 1);
    tzset();
    setenv("LC_ALL", "C", 1);
    os::SetSystemCodePage(950);
    os::RecordMainThread();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
