// The test programs' main: every test starts from the same environment, whatever the machine has:
// Taipei time, the C locale, code page 950, and a temporary directory of its own that is removed
// at the end (attachment files land there).
#include "os/CodePage.h"
#include "os/System.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

int main(int argc, char **argv)
{
    setenv("TZ", "Asia/Taipei", 1);
    tzset();
    setenv("LC_ALL", "C", 1);
    os::SetSystemCodePage(950);
    os::RecordMainThread();

    std::string pattern = (std::filesystem::temp_directory_path() / "mailreader-test-XXXXXX").string();
    const char *dir = mkdtemp(pattern.data());
    if (dir)
        setenv("TMPDIR", dir, 1);

    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    if (dir) {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    return result;
}
