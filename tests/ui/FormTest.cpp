/*
 * Checks the form layer without a window system. A form's commands are guarded: a click during a
 * running command's wait is refused, and a close during it aborts the command and is held back
 * until the command ends. The other tests cover anti-freeze yields, anchor layout, font
 * inheritance, and the list view and rich edit models. The command tests post events to the
 * backend before a click so that they run inside the command's own wait loop.
 */
#include "ui/Form.h"

#include "UiTestSupport.h"
#include "common/IdException.h"
#include "ui/IdAntiFreeze.h"
#include "ui/ListView.h"
#include "ui/RichEdit.h"
#include "ui/StdCtrls.h"

namespace
{

// A form whose command waits like a network call: it pumps the backend until told to stop, and
// fails when its "connection" has been dropped.
class WaitingForm : public TForm
{
public:
    TButton Start { *this, "Start" };
    TButton Other { *this, "Other" };
    TLabel Status { *this, "Status" };
    int refusals = 0;
    int aborts = 0;
    int otherRuns = 0;
    bool finishWaiting = false;
    bool dropped = false;
    bool completed = false;

    WaitingForm()
    {
        // Each pass of the loop pumps the queue, so posted events run during the wait. dropped is
        // checked before the pump and makes the command throw as a lost connection would. Once the
        // backend has nothing left, the loop ends as if the reply came.
        Start.OnClick = Command([this](TObject *) {
            while (!finishWaiting) {
                if (dropped)
                    throw EIdClosedSocket("Disconnected.");
                Application().ProcessMessages();
                if (!finishWaiting && !dropped && backendIdle())
                    finishWaiting = true; // nothing left to simulate: the "reply" arrives
            }
            Status.SetCaption("done");
            completed = true;
        });
        Other.OnClick = Command([this](TObject *) { ++otherRuns; });
    }

