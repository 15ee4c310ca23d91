// Closing the real window at every point where Connect, Receive or View waits for the server: the
// command ends soon, nothing is reported, the window closes, and nothing hangs, crashes or leaks
// (the ASan build runs these too). The server stops at the wait point, tells the test, and then
// only waits for the client to close.
#include "QtTestSupport.h"
#include "app/Unit1.h"
#include "support/NamedCases.h"
#include "support/ScriptedServer.h"
#include "support/UnansweredListener.h"

#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace
{

using std::chrono::milliseconds;

// Shared by the form's settings and the scripted PASS line, so both sides agree.
const char kPassword[] = "Pw-close-5150";

// The conversation up to a wait point: what the server sends before it stops there.
struct WaitPoint {
    // Becomes the test case's name through CaseName in the instantiation below.
    const char *name;
    // Which button starts the command that waits; the commands before it run to completion first.
    enum { Connect, Receive, View } command;
    // Scripts the server up to the wait point only; the test appends the step that reports
    // reaching it and the wait for the close.
    std::function<void(TScriptedServer &)> upTo;
};

void Login(TScriptedServer &s) { s.LoginSteps("bob", kPassword); }
// The conversation through a one-message listing: login, STAT, the per-message listing, one TOP
// and its LIST.
void Listed(TScriptedServer &s)
{
    Login(s);
    s.Stat("+OK 1 300").PerMessageListing().Expect("TOP 1 0");
    s.Send("+OK\r\nSubject: =?big5?b?pKSk5Q==?=\r\n\r\n.\r\n").Expect("LIST 1").SendLine("+OK 1 300");
}
// Adds RETR 1 and the part of its answer the server sends before it stops.
void Retrieving(TScriptedServer &s, const std::string &sent)
{
    Listed(s);
    s.Expect("RETR 1").Send(sent);
}

// A multipart answer cut just after its first boundary line; each use appends part of one body
// part and never the closing boundary.
const std::string kMultipart = "+OK\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\npreamble\r\n--b\r\n";

// Each entry stops the server at a different point where the client is waiting for more of an
// answer.
const WaitPoint kWaitPoints[] = {
    { "greeting", WaitPoint::Connect, [](TScriptedServer &) {} },
    { "USER_answer", WaitPoint::Connect,
        [](TScriptedServer &s) { s.SendLine("+OK ready").AnswerIfAsked("CAPA", "-ERR").Expect("USER bob"); } },
    { "PASS_answer", WaitPoint::Connect,
        [](TScriptedServer &s) {
            s.SendLine("+OK ready")
                .AnswerIfAsked("CAPA", "-ERR")
                .Expect("USER bob")
                .SendLine("+OK")
                .Expect(std::string("PASS ") + kPassword);
        } },
    { "STAT_answer", WaitPoint::Receive,
        [](TScriptedServer &s) {
            Login(s);
            // CAPA is refused before the client reaches STAT, which then gets no answer.
            s.RefusedCapa().Expect("STAT");
        } },
    { "TOP_answer", WaitPoint::Receive,
        [](TScriptedServer &s) {
            Login(s);
            s.Stat("+OK 1 300").PerMessageListing().Expect("TOP 1 0");
        } },
    { "TOP_header_lines", WaitPoint::Receive,
        [](TScriptedServer &s) {
            Login(s);
            // Header lines without the blank line that ends them, so the client is still reading
            // TOP's answer.
            s.Stat("+OK 1 300").PerMessageListing().Expect("TOP 1 0").Send("+OK\r\nSubject: x\r\n");
        } },
    { "LIST_answer", WaitPoint::Receive,
        [](TScriptedServer &s) {
            Login(s);
            s.Stat("+OK 1 300")
                .PerMessageListing()
                .Expect("TOP 1 0")
                .Send("+OK\r\nSubject: x\r\n\r\n.\r\n")
                .Expect("LIST 1");
        } },
    // Row 1 is shown; the answers to the other TOPs sent ahead are still on their way.
    { "pipelined_TOP_answers", WaitPoint::Receive,
        [](TScriptedServer &s) {
            // PIPELINING is announced, so the client sends all three TOPs before reading; the
            // server answers TOP 1 fully, TOP 2 in part and TOP 3 not at all.
            Login(s);
            s.Expect("CAPA")
                .Send("+OK\r\nPIPELINING\r\n.\r\n")
                .Expect("STAT")
                .SendLine("+OK 3 300")
                .Expect("LIST")
                .Send("+OK\r\n1 100\r\n2 100\r\n3 100\r\n.\r\n")
                .Expect("TOP 1 0")
                .Expect("TOP 2 0")
                .Expect("TOP 3 0")
                .Send("+OK\r\nSubject: x\r\n\r\n.\r\n+OK\r\nSubject: y\r\n");
        } },
    { "RETR_answer", WaitPoint::View,
        [](TScriptedServer &s) {
            Listed(s);
            s.Expect("RETR 1");
        } },
    { "RETR_header_lines", WaitPoint::View, [](TScriptedServer &s) { Retrieving(s, "+OK\r\nSubject: x\r\n"); } },
    { "RETR_body_lines", WaitPoint::View,
        [](TScriptedServer &s) { Retrieving(s, "+OK\r\nSubject: x\r\n\r\none\r\n"); } },
    { "RETR_text_part", WaitPoint::View,
        [](TScriptedServer &s) { Retrieving(s, kMultipart + "Content-Type: text/plain\r\n\r\nhalf a text\r\n"); } },
    { "RETR_attachment", WaitPoint::View,
        [](TScriptedServer &s) {
            Retrieving(s,
                kMultipart
                    + "Content-Type: application/octet-stream; name=\"a.bin\"\r\nContent-Transfer-Encoding: "
                      "base64\r\n\r\n"
                      "AAECAwQF\r\n");
        } },
    // The end line's dot has come, its line end not yet.
    { "RETR_end_line", WaitPoint::View,
        [](TScriptedServer &s) { Retrieving(s, "+OK\r\nSubject: x\r\n\r\none\r\n."); } },
};

class QtCloseWhileWaiting : public QtTest, public testing::WithParamInterface<WaitPoint>
{
protected:
    // Constructed before the form, so server.Port() is ready when SetUp fills in the settings.
    TScriptedServer server;
    std::unique_ptr<TForm1> form = std::make_unique<TForm1>();
    // Written by the server's Do step and read by the window's timer, hence atomic.
    std::atomic<bool> reached { false };

    void SetUp() override
    {
        form->Settings.MailHost = "127.0.0.1";
        form->Settings.MailPort = server.Port();
        form->Settings.MailUser = "bob";
        form->Settings.MailPassword = kPassword;
        backend.Show(*form);
        // showNormal makes the window a visible top-level, so the later close() goes through the
        // real close path.
        window()->showNormal();
        backend.ProcessMessages();
    }
    void TearDown() override
    {
        // The form goes before server.Finish(), so its connection is closed by the time the server
        // ends its script, which ends in ExpectClose.
        form.reset();
        server.Finish();
    }
    QWidget *window() { return backend.Window(*form); }
    QPushButton *button(TButton &b) { return qobject_cast<QPushButton *>(backend.Widget(b)); }
};

TEST_P(QtCloseWhileWaiting, ClosingEndsTheCommandQuietlyAndClosesTheWindow)
{
    const WaitPoint &point = GetParam();
    point.upTo(server);
    // The server tells the test only after it has sent everything up to the wait point, then waits
    // only for the client to close.
    server.Do([this] { reached = true; }).ExpectClose();
    server.Start();

    // For Receive and View, the earlier commands run now against the same script, which upTo
    // already includes; for View, row 0 is selected so View has a message.
    if (point.command != WaitPoint::Connect) {
        button(form->Button1)->click();
        ASSERT_TRUE(boxes.empty()) << boxes[0].Text;
        if (point.command == WaitPoint::View) {
            button(form->Button2)->click();
            ASSERT_TRUE(boxes.empty()) << boxes[0].Text;
            form->ListView1.SetItemIndex(0);
        }
    }
    // Polled by the window's own event loop, which the waiting command keeps running.
    QTimer closer;
    bool closeSent = false;
    // closeSent makes the close happen once, and only after the server has stopped at its wait
    // point.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (reached && !closeSent) {
            closeSent = true;
            window()->close();
        }
    });
    closer.start(10);
    // The command that is expected to block at the wait point.
    TButton &command = point.command == WaitPoint::Connect ? form->Button1
        : point.command == WaitPoint::Receive              ? form->Button2
                                                           : form->Button4;
    const auto started = std::chrono::steady_clock::now();
    // The click returns only when the command ends; the closer timer fires inside it because the
    // waiting command keeps the event loop running.
    button(command)->click();
    closer.stop();

    // If the command ended before the server reached its wait point, the close was never sent and
    // nothing was tested.
    EXPECT_TRUE(closeSent) << "the command ended before the server reached the wait point";
    // A generous bound: a command that ignored the close would wait on a server that never
    // answers.
    EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(5000));
    EXPECT_FALSE(form->CommandRunning());
    EXPECT_TRUE(form->Closed());
    EXPECT_FALSE(window()->isVisible());
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    // The connection is dropped as well as the window closed.
    EXPECT_FALSE(form->IdPOP31.IsConnected());
}

