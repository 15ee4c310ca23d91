// The window stays live while a command waits: the anti-freeze pumps Qt's events in the wait's
// slices, as the connection does between its socket waits.
#include "QtTestSupport.h"
#include "common/IdException.h"
#include "os/System.h"
#include "ui/Form.h"
#include "ui/IdAntiFreeze.h"
#include "ui/StdCtrls.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

namespace
{

// A form whose Wait command sleeps in 25 ms slices and yields after each, for up to two seconds or
// until its "socket" is dropped, like a read that waits for a reply.
class WaitForm : public TForm
{
public:
    TButton Wait { *this, "Wait" };
    TButton Other { *this, "Other" };
    TIdAntiFreeze antiFreeze;
    int otherClicks = 0;
    int slicesWaited = 0;
    int refusals = 0;
    bool dropped = false;
    bool finished = false;

    WaitForm()
    {
        SetInitialBounds({ 0, 0, 300, 200 }, 300, 200);
        Wait.SetBounds(10, 10, 75, 25);
        Other.SetBounds(100, 10, 75, 25);
        Wait.OnClick = Command([this](TObject *) {
            for (slicesWaited = 0; slicesWaited < 80; ++slicesWaited) {
                if (dropped)
                    throw EIdClosedSocket("Disconnected.");
                os::SleepMilliseconds(25);
                AntiFreezeYield(true, false);
            }
            finished = true;
        });
        Other.OnClick = [this](TObject *) { ++otherClicks; };
    }

protected:
    void AbortCommand() override { dropped = true; }
    void CommandRefused(TObject *) override { ++refusals; }
};

void MouseClick(QWidget *widget)
{
    QPointF where(5, 5);
    QPointF global = widget->mapToGlobal(where);
    QMouseEvent press(QEvent::MouseButtonPress, where, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, where, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
}

class QtWaitTest : public QtTest
{
protected:
    WaitForm form;
    void SetUp() override
    {
        QtTest::SetUp();
        backend.Show(form);
        backend.Window(form)->showNormal();
        backend.ProcessMessages();
    }
    // Schedules an action for a moment after the wait has begun.
    void During(int afterMs, std::function<void()> action)
    {
        QTimer::singleShot(afterMs, backend.Window(form), std::move(action));
    }
    void ClickWait() { qobject_cast<QPushButton *>(backend.Widget(form.Wait))->click(); }
};

TEST_F(QtWaitTest, InputIsHandledDuringTheWaitAndASecondCommandIsRefused)
{
    During(100, [this] { MouseClick(backend.Widget(form.Other)); });
    During(150, [this] { MouseClick(backend.Widget(form.Wait)); });
    ClickWait();
    EXPECT_TRUE(form.finished);
    EXPECT_EQ(form.otherClicks, 1);
    EXPECT_EQ(form.refusals, 1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(QtWaitTest, ClosingTheWindowDuringTheWaitEndsTheCommandThenCloses)
{
    During(100, [this] {
        backend.Window(form)->close();
        EXPECT_TRUE(backend.Window(form)->isVisible()) << "the close waits for the command";
    });
    ClickWait();
    EXPECT_FALSE(form.finished);
    EXPECT_LT(form.slicesWaited, 40);
    EXPECT_TRUE(form.Closed());
    EXPECT_FALSE(backend.Window(form)->isVisible());
    EXPECT_TRUE(boxes.empty()) << "the aborted command's error is not shown";
}

} // namespace
