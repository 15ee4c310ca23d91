// The progress a long command shows: nothing for half a second, then what it does and how far, in
// the window's bar and, on a terminal, as one line on stderr that is erased when the command ends.
#include "app/Unit1.h"
#include "ui/UiTestSupport.h"

namespace
{

class CommandProgressTest : public UiTest
{
protected:
    TForm1 form;
    std::int64_t now = 1000;
    TCommandProgress &progress = form.Progress;
    TProgressBar &bar = form.ProgressBar1;

    void SetUp() override
    {
        progress.Clock = [this] { return now; };
    }
    void At(std::int64_t elapsed) { now = 1000 + elapsed; }
};

TEST_F(CommandProgressTest, ItemsShowAfterHalfASecondAndHideAtTheEnd)
{
    {
        TCommandProgress::Scope running(progress, "Receive", TCommandProgress::puItems);
        progress.SetTotal(3);
        At(100);
        progress.SetDone(1);
        At(499);
        progress.Tick();
        EXPECT_FALSE(bar.Visible()) << "a short command flickered the bar";
        // A wait that receives nothing shows it too.
        At(500);
        progress.Tick();
        ASSERT_TRUE(bar.Visible());
        EXPECT_EQ(bar.Text(), "Receive 1/3");
        EXPECT_EQ(bar.Max(), 3);
        EXPECT_EQ(bar.Position(), 1);
        // Updates come at most every 100 ms.
        At(550);
        progress.SetDone(2);
        EXPECT_EQ(bar.Position(), 1);
        At(600);
        progress.SetDone(2);
        EXPECT_EQ(bar.Position(), 2);
        EXPECT_EQ(bar.Text(), "Receive 2/3");
    }
    EXPECT_FALSE(bar.Visible());
    At(5000);
    progress.Tick();
    EXPECT_FALSE(bar.Visible()) << "the bar came back with no command running";
}

TEST_F(CommandProgressTest, BytesAddUpOverReadBracketsAgainstTheListedSize)
{
    TCommandProgress::Scope running(progress, "View", TCommandProgress::puBytes);
    progress.SetTotal(8192);
    At(600);
    progress.Work(1024); // the header
    EXPECT_EQ(bar.Text(), "View 1k/8k");
    progress.WorkEnded(1500);
    At(700);
    progress.Work(1000); // the body, in a bracket of its own
    EXPECT_EQ(bar.Position(), 2500);
    EXPECT_EQ(bar.Text(), "View 2k/8k");
    // Dot-stuffing and the end line take a little more than LIST counted: the bar stays full.
    At(800);
    progress.Work(7000);
    EXPECT_EQ(bar.Position(), 8192);
    EXPECT_EQ(bar.Max(), 8192);
}

TEST_F(CommandProgressTest, AnUnknownTotalShowsABusyBar)
{
    TCommandProgress::Scope running(progress, "View", TCommandProgress::puBytes);
    progress.SetTotal(-1);
    At(600);
    progress.Work(3000);
    EXPECT_TRUE(bar.Visible());
    EXPECT_EQ(bar.Text(), "View 2k");
    EXPECT_EQ(bar.Max(), bar.Min());
}

TEST_F(CommandProgressTest, OnATerminalTheBarIsOneLineOnStderrRewrittenAndErased)
{
    for (const bool terminal : { false, true }) {
        SCOPED_TRACE(terminal ? "terminal" : "not a terminal");
        err.str("");
        backend.ShowProgress = terminal;
        {
            TCommandProgress::Scope running(progress, "\xA6\xAC\xAB\x48", TCommandProgress::puItems); // 收信
            progress.SetTotal(2);
            At(600);
            progress.SetDone(1);
            // A line printed meanwhile (a row of --list) starts on a line of its own.
            backend.WriteLine("row 1");
            At(700);
            progress.SetDone(2);
        }
        EXPECT_EQ(err.str(), terminal ? "\r收信 1/2\x1B[K\r\x1B[K\r收信 2/2\x1B[K\r\x1B[K" : "");
        EXPECT_EQ(out.str(), "row 1\n");
        out.str("");
        now = 1000;
    }
}

} // namespace
