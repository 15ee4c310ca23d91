// Receive in the real window: each message's row shows, caption decoded, as soon as the message is
// listed, while the command still waits for the next one; and the window takes input meanwhile.
#include "QtTestSupport.h"

#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <string>

namespace
{

using std::chrono::milliseconds;

class QtReceiveTest : public QtServerFormTest
{
protected:
    QTreeWidget *list() { return qobject_cast<QTreeWidget *>(backend.Widget(form->ListView1)); }
};

// The row the widget shows at a moment, with what the user could see of it.
struct ShownRows {
    int count = -1;
    QString caption;
    QString size;
    bool inView = false;
};

ShownRows Shown(QTreeWidget &tree)
{
    ShownRows shown;
    shown.count = tree.topLevelItemCount();
    if (QTreeWidgetItem *first = tree.topLevelItem(0)) {
        shown.caption = first->text(0);
        shown.size = first->text(3);
        const QRect where = tree.visualItemRect(first);
        shown.inView = !first->isHidden() && !where.isEmpty() && tree.viewport()->rect().contains(where);
    }
    return shown;
}

TEST_F(QtReceiveTest, EachRowShowsWhileTheNextMessageIsAwaitedAndTheWindowTakesInput)
{
    const struct {
        const char *subject;
        const char *caption;
    } messages[] = {
        { "=?big5?b?pKSk5Q==?=", "中文" },
        { "=?big5?B?t3zEs7Nxqr4=?=", "會議通知" },
        { "Plain ASCII", "Plain ASCII" },
    };
    std::atomic<bool> secondAwaited { false };
    server.LoginSteps("bob", "secret").Stat("+OK 3 900").PerMessageListing();
    for (int n = 1; n <= 3; ++n) {
        const std::string number = std::to_string(n);
        server.Expect("TOP " + number + " 0");
        // The first row is complete once the client asks for the second message; the stall keeps
        // the command waiting for its answer across more than two of the anti-freeze's slices.
        if (n == 2)
            server.Do([&] { secondAwaited = true; }).Stall(milliseconds(600));
        server.Send(std::string("+OK\r\nSubject: ") + messages[n - 1].subject + "\r\n\r\n.\r\n")
            .Expect("LIST " + number)
            .SendLine("+OK " + number + " 300");
    }
    server.Start();
    button(form->Button1)->click();
    ASSERT_TRUE(form->IdPOP31.IsConnected());
    backend.ProcessMessages();
    ASSERT_TRUE(button(form->Button1)->isHidden());

    // Polled by the window's own event loop, which the waiting command keeps running.
    ShownRows duringWait;
    bool probed = false;
    bool commandRanDuringProbe = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!secondAwaited || probed)
            return;
        probed = true;
        commandRanDuringProbe = form->CommandRunning();
        duringWait = Shown(*list());
        button(form->Button3)->click(); // shows Connect again, a command or not
    });
    probe.start(10);
    button(form->Button2)->click();
    probe.stop();
    backend.ProcessMessages();

    ASSERT_TRUE(probed) << "the window did not run while Receive waited";
    EXPECT_TRUE(commandRanDuringProbe);
    EXPECT_EQ(duringWait.count, 1);
    EXPECT_EQ(duringWait.caption, U(messages[0].caption));
    EXPECT_EQ(duringWait.size, U("0k"));
    EXPECT_TRUE(duringWait.inView) << "the first row is outside the list's visible area";
    EXPECT_FALSE(button(form->Button1)->isHidden()) << "the click during the wait had no effect";

    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    ASSERT_EQ(list()->topLevelItemCount(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(list()->topLevelItem(row)->text(0), U(messages[row].caption)) << "row " << row;
}

} // namespace