INSTANTIATE_TEST_SUITE_P(Points, QtCloseWhileWaiting, testing::ValuesIn(kWaitPoints), CaseName());

// The connect itself: a listener whose backlog is full leaves the connect unanswered.
class QtCloseWhileConnecting : public QtTest
{
};

TEST_F(QtCloseWhileConnecting, ClosingEndsTheConnectPromptly)
{
    // The connect to this listener gets no answer, so Connect waits in the connect call itself.
    TUnansweredListener listener;
    ASSERT_TRUE(listener.Start());
    auto form = std::make_unique<TForm1>();
    form->Settings.MailHost = "127.0.0.1";
    form->Settings.MailPort = listener.Port();
    form->Settings.MailUser = "bob";
    form->Settings.MailPassword = kPassword;
    backend.Show(*form);
    QWidget *window = backend.Window(*form);
    window->showNormal();
    // Bound to the window as its context, the close is dropped if the window is gone before 300
    // ms.
    QTimer::singleShot(300, window, [window] { window->close(); });
    const auto started = std::chrono::steady_clock::now();
    qobject_cast<QPushButton *>(backend.Widget(form->Button1))->click();
    EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(5000));
    EXPECT_TRUE(form->Closed());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(form->IdPOP31.IsConnected());
}

} // namespace
