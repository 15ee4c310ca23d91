// Connect in the real window against a scripted server that takes its time: the window keeps
// handling input while the command waits, refuses a second command, and closes cleanly.
#include "QtTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <chrono>

namespace
{

using std::chrono::milliseconds;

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
