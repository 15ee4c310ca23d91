// The security setting through the whole program: --check over STLS and TLS against the scripted
// server behind a TLS relay, a refused certificate, the password prompt, and the warning before a
// cleartext password.
#include "AppTestSupport.h"
#include "app/Program.h"
#include "app/Unit1.h"
#include "os/Charset.h"
#include "support/MemoryIOHandler.h"
#include "support/ScriptedServer.h"
#include "support/TLSRelay.h"
#include "ui/ConsoleBackend.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>
#include <sstream>

namespace
{

// Fixture for the --check runs. The program is pointed at the relay's port rather than the
// scripted server's, so its traffic goes through the relay before the server's script sees it. The
// config home is an empty temporary folder, so only the options and files a test writes there take
// effect, and the password always comes from MAILREADER_PASSWORD.
class SecurityCheckTest : public testing::Test
{
protected:
    TempDir dir;
    TScriptedServer server;
    std::ostringstream out;
    std::ostringstream err;

    // Runs the program once with the extra options after the fixed ones, then finishes the relay
    // and the server, in that order, before returning the exit status. The backend factory throws,
    // so a console mode that reaches for a window ends in an exception instead of opening one.
    int Check(TTLSRelay &relay, std::vector<std::string> extra)
    {
        std::vector<std::string> arguments
            = { "--host", "localhost", "--port", std::to_string(relay.Port()), "--user", "bob", "--check" };
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        int status = RunProgram(arguments,
            FakeEnvironment({ { "XDG_CONFIG_HOME", dir.Path() }, { "MAILREADER_PASSWORD", "secret" } }), out, err,
            []() -> std::unique_ptr<TUiBackend> { throw std::logic_error("the console mode opened a window"); });
        relay.Finish();
        server.Finish();
        return status;
    }
};

TEST_F(SecurityCheckTest, CheckOverSTLS)
{
    // AnswerIfAsked leaves it open whether the program sends CAPA after the STLS exchange; USER
    // and PASS must come in this order either way.
    server.SendLine("+OK ready")
        .Expect("STLS")
        .SendLine("+OK go ahead")
        .AnswerIfAsked("CAPA", "-ERR")
        .Expect("USER bob")
        .SendLine("+OK")
        .Expect("PASS secret")
        .SendLine("+OK");
    server.Expect("QUIT");
    server.Start();
    // The relay runs in its kAfterSTLS mode here; the --ca-file below hands the program the test
    // CA so that it accepts the relay's certificate.
    TTLSRelay relay(server.Port(), TTLSRelay::Mode::kAfterSTLS);
    relay.Start();
    EXPECT_EQ(Check(relay, { "--security", "stls", "--ca-file", TestCertificates().ca }), 0) << err.str();
    EXPECT_EQ(out.str(), "連線成功\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(SecurityCheckTest, CheckOverTLS)
{
    server.LoginSteps("bob", "secret");
    server.Expect("QUIT");
    server.Start();
    // The relay is built with no mode here, unlike the STLS test. Security and ca_file come from
    // the config file, not from options, so this run also shows that both keys are read there;
    // Received shows CAPA sent before USER.
    TTLSRelay relay(server.Port());
    relay.Start();
    dir.Write("mailreader/mailreader.conf", "security = tls\nca_file = " + TestCertificates().ca + "\n");
    EXPECT_EQ(Check(relay, {}), 0) << err.str();
    EXPECT_EQ(out.str(), "連線成功\n");
    EXPECT_EQ(server.Received(), "CAPA\r\nUSER bob\r\nPASS secret\r\nQUIT\r\n");
}

// No CA file is given, so the program cannot verify the test certificate. The server expects only
// a close and receives nothing, so the refusal comes before any POP3 command; the exit status is 1
// and the message names the subject and the issuer.
TEST_F(SecurityCheckTest, AnUntrustedCertificateEndsWithItsSubject)
{
    server.ExpectClose();
    server.Start();
    TTLSRelay relay(server.Port());
    relay.Start();
    EXPECT_EQ(Check(relay, { "--security", "tls" }), 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(),
        "The server's certificate is not trusted (unable to get local issuer certificate). Subject: CN=mailreader "
        "test server; issuer: CN=mailreader test CA.\n");
    EXPECT_EQ(server.Received(), "");
}

// A window backend that records the password prompt and closes the form at once.
class PromptRecorder : public TConsoleBackend
{
public:
    // The reader writes the shown prompt into the caller's string, which it captures by reference,
    // so that string must outlive the backend; it always answers "pw".
    PromptRecorder(std::ostream &out, std::ostream &err, std::string &prompt)
        : TConsoleBackend(out, err)
    {
        PasswordReader = [&prompt](const std::string &shown) {
            prompt = shown;
            return std::optional<std::string>("pw");
        };
    }
    // Closing the form at once and returning 0 lets RunProgram end right after the prompt, without
    // waiting for a user.
    int Run(TForm &form) override
    {
        form.Close();
        return 0;
    }
};

TEST(SecurityPrompt, ThePasswordPromptNamesTheProtection)
{
    TempDir dir;
    std::ostringstream out, err;
    // The same out, err and config folder serve all three runs; only --security changes, and the
    // prompt adds ", STLS" or ", TLS" after user@host, and nothing for none.
    for (auto [security, shown] : { std::pair { "none", "請輸入密碼 (me@pop.example): " },
             { "stls", "請輸入密碼 (me@pop.example, STLS): " }, { "tls", "請輸入密碼 (me@pop.example, TLS): " } }) {
        std::string prompt;
        EXPECT_EQ(
            RunProgram({ "--host", "pop.example", "--user", "me", "--security", security },
                FakeEnvironment({ { "XDG_CONFIG_HOME", dir.Path() } }), out, err,
                [&]() -> std::unique_ptr<TUiBackend> { return std::make_unique<PromptRecorder>(out, err, prompt); }),
            0);
        EXPECT_EQ(prompt, shown);
    }
}

class CleartextWarningTest : public UiTest
{
};

// 警告：此連線未加密，密碼將以明文傳送到 pop.example。建議改用 TLS（security = tls 或 stls）。
TEST_F(CleartextWarningTest, ShownOncePerRunAsAWarning)
{
    // The handler is called twice, but only one box is expected, so the warning appears once per
    // form however often the handler fires. The box text is in the code page, so it is converted
    // to UTF-8 before comparing.
    TForm1 form;
    form.IdPOP31.SetHost("pop.example");
    ASSERT_TRUE(form.IdPOP31.OnCleartextPassword);
    form.IdPOP31.OnCleartextPassword(&form.IdPOP31);
    form.IdPOP31.OnCleartextPassword(&form.IdPOP31);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Icon, TMsgBoxIcon::Warning);
    EXPECT_EQ(boxes[0].Caption, Application().Title);
    EXPECT_EQ(os::CodePageToUtf8(boxes[0].Text),
        "警告：此連線未加密，密碼將以明文傳送到 pop.example。建議改用 TLS（security = tls 或 stls）。");
    EXPECT_EQ(boxes[0].Buttons, TMsgBoxButtons::OKCancel);
}

// Cancel in the box: the password is never sent, the session ends with QUIT, and the window stays
// as before Connect, with no error box after the user's own choice. The next Connect asks again,
// and OK there logs in. (An in-memory socket has no loopback peer, so it stands for a remote server.)
TEST_F(CleartextWarningTest, CancelLeavesTheConnectionUnopened)
{
    TForm1 form;
    form.Settings.MailHost = "pop.example";
    form.Settings.MailUser = "bob";
    form.Settings.MailPassword = "secret";
    // The queued answers are the greeting, -ERR to CAPA and +OK to USER; there is no answer for
    // PASS, because the Cancel case never sends it.
    TMemoryIOHandler server("+OK ready\r\n-ERR\r\n+OK\r\n");
    server.Open = false;
    form.IdPOP31.SetIOHandler(&server);
    auto connect = [&] { return Application().HandleEvent([&] { form.Button1.Click(); }); };

    scope.answer = false;
    EXPECT_FALSE(connect());
    EXPECT_EQ(server.Sent, "CAPA\r\nUSER bob\r\nQUIT\r\n");
    EXPECT_FALSE(server.Open);
    EXPECT_EQ(form.Label1.Caption(), "Label1");
    EXPECT_TRUE(form.Button1.Visible());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Icon, TMsgBoxIcon::Warning);

    // In the second round the handler is fed a new script with one more +OK, for PASS. A second
    // box shows that the warning is asked again at this Connect, and the hidden Button1 stands for
    // a logged-in window.
    scope.answer = true;
    server.Sent.clear();
    server.Feed("+OK ready\r\n-ERR\r\n+OK\r\n+OK\r\n");
    EXPECT_TRUE(connect());
    EXPECT_EQ(server.Sent, "CAPA\r\nUSER bob\r\nPASS secret\r\n");
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_FALSE(form.Button1.Visible());
    // The handler is declared after the form, so it is destroyed first; detaching it here keeps
    // the form from holding a pointer to a destroyed handler while it is being torn down.
    form.IdPOP31.SetIOHandler(nullptr);
}

} // namespace
