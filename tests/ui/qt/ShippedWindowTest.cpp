// The window as a user opens it: the built mailreader program loads mailreader-window.so from beside
// itself and shows the form on the offscreen platform; a probe put into the program closes the window
// once it is shown. A module that is missing, does not export its entry point, or needs something the
// program does not export fails here, though every in-process window test still passes.
#include "app/AppTestSupport.h"
#include "support/ChildProcess.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace
{

class ShippedWindow : public testing::Test
{
protected:
    void SetUp() override
    {
#ifndef MAILREADER_PROGRAM
        GTEST_SKIP() << "built without the program";
#endif
    }

    // The program in window mode, nothing to connect to until a button is clicked, with the probe.
    TChildRun OpenWindow(const std::string &program)
    {
        const char *asan = std::getenv("ASAN_OPTIONS");
        return RunChild(program, { "--host", "127.0.0.1", "--user", "u", "--password-file", home.Write("pw", "pw\n") },
            { { "QT_QPA_PLATFORM", "offscreen" }, { "HOME", home.Path() }, { "XDG_CONFIG_HOME", home.Path() },
                { "XDG_CACHE_HOME", home.Path() }, { "LD_PRELOAD", kProbe },
                // Under AddressSanitizer its runtime must come first among the libraries loaded at
                // start, which a preloaded probe is not.
                { "ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0" } },
            30000);
    }

#ifdef MAILREADER_PROGRAM
    static constexpr const char *kProgram = MAILREADER_PROGRAM;
    static constexpr const char *kProbe = MAILREADER_WINDOW_PROBE;
#else
    static constexpr const char *kProgram = "";
    static constexpr const char *kProbe = "";
#endif
    TempDir home;
};

TEST_F(ShippedWindow, TheProgramLoadsItsModuleShowsTheWindowAndEndsWhenItCloses)
{
    TChildRun run = OpenWindow(kProgram);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("probe: the window Form1 is shown\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("mailreader:"), std::string::npos) << run.err;
}

TEST_F(ShippedWindow, WithoutItsModuleTheProgramSaysWhyAndExits1)
{
    std::filesystem::path alone = std::filesystem::path(home.Path()) / "mailreader";
    std::filesystem::copy_file(kProgram, alone);
    TChildRun run = OpenWindow(alone.string());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("mailreader: the window cannot open: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("mailreader-window.so"), std::string::npos) << run.err;
}

} // namespace
