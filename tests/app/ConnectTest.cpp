// The Connect command against a scripted POP3 server on loopback.
#include "ServerForm.h"
#include "support/NamedCases.h"
#include "support/UnansweredListener.h"
#include "support/UntouchedServer.h"
#include "ui/UiTestSupport.h"

#include <chrono>

namespace
{

using std::chrono::milliseconds;

const char kConnected[] = "\xB3\x73\xBD\x75\xA6\xA8\xA5\x5C"; // 連線成功
// 上一個指令尚未完成，請稍候再試
const char kCommandRunning[] = "\xA4\x57\xA4\x40\xAD\xD3\xAB\xFC\xA5\x4F\xA9\x7C\xA5\xBC\xA7\xB9\xA6\xA8\xA1\x41"
                               "\xBD\xD0\xB5\x79\xAD\xD4\xA6\x41\xB8\xD5";

class ConnectTest : public UiTest, protected ServerForm
{
protected:
    // Runs the click inside Application().HandleEvent, so it is handled as one event. Clicks that
    // a test posts with backend.Post before calling this are delivered while this click is still
    // waiting on the server.
    void Click(TButton &button)
    {
        Application().HandleEvent([&] { button.Click(); });
    }
};

// The script serves one full login, and Button3 is pressed after it. Button1 comes back into view,
// but the POP3 connection stays open.
TEST_F(ConnectTest, SuccessShowsConnectedAndHidesButton1)
{
    server.LoginSteps("bob", "secret");
    server.Start();
    Click(form->Button1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(form->Label1.Caption(), kConnected);
    EXPECT_FALSE(form->Button1.Visible());
    EXPECT_TRUE(form->IdPOP31.IsConnected());
    Click(form->Button3);
    EXPECT_TRUE(form->Button1.Visible());
    EXPECT_TRUE(form->IdPOP31.IsConnected());
    CloseWindowAndFinish();
    // Only the three login commands reach the server, in this order. Closing the window adds
    // nothing to what the script records.
    EXPECT_EQ(server.Received(), "CAPA\r\nUSER bob\r\nPASS secret\r\n");
}

TEST_F(ConnectTest, WrongPasswordShowsTheServersTextAndConnectCanBeTriedAgain)
{
    // The first connection refuses PASS and expects QUIT. NextConnection then lets the second
    // Connect log in, which shows that a refusal leaves Connect usable.
    server.SendLine("+OK ready")
        .AnswerIfAsked("CAPA", "-ERR")
        .Expect("USER bob")
        .SendLine("+OK")
        .Expect("PASS secret")
        .SendLine("-ERR [AUTH] Authentication failed")
        .Expect("QUIT")
        .NextConnection()
        .LoginSteps("bob", "secret");
    server.Start();
    Click(form->Button1);
    // Only one box is shown. The server's reason is appended to the fixed message, and the box
    // uses the application's title and the error icon.
    ASSERT_EQ(boxes.size(), 1u);
    // The server's text after "-ERR", with its blank and a line end, so no "." is added.
    EXPECT_EQ(boxes[0].Text,
        "The server did not accept the user name and password (or token). [AUTH] Authentication failed\r\n");
    EXPECT_EQ(boxes[0].Caption, Application().Title);
    EXPECT_EQ(boxes[0].Icon, TMsgBoxIcon::Error);
    // A failed connect leaves the label at its initial caption.
    EXPECT_EQ(form->Label1.Caption(), "Label1");
    EXPECT_TRUE(form->Button1.Visible());

    // This is the second scripted connection, so no new box appears and the label changes.
    Click(form->Button1);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(form->Label1.Caption(), kConnected);
    CloseWindowAndFinish();
}

// The window's way: the password dialog again, with the server's reason, and the login tried anew
// with what was typed, as often as the server refuses.
TEST_F(ConnectTest, ARefusedPasswordIsAskedForAgainWithTheServersReason)
{
    form->RetypeRefusedPassword = true;
    std::vector<std::string> prompts;
    std::vector<std::string> typed { "secret2", "right" };
    // Each call records the prompt and hands out the next typed password in order: "secret2", then
    // "right".
    backend.PasswordReader = [&](const std::string &prompt) -> std::optional<std::string> {
        prompts.push_back(prompt);
        std::string next = typed.front();
        typed.erase(typed.begin());
        return next;
    };
    // Builds one connection that refuses the given password and returns the server so calls can be
    // chained. It is used first for the stored "secret", then for the first retyped "secret2".
    auto refusing = [&](const std::string &password) -> TScriptedServer & {
        return server.SendLine("+OK ready")
            .AnswerIfAsked("CAPA", "-ERR")
            .Expect("USER bob")
            .SendLine("+OK")
            .Expect("PASS " + password)
            .SendLine("-ERR [AUTH] Authentication failed")
            .Expect("QUIT")
            .NextConnection();
    };
    refusing("secret");
    refusing("secret2");
    server.LoginSteps("bob", "right");
    server.Start();
    Click(form->Button1);
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_EQ(form->Label1.Caption(), kConnected);
    EXPECT_FALSE(form->Button1.Visible());
    ASSERT_EQ(prompts.size(), 2u);
    for (const std::string &prompt : prompts) {
        // Every prompt must name the user and host and repeat the server's reason. The password
        // must never appear in it, and the search for "secret" also catches "secret2".
        EXPECT_NE(prompt.find("(bob@127.0.0.1)"), std::string::npos) << prompt;
        EXPECT_NE(prompt.find("[AUTH] Authentication failed"), std::string::npos) << prompt;
        EXPECT_EQ(prompt.find("secret"), std::string::npos) << prompt;
    }
    // The next Connect uses the password that worked.
    EXPECT_EQ(form->Settings.MailPassword, "right");
    CloseWindowAndFinish();
}

TEST_F(ConnectTest, DecliningTheRetypedPasswordReportsTheRefusal)
{
    form->RetypeRefusedPassword = true;
    int asked = 0;
    // Returning nullopt means the user declined the dialog. Connect asks once, then reports the
    // refusal and keeps the stored password.
    backend.PasswordReader = [&](const std::string &) -> std::optional<std::string> {
        ++asked;
        return std::nullopt;
    };
    server.SendLine("+OK ready")
        .AnswerIfAsked("CAPA", "-ERR")
        .Expect("USER bob")
        .SendLine("+OK")
        .Expect("PASS secret")
        .SendLine("-ERR [AUTH] Authentication failed")
        .Expect("QUIT");
    server.Start();
    Click(form->Button1);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text,
        "The server did not accept the user name and password (or token). [AUTH] Authentication failed\r\n");
    EXPECT_TRUE(form->Button1.Visible());
    EXPECT_EQ(form->Settings.MailPassword, "secret");
    CloseWindowAndFinish();
}

// Only a refused password is asked for again: a refused user name, or a server that goes away,
// is the error it was.
TEST_F(ConnectTest, OtherLoginFailuresAreNotAskedAgain)
{
    form->RetypeRefusedPassword = true;
    // A failed user name must never lead to the password dialog. A call here fails the test.
    backend.PasswordReader = [](const std::string &) -> std::optional<std::string> {
        ADD_FAILURE() << "asked for the password";
        return std::nullopt;
    };
    server.SendLine("+OK ready")
        .AnswerIfAsked("CAPA", "-ERR")
        .Expect("USER bob")
        .SendLine("-ERR no such user")
        .Expect("QUIT");
    server.Start();
    Click(form->Button1);
    ASSERT_EQ(boxes.size(), 1u);
    // The box holds only the server's text after "-ERR", without the wording used for a refused
    // password.
    EXPECT_EQ(boxes[0].Text, " no such user\r\n");
    CloseWindowAndFinish();
}

TEST_F(ConnectTest, ConnectTwiceShowsAlreadyConnectedAndTheFirstConnectionStaysUsable)
{
    // After the login, STAT reports 2 messages. MessageCount reads that number, which proves the
    // first connection still works after the second Connect.
    server.LoginSteps("bob", "secret").Expect("STAT").SendLine("+OK 2 320");
    server.Start();
    Click(form->Button1);
    Click(form->Button3);
    // Button3 made Button1 visible again, so this second Connect can be clicked while a connection
    // is already open.
    Click(form->Button1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "Already connected.");
    EXPECT_EQ(form->Label1.Caption(), kConnected);
    EXPECT_TRUE(form->Button1.Visible());
    EXPECT_EQ(form->IdPOP31.MessageCount(), 2);
    CloseWindowAndFinish();
}

TEST_F(ConnectTest, RefusedConnectionShowsTheSocketError)
{
    // The port is set to 1, and the check at 183 is a prefix test: rfind at position 0 returns 0
    // only when the text begins with the socket error.
    form->Settings.MailPort = 1; // nothing listens there; the server is never started
    Click(form->Button1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text.rfind("Socket Error # 10061", 0), 0u) << boxes[0].Text;
    EXPECT_TRUE(form->Button1.Visible());
    CloseWindowAndFinish();
}

TEST_F(ConnectTest, ClicksDuringTheWaitAreRefusedVisibly)
{
    // The stall holds back the greeting for 600 ms. The three posted clicks are handled during
    // that wait, each gets a warning box, and the outer Connect still completes.
    server.Stall(milliseconds(600)).LoginSteps("bob", "secret");
    server.Start();
    backend.Post([this] { form->Button1.Click(); });
    backend.Post([this] { form->Button2.Click(); });
    backend.Post([this] { form->Button4.Click(); });
    Click(form->Button1);
    EXPECT_EQ(form->Label1.Caption(), kConnected);
    ASSERT_EQ(boxes.size(), 3u);
    for (const TMessageBox &box : boxes) {
        EXPECT_EQ(box.Text, kCommandRunning);
        EXPECT_EQ(box.Icon, TMsgBoxIcon::Warning);
        EXPECT_EQ(box.Caption, Application().Title);
    }
    CloseWindowAndFinish();
    // The posted Button1 click sent no second login; the server saw just one.
    EXPECT_EQ(server.Received(), "CAPA\r\nUSER bob\r\nPASS secret\r\n");
}

TEST_F(ConnectTest, ClosingDuringTheWaitDropsTheConnectionAndClosesQuietly)
{
    // The server never sends a greeting. Closing the window during the wait must end the connect
    // within 5000 ms, with no box and no connection.
    server.ExpectClose(); // the greeting never comes
    server.Start();
    backend.Post([this] { form->Close(); });
    auto started = std::chrono::steady_clock::now();
    Click(form->Button1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(5000));
    EXPECT_TRUE(form->Closed());
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_FALSE(form->IdPOP31.IsConnected());
    EXPECT_EQ(form->Label1.Caption(), "Label1");
    CloseWindowAndFinish();
    EXPECT_EQ(server.Received(), "");
}

TEST_F(ConnectTest, ClosingWhileTheConnectItselfWaitsEndsItPromptly)
{
    TUnansweredListener listener;
    ASSERT_TRUE(listener.Start());
    // Connect is pointed at a listener's port, so here the wait is inside the connect itself
    // rather than for the greeting.
    form->Settings.MailPort = listener.Port();

    backend.Post([this] { form->Close(); });
    auto started = std::chrono::steady_clock::now();
    Click(form->Button1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(5000));
    EXPECT_TRUE(form->Closed());
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(form->IdPOP31.IsConnected());
}

// A user name or password that would end the login's command line early: the window refuses it
// in a box before it connects, and stays usable.
struct BadLoginRow {
    // The case name used for the parameterised test.
    const char *name;
    std::string user;
    std::string password;
    const char *text;
};

const char kBadUser[] = "The user name contains a line break or NUL character and cannot be sent to the server.";
const char kBadPassword[] = "The password contains a line break or NUL character and cannot be sent to the server.";

// The NUL rows give an explicit length, because the char-pointer constructor stops at the first
// NUL. "bob\0DELE 1" is 3+1+6 = 10 bytes, and "secret\0DELE 1" is 6+1+6 = 13 bytes.
const BadLoginRow kBadLogins[] = {
    { "user_crlf", "bob\r\nDELE 1", "secret", kBadUser },
    { "user_lone_cr", "bob\rDELE 1", "secret", kBadUser },
    { "user_nul", std::string("bob\0DELE 1", 10), "secret", kBadUser },
    { "password_crlf", "bob", "secret\r\nDELE 1\r\nQUIT", kBadPassword },
    { "password_lf", "bob", "secret\nDELE 1", kBadPassword },
    { "password_lone_cr", "bob", "secret\rDELE 1", kBadPassword },
    { "password_nul", "bob", std::string("secret\0DELE 1", 13), kBadPassword },
};

// This fixture has its own form and a TUntouchedServer instead of ServerForm. Finish on that
// server reports whatever bytes it received.
class BadLoginTable : public UiTest, public testing::WithParamInterface<BadLoginRow>
{
protected:
    TUntouchedServer server;
    TForm1 form;
};

TEST_P(BadLoginTable, RefusedInABoxBeforeConnecting)
{
    form.Settings.MailHost = "127.0.0.1";
    form.Settings.MailPort = server.Port();
    form.Settings.MailUser = GetParam().user;
    form.Settings.MailPassword = GetParam().password;
    // Twice: the refusal leaves Connect as usable as before.
    for (std::size_t attempt = 1; attempt <= 2; ++attempt) {
        Application().HandleEvent([&] { form.Button1.Click(); });
        // The box count equals the attempt number, so each click adds exactly one box and the
        // second attempt behaves like the first.
        ASSERT_EQ(boxes.size(), attempt);
        ASSERT_EQ(boxes.back().Text, GetParam().text);
        EXPECT_EQ(boxes.back().Icon, TMsgBoxIcon::Error);
    }
    EXPECT_EQ(form.Label1.Caption(), "Label1");
    EXPECT_TRUE(form.Button1.Visible());
    EXPECT_FALSE(form.IdPOP31.IsConnected());
    // An empty string shows that no byte reached the server across both attempts.
    EXPECT_EQ(server.Finish(), "");
}
INSTANTIATE_TEST_SUITE_P(Cases, BadLoginTable, testing::ValuesIn(kBadLogins), CaseName());

} // namespace