    // The default ends the wait on the first pass; CommandTest points it at its backend's queue
    // instead.
    std::function<bool()> backendIdle = [] { return true; };

protected:
    // Marks the connection dropped, so the next pass of the wait loop throws.
    void AbortCommand() override
    {
        ++aborts;
        dropped = true;
    }
    void CommandRefused(TObject *) override { ++refusals; }
};

void UserClick(TButton &button)
{
    // A click sent through HandleEvent, so that an error escaping the command is reported as a
    // real event's would be.
    Application().HandleEvent([&] { button.Click(); });
}

class CommandTest : public UiTest
{
protected:
    WaitingForm form;
    void SetUp() override
    {
        UiTest::SetUp();
        form.backendIdle = [this] { return backend.PendingCount() == 0; };
    }
};

TEST_F(CommandTest, ASecondCommandDuringAWaitIsRefusedAndTheFirstCompletes)
{
    // Both posted clicks run during Start's wait and are refused, Other and the nested Start
    // alike: refusals ends at 2 and otherRuns at 0.
    backend.Post([&] { form.Other.Click(); });
    backend.Post([&] { form.Start.Click(); });
    UserClick(form.Start);
    EXPECT_TRUE(form.completed);
    EXPECT_EQ(form.refusals, 2);
    EXPECT_EQ(form.otherRuns, 0);
    EXPECT_FALSE(form.CommandRunning());
    // Once the first has ended, commands run again.
    UserClick(form.Other);
    EXPECT_EQ(form.otherRuns, 1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CommandTest, ClosingDuringAWaitAbortsSilentlyAndClosesWhenTheCommandEnds)
{
    // The first Close calls AbortCommand once and only marks the form for closing. The second
    // leaves aborts at 1. The Other click posted after it is refused, and the throw from dropped
    // is not shown.
    backend.Post([&] {
        form.Close();
        EXPECT_FALSE(form.Closed()); // the command still runs
        form.Close(); // a second close changes nothing
    });
    backend.Post([&] { form.Other.Click(); });
    UserClick(form.Start);
    EXPECT_EQ(form.aborts, 1);
    EXPECT_FALSE(form.completed);
    EXPECT_TRUE(form.Closed());
    EXPECT_FALSE(form.CommandRunning());
    EXPECT_TRUE(boxes.empty()) << "the aborted command's error must not be shown";
    EXPECT_EQ(form.otherRuns, 0);
    UserClick(form.Other);
    // A closed form starts no command.
    EXPECT_EQ(form.otherRuns, 0) << "no command starts on a closed form";
}

TEST_F(CommandTest, ACommandThatFinishesDespiteTheCloseStillClosesTheForm)
{
    backend.Post([&] {
        // In the same event the close is asked for and the reply arrives, so the loop ends
        // normally. The held-back close still happens afterwards.
        form.Close();
        form.finishWaiting = true;
        form.dropped = false; // the reply had already arrived
    });
    UserClick(form.Start);
    EXPECT_TRUE(form.completed);
    EXPECT_TRUE(form.Closed());
}

TEST_F(CommandTest, ErrorsOfCommandsAreReportedWhenNoCloseIsPending)
{
    form.Start.OnClick = form.Command([](TObject *) { throw EIdNotConnected("Not Connected"); });
    UserClick(form.Start);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "Not Connected.");
    EXPECT_FALSE(form.CommandRunning());
}

TEST_F(CommandTest, CloseWithoutACommandClosesAtOnce)
{
    // With no command running, Close closes at once and never calls AbortCommand.
    form.Close();
    EXPECT_TRUE(form.Closed());
    EXPECT_EQ(form.aborts, 0);
}

TEST_F(CommandTest, TheAntiFreezePumpsAllEventsOrOne)
{
    TIdAntiFreeze antiFreeze;
    int handled = 0;
    for (int i = 0; i < 3; ++i)
        backend.Post([&] { ++handled; });
    // Without priority each yield handles one event (1, then 2). With priority a yield drains all
    // pending events: the third and a new one give 4. With the queue empty, neither setting
    // handles anything.
    antiFreeze.ApplicationHasPriority = false;
    AntiFreezeYield(true, false);
    EXPECT_EQ(handled, 1);
    AntiFreezeYield(true, false);
    EXPECT_EQ(handled, 2);
    antiFreeze.ApplicationHasPriority = true;
    backend.Post([&] { ++handled; });
    AntiFreezeYield(true, false);
    EXPECT_EQ(handled, 4);
    // Nothing pending: returns at once.
    AntiFreezeYield(true, false);
    antiFreeze.ApplicationHasPriority = false;
    AntiFreezeYield(true, false);
    EXPECT_EQ(handled, 4);
}

TEST(Anchors, LeftAndRightStretchRightOnlyMoves)
{
    TForm form;
    // The form's outer bounds are 979 by 563 around a 971 by 529 client area, so its frame adds 8
    // and 34. Growing the client area to 1200 by 600 adds 229 and 71. The stretched width becomes
    // 419 + 229 = 648, the moved left 592 + 229 = 821, and the form 1208 by 634.
    form.SetInitialBounds({ 372, 195, 979, 563 }, 971, 529);
    TLabel stretched(form, "Stretched");
    stretched.SetAnchors({ true, true, true, false });
    stretched.SetBounds(144, 24, 419, 113);
    TLabel moved(form, "Moved");
    moved.SetAnchors({ false, true, true, false });
    moved.SetBounds(592, 40, 75, 25);
    TLabel fixed(form, "Fixed");
    fixed.SetBounds(56, 24, 32, 13);

    form.SetClientSize(1200, 600);
    EXPECT_EQ(stretched.Bounds(), (TBounds { 144, 24, 648, 113 }));
    EXPECT_EQ(moved.Bounds(), (TBounds { 821, 40, 75, 25 }));
    EXPECT_EQ(fixed.Bounds(), (TBounds { 56, 24, 32, 13 }));
    EXPECT_EQ(form.Bounds(), (TBounds { 372, 195, 1208, 634 }));

    // Shrinking below the control's width clamps it; growing back restores it exactly.
    form.SetClientSize(100, 529);
    // 419 + (100 − 971) would be negative and is clamped to 0. Growing back still gives 419, so
    // the layout works from the first bounds, not the clamped ones.
    EXPECT_EQ(stretched.Bounds().Width, 0);
    form.SetClientSize(971, 529);
    EXPECT_EQ(stretched.Bounds(), (TBounds { 144, 24, 419, 113 }));
    EXPECT_EQ(moved.Bounds(), (TBounds { 592, 40, 75, 25 }));
}

TEST(Fonts, ControlsWithoutTheirOwnFontUseTheForms)
{
    TForm form;
    TLabel plain(form, "Plain");
    TLabel own(form, "Own");
    TFont big5 { "\xB7\x4C\xB3\x6E\xA5\xBF\xB6\xC2\xC5\xE9", -15, TFontCharset::CHINESEBIG5_CHARSET };
    // Only the label given its own font differs; the other still returns the form's font.
    own.SetFont(big5);
    EXPECT_EQ(plain.Font(), form.Font());
    EXPECT_EQ(own.Font(), big5);
    EXPECT_EQ(form.FindControl("Own"), &own);
    EXPECT_EQ(form.FindControl("None"), nullptr);
}

TEST(ListViewModel, RowsSubItemsAndSelection)
{
    TForm form;
    TListView view(form, "View");
    // Items.Add returns a reference to the new row, which the test keeps across later adds.
    TListItem &first = view.Items.Add();
    first.SetCaption("one");
    first.SubItems.Add("a");
    TListItem &second = view.Items.Add();
    second.SetCaption("two");
    view.Items.Add().SetCaption("three");
    // A row added later leaves earlier references valid.
    EXPECT_EQ(first.Caption(), "one");
    EXPECT_EQ(first.SubItems[0], "a");
    EXPECT_EQ(second.Index(), 1);

    EXPECT_EQ(view.Selected(), nullptr);
    // The selection tracks its row: after deleting row 0, "three" is at index 1. Deleting that row
    // clears the selection. An out-of-range SetItemIndex leaves it at -1, and Clear clears it too.
    view.SetItemIndex(2);
    EXPECT_EQ(view.Selected()->Caption(), "three");
    view.Items.Delete(0);
    EXPECT_EQ(view.ItemIndex(), 1) << "the selection follows its row";
    view.Items.Delete(1);
    EXPECT_EQ(view.ItemIndex(), -1) << "the selection goes with its row";
    view.SetItemIndex(7);
    EXPECT_EQ(view.ItemIndex(), -1);
    view.SetItemIndex(0);
    view.Items.Clear();
    EXPECT_EQ(view.Selected(), nullptr);
    EXPECT_THROW(view.Items.Delete(0), Exception);
}

// What a backend brings up to date: the rows from the first one that changed, so that adding a row
// to a long list costs no more than to a short one. Positions follow removals.
TEST(ListViewModel, TheFirstChangedRowIsKeptUntilTaken)
{
    TForm form;
    TListView view(form, "View");
    for (const char *caption : { "a", "b", "c", "d" })
        view.Items.Add().SetCaption(caption);
    // Each take returns the first row changed since the last take, then resets to the row count
    // (4). Adding row 4 and changing it gives 4. Changes to rows 3 and then 2 give the lower one,
    // 2.
    EXPECT_EQ(view.TakeFirstChangedRow(), 0);
    EXPECT_EQ(view.TakeFirstChangedRow(), 4) << "nothing changed since";
    view.Items.Add();
    view.Items[4].SubItems.Add("x");
    EXPECT_EQ(view.TakeFirstChangedRow(), 4);
    view.Items[3].SetCaption("D");
    view.Items[2].SubItems.Add("y");
    EXPECT_EQ(view.TakeFirstChangedRow(), 2);
    view.Items.Delete(1);
    EXPECT_EQ(view.Items[1].Caption(), "c");
    EXPECT_EQ(view.Items[3].Index(), 3);
    EXPECT_EQ(view.Items.IndexOf(view.Items[2]), 2);
    // Delete(1) moved every later row up, so they count as changed from 1. Row 3's change then
    // reports 3, its position after the removal.
    EXPECT_EQ(view.TakeFirstChangedRow(), 1) << "the rows after the removed one moved up";
    view.Items[3].SetCaption("e");
    EXPECT_EQ(view.TakeFirstChangedRow(), 3) << "the row's position followed the removal";
    view.Items.Clear();
    EXPECT_EQ(view.TakeFirstChangedRow(), 0);
}

TEST(ListViewModel, DoubleClickFiresAlsoOnAnEmptyList)
{
    TForm form;
    TListView view(form, "View");
    TObject *sender = nullptr;
    view.OnDblClick = [&](TObject *s) { sender = s; };
    // DblClick calls OnDblClick with the view as sender even when no row exists.
    view.DblClick();
    EXPECT_EQ(sender, &view);
}

TEST(RichEditModel, LinesAsText)
{
    TForm form;
    TRichEdit edit(form, "Edit");
    edit.Lines.Add("\xAB\x48\xA5\xF3\xA4\xBA\xAE\x65");
    edit.Lines.Add("second");
    // Text ends each line with CR LF, the last one included. SetText splits "x\r\ny" back into 2
    // lines.
    EXPECT_EQ(edit.Lines.Text(), "\xAB\x48\xA5\xF3\xA4\xBA\xAE\x65\r\nsecond\r\n");
    edit.Lines.SetText("x\r\ny");
    EXPECT_EQ(edit.Lines.Count(), 2);
    edit.Lines.Clear();
    EXPECT_TRUE(edit.Lines.Empty());
}

} // namespace
