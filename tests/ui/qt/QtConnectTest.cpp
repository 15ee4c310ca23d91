// Connect in the real window against a scripted server that takes its time: the window keeps
// handling input and repainting while the command waits, refuses a second command, and closes
// cleanly.
#include "QtTestSupport.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <vector>

namespace
{

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// What a user sees of a busy window: a timer of the window's event loop that fires every 25 ms and
// asks a widget to repaint, and the moments the timer fired and the widget painted.
class LivenessProbe : public QObject
{
public:
    explicit LivenessProbe(QWidget *painted)
        : painted_(painted)
    {
        painted_->installEventFilter(this);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            ticks.push_back(Clock::now());
            painted_->update();
        });
        timer_.start(25);
    }
    ~LivenessProbe() override { painted_->removeEventFilter(this); }

    std::vector<Clock::time_point> ticks;
    std::vector<Clock::time_point> paints;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == painted_ && event->type() == QEvent::Paint)
            paints.push_back(Clock::now());
        return false;
    }

private:
    QWidget *painted_;
    QTimer timer_;
};

// The longest stretch of [from, to] without one of the moments.
milliseconds LongestGap(Clock::time_point from, const std::vector<Clock::time_point> &moments, Clock::time_point to)
{
    Clock::duration longest {};
    Clock::time_point last = from;
    for (Clock::time_point moment : moments) {
        if (moment < from || moment > to)
            continue;
        longest = std::max(longest, moment - last);
        last = moment;
    }
    longest = std::max(longest, to - last);
    return std::chrono::duration_cast<milliseconds>(longest);
}

class QtConnectTest : public QtServerFormTest
{
};

TEST_F(QtConnectTest, TheWindowAnswersWhileConnectWaitsForTheServer)
{
    server.Stall(milliseconds(800)).LoginSteps("bob", "secret");
    server.Start();
    bool handledDuringWait = false;
    QTimer::singleShot(200, window(), [&] {
        handledDuringWait = form->CommandRunning();
        button(form->Button2)->click(); // refused: Connect still runs
        form->Label2.SetCaption("live");
    });
    button(form->Button1)->click();
    backend.ProcessMessages();

    EXPECT_TRUE(handledDuringWait);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Icon, TMsgBoxIcon::Warning);
    EXPECT_EQ(qobject_cast<QLabel *>(backend.Widget(form->Label2))->text(), U("live"));
    EXPECT_EQ(qobject_cast<QLabel *>(backend.Widget(form->Label1))->text(), U("連線成功"));
    EXPECT_TRUE(button(form->Button1)->isHidden());
}

// The read waits in the anti-freeze's slices (250 ms) and lets the window run after each, so the
// window never goes much longer than a slice without handling its timers; a read that waited in
// one piece would leave it frozen for the whole three seconds. A repaint asked for during one of
// those runs is drawn in the same run, not a slice later.
TEST_F(QtConnectTest, TheWindowRepaintsThroughAThreeSecondStalledRead)
{
    server.SendLine("+OK POP3 server ready")
        .AnswerIfAsked("CAPA", "-ERR")
        .Expect("USER bob")
        .Stall(milliseconds(3000))
        .SendLine("+OK")
        .Expect("PASS secret")
        .SendLine("+OK");
    server.Start();
    LivenessProbe probe(backend.Widget(form->Label2));
    const auto started = Clock::now();
    button(form->Button1)->click();
    const auto ended = Clock::now();
    backend.ProcessMessages();

    ASSERT_GE(ended - started, milliseconds(3000)) << "the command did not wait through the stall";
    EXPECT_LT(LongestGap(started, probe.ticks, ended), milliseconds(300)) << "the window's timers stopped";
    EXPECT_LT(LongestGap(started, probe.paints, ended), milliseconds(300)) << "the window stopped repainting";
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_TRUE(form->IdPOP31.IsConnected());
    EXPECT_EQ(qobject_cast<QLabel *>(backend.Widget(form->Label1))->text(), U("連線成功"));
    EXPECT_TRUE(button(form->Button1)->isHidden());
}

TEST_F(QtConnectTest, ClosingTheWindowWhileConnectWaitsNeitherHangsNorReports)
{
    server.ExpectClose(); // no greeting ever comes
    server.Start();
    QTimer::singleShot(300, window(), [&] { window()->close(); });
    auto started = std::chrono::steady_clock::now();
    button(form->Button1)->click();
    EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(5000));
    EXPECT_TRUE(form->Closed());
    EXPECT_FALSE(window()->isVisible());
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(form->IdPOP31.IsConnected());
    EXPECT_EQ(server.Received(), "");
}

} // namespace
