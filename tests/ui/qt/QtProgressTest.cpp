// The progress bar in the real window: hidden while idle, shown under the attachment list while a
// View waits on a message that stalls half-way, with how much of the listed size has come, and
// hidden again when the View ends.
#include "QtTestSupport.h"

#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

namespace
{

using std::chrono::milliseconds;

class QtProgressTest : public QtServerFormTest
{
protected:
    QProgressBar *bar() { return qobject_cast<QProgressBar *>(backend.Widget(form->ProgressBar1)); }
};

// What the bar showed at a moment.
struct ShownBar {
    bool visible = false;
    int value = -1;
    int maximum = -1;
    QString text;
    QRect geometry;
};

TEST_F(QtProgressTest, ShowsDuringAStalledRetrAndHidesAfter)
{
    std::string body;
    for (int i = 0; i < 400; ++i)
        body += std::string(98, 'a' + i % 26) + "\r\n";
    const std::string header = "Subject: big\r\n\r\n";
    const std::string message = header + body;
    const std::size_t firstPart = header.size() + body.size() / 2;
    std::atomic<bool> stalled { false };
    server.LoginSteps("bob", "secret")
        .Stat("+OK 1 " + std::to_string(message.size()))
        .PerMessageListing()
        .Expect("TOP 1 0")
        .Send("+OK\r\n" + header + ".\r\n")
        .Expect("LIST 1")
        .SendLine("+OK 1 " + std::to_string(message.size()))
        .Expect("RETR 1")
        .Send("+OK\r\n" + message.substr(0, firstPart))
        .Do([&] { stalled = true; })
        .Stall(milliseconds(1500))
        .Do([&] { stalled = false; })
        .Send(message.substr(firstPart) + ".\r\n");
    server.Start();
    button(form->Button1)->click();
    button(form->Button2)->click();
    ASSERT_EQ(form->ListView1.Items.Count(), 1);
    backend.ProcessMessages();
    ASSERT_NE(bar(), nullptr);
    EXPECT_FALSE(bar()->isVisible()) << "the bar shows while idle";
    form->ListView1.SetItemIndex(0);

    // Polled by the window's own event loop, which the waiting View keeps running.
    ShownBar duringStall;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (stalled && bar()->isVisible() && !duringStall.visible)
            duringStall = { true, bar()->value(), bar()->maximum(), bar()->text(), bar()->geometry() };
    });
    probe.start(20);
    button(form->Button4)->click();
    probe.stop();
    backend.ProcessMessages();

    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    ASSERT_TRUE(duringStall.visible) << "the bar did not show while the message stalled";
    EXPECT_EQ(duringStall.maximum, static_cast<int>(message.size()));
    // What came before the stall: the half sent, less the header if it was counted apart.
    EXPECT_GE(duringStall.value, static_cast<int>(body.size() / 2));
    EXPECT_LE(duringStall.value, static_cast<int>(firstPart));
    EXPECT_TRUE(duringStall.text.startsWith(U("查閱內容 "))) << duringStall.text.toStdString();
    const QString listed = QStringLiteral("/%1k").arg(message.size() / 1024);
    EXPECT_TRUE(duringStall.text.endsWith(listed)) << duringStall.text.toStdString();
    EXPECT_EQ(duringStall.geometry, QRect(144, 418, 250, 17));
    EXPECT_FALSE(bar()->isVisible()) << "the bar stayed after the View";
    EXPECT_EQ(form->RichEdit1.Lines.Count(), 400);
}

// Records what the bar showed each time it was painted.
class PaintRecorder : public QObject
{
public:
    explicit PaintRecorder(QProgressBar &bar)
        : bar_(bar)
    {
        bar.installEventFilter(this);
    }
    std::vector<int> values; // the value at each paint of the visible bar

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && bar_.isVisible())
            values.push_back(bar_.value());
        return QObject::eventFilter(watched, event);
    }

private:
    QProgressBar &bar_;
};

// Data that keeps coming never leaves the wait idle for a slice, so the window handles no events
// during it; the bar is painted all the same as it moves.
TEST_F(QtProgressTest, IsPaintedWhileDataTricklesInSteadily)
{
    std::string body;
    for (int i = 0; i < 300; ++i)
        body += std::string(98, 'x') + "\r\n";
    const std::string message = "Subject: slow\r\n\r\n" + body;
    server.LoginSteps("bob", "secret")
        .Stat("+OK 1 " + std::to_string(message.size()))
        .PerMessageListing()
        .Expect("TOP 1 0")
        .Send("+OK\r\nSubject: slow\r\n\r\n.\r\n")
        .Expect("LIST 1")
        .SendLine("+OK 1 " + std::to_string(message.size()))
        .Expect("RETR 1")
        .SendChunked("+OK\r\n" + message + ".\r\n", 1000, milliseconds(40));
    server.Start();
    button(form->Button1)->click();
    button(form->Button2)->click();
    ASSERT_EQ(form->ListView1.Items.Count(), 1);
    form->ListView1.SetItemIndex(0);
    backend.ProcessMessages();
    PaintRecorder painted(*bar());
    button(form->Button4)->click();

    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    ASSERT_FALSE(painted.values.empty()) << "the bar was never painted during the View";
    // More than once, at growing values short of the whole.
    EXPECT_GE(painted.values.size(), 2u);
    EXPECT_TRUE(std::is_sorted(painted.values.begin(), painted.values.end()));
    EXPECT_GT(painted.values.front(), 0);
    EXPECT_LT(painted.values.front(), static_cast<int>(message.size()));
    backend.ProcessMessages();
    EXPECT_FALSE(bar()->isVisible());
}

} // namespace
