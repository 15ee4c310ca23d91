// The desktop keyring against a private Secret Service on a private session bus
// (scripts/keyring-test-session.sh): the window keeps a password once the user ticked "remember"
// and the login succeeded, --check reads it, and a refused login removes it. The tests of
// WithoutService run on a bus where no keyring runs: the program then goes on without one, silently.
#include "os/Keyring.h"

#include "../app/AppTestSupport.h"
#include "app/Program.h"
#include "app/Unit1.h"
#include "support/ScriptedServer.h"
#include "ui/Application.h"
#include "ui/ConsoleBackend.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>

namespace
{

std::string SessionBus()
{
    const char *bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return bus ? bus : "";
}

// A window backend that types password at the start's prompt, ticks "remember" as told, and clicks
// Connect once the window runs; the form is then closed.
class ConnectingWindow : public TConsoleBackend
{
public:
    ConnectingWindow(std::ostream &out, std::ostream &err, std::string password, bool tick, bool &offered)
        : TConsoleBackend(out, err)
        , offered_(offered)
    {
        TickRemember = tick;
        PasswordReader = [password](const std::string &) { return std::optional<std::string>(password); };
    }
    std::optional<std::string> InputPassword(
        const std::string &caption, const std::string &prompt, TRememberBox *remember) override
    {
        offered_ = remember != nullptr;
        return TConsoleBackend::InputPassword(caption, prompt, remember);
    }
    int Run(TForm &form) override
    {
        auto &form1 = dynamic_cast<TForm1 &>(form);
        Application().HandleEvent([&] { form1.Button1.Click(); });
        form.Close();
        return 0;
    }

private:
    bool &offered_;
};

class Keyring : public testing::Test
{
protected:
    TempDir dir;
    TScriptedServer server;
    std::ostringstream out;
    std::ostringstream err;
    std::map<std::string, std::string> variables;

    void SetUp() override
    {
        ASSERT_FALSE(SessionBus().empty()) << "run through scripts/keyring-test-session.sh";
        ASSERT_TRUE(os::KeyringRunning());
        variables["XDG_CONFIG_HOME"] = dir.Path();
        variables["DBUS_SESSION_BUS_ADDRESS"] = SessionBus();
        os::KeyringRemove(Account());
    }
    void TearDown() override { os::KeyringRemove(Account()); }

    os::TKeyringAccount Account() const { return { "127.0.0.1", server.Port(), "bob" }; }
    std::vector<std::string> Arguments(std::vector<std::string> extra) const
    {
        std::vector<std::string> arguments
            = { "--host", "127.0.0.1", "--port", std::to_string(server.Port()), "--user", "bob" };
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    }
    int Check()
    {
        return RunProgram(Arguments({ "--check" }), FakeEnvironment(variables), out, err,
            []() -> std::unique_ptr<TUiBackend> { throw std::logic_error("the console mode opened a window"); });
    }
    // The window started without a password source: it asks, with the remember box where the
    // keyring is used, and Connect logs in.
    int Window(const std::string &password, bool tick, bool &offered)
    {
        return RunProgram(Arguments({}), FakeEnvironment(variables), out, err, [&]() -> std::unique_ptr<TUiBackend> {
            return std::make_unique<ConnectingWindow>(out, err, password, tick, offered);
        });
    }
    // A login with USER and PASS that the server answers with reply; a console mode's QUIT is the
    // caller's (the window closes its connection without one).
    TScriptedServer &Login(const std::string &password, const std::string &reply = "+OK")
    {
        return server.SendLine("+OK ready")
            .AnswerIfAsked("CAPA", "-ERR")
            .Expect("USER bob")
            .SendLine("+OK")
            .Expect("PASS " + password)
            .SendLine(reply);
    }
};

TEST_F(Keyring, KeepsFindsAndForgetsOnePasswordPerAccount)
{
    EXPECT_EQ(os::KeyringLookup(Account()), std::nullopt);
    ASSERT_TRUE(os::KeyringStore(Account(), "test", "p\xC3\xA4ss"));
    EXPECT_EQ(os::KeyringLookup(Account()), "p\xC3\xA4ss");
    ASSERT_TRUE(os::KeyringStore(Account(), "test", "second"));
    EXPECT_EQ(os::KeyringLookup(Account()), "second");
    EXPECT_EQ(os::KeyringLookup({ "127.0.0.1", server.Port(), "alice" }), std::nullopt);
    EXPECT_EQ(os::KeyringLookup({ "127.0.0.1", server.Port() + 1, "bob" }), std::nullopt);
    EXPECT_TRUE(os::KeyringRemove(Account()));
    EXPECT_EQ(os::KeyringLookup(Account()), std::nullopt);
}

// D-Bus carries UTF-8 only: a Big5 user name has no place there, and is refused rather than sent.
TEST_F(Keyring, AnAccountThatIsNoUtf8IsNotKept)
{
    const os::TKeyringAccount big5 { "127.0.0.1", server.Port(), "\xB3\xAF" };
    EXPECT_FALSE(os::KeyringStore(big5, "test", "secret"));
    EXPECT_EQ(os::KeyringLookup(big5), std::nullopt);
}

TEST_F(Keyring, RememberedInTheWindowReadByCheckRemovedAfterARefusal)
{
    Login("typed secret").NextConnection();
    Login("typed secret").Expect("QUIT").NextConnection();
    Login("typed secret", "-ERR [AUTH] Invalid credentials").Expect("QUIT");
    server.Start();

    bool offered = false;
    EXPECT_EQ(Window("typed secret", true, offered), 0) << err.str();
    EXPECT_TRUE(offered);
    EXPECT_EQ(os::KeyringLookup(Account()), "typed secret");

    out.str("");
    EXPECT_EQ(Check(), 0) << err.str();
    EXPECT_EQ(out.str(), "連線成功\n");

    EXPECT_EQ(Check(), 1);
    EXPECT_EQ(os::KeyringLookup(Account()), std::nullopt);
    server.Finish();
}

TEST_F(Keyring, NotTickedNothingIsKept)
{
    bool offered = false;
    Login("typed");
    server.Start();
    EXPECT_EQ(Window("typed", false, offered), 0) << err.str();
    server.Finish();
    EXPECT_TRUE(offered);
    EXPECT_EQ(os::KeyringLookup(Account()), std::nullopt);
}

// A login the server refused for its own reasons says nothing of the password, which stays.
TEST_F(Keyring, ARefusalThatIsNotThePasswordsKeepsIt)
{
    ASSERT_TRUE(os::KeyringStore(Account(), "test", "kept"));
    Login("kept", "-ERR [IN-USE] Mailbox locked by another session").Expect("QUIT");
    server.Start();
    EXPECT_EQ(Check(), 1);
    server.Finish();
    EXPECT_EQ(os::KeyringLookup(Account()), "kept");
}

// Other sources come first: the keyring is only asked when none gives a password.
TEST_F(Keyring, TheEnvironmentComesBeforeTheKeyring)
{
    ASSERT_TRUE(os::KeyringStore(Account(), "test", "kept"));
    variables["MAILREADER_PASSWORD"] = "from env";
    Login("from env").Expect("QUIT");
    server.Start();
    EXPECT_EQ(Check(), 0) << err.str();
    server.Finish();
}

TEST_F(Keyring, PasswordStoreNoneNeitherReadsNorOffers)
{
    ASSERT_TRUE(os::KeyringStore(Account(), "test", "kept"));
    dir.Write("mailreader/mailreader.conf", "password_store = none\n");
    bool offered = true;
    Login("typed");
    server.Start();
    EXPECT_EQ(Window("typed", true, offered), 0) << err.str();
    server.Finish();
    EXPECT_FALSE(offered);
    EXPECT_EQ(os::KeyringLookup(Account()), "kept");
}

// The window asks again after a refusal, with the box; the new password is kept once it logs in.
TEST_F(Keyring, ARetypedPasswordIsKeptOnceItLogsIn)
{
    ASSERT_TRUE(os::KeyringStore(Account(), "test", "old"));
    Login("old", "-ERR [AUTH] Authentication failed.").Expect("QUIT").NextConnection();
    Login("new");
    server.Start();
    TConsoleBackend backend(out, err);
    backend.PasswordReader = [](const std::string &) { return std::optional<std::string>("new"); };
    backend.TickRemember = true;
    Application().SetBackend(&backend);
    {
        TForm1 form;
        form.Settings.MailHost = "127.0.0.1";
        form.Settings.MailPort = server.Port();
        form.Settings.MailUser = "bob";
        form.Settings.MailPassword = "old";
        form.Settings.PasswordStore = TPasswordStore::Keyring;
        form.Settings.PasswordFromKeyring = true;
        form.RetypeRefusedPassword = true;
        Application().HandleEvent([&] { form.Button1.Click(); });
        EXPECT_EQ(os::KeyringLookup(Account()), "new");
    }
    Application().SetBackend(nullptr);
    server.Finish();
}

// No keyring on the bus: the program logs in as without one and says nothing of it, unless the
// config file asked for the keyring.
TEST(WithoutService, TheProgramRunsSilentlyWithNone)
{
    ASSERT_FALSE(SessionBus().empty()) << "run on a private bus (dbus-run-session)";
    EXPECT_FALSE(os::KeyringRunning());
    for (const bool asked : { false, true }) {
        TempDir dir;
        TScriptedServer server;
        server.LoginSteps("bob", "secret").Expect("QUIT");
        server.Start();
        if (asked)
            dir.Write("mailreader/mailreader.conf", "password_store = keyring\n");
        std::map<std::string, std::string> variables { { "XDG_CONFIG_HOME", dir.Path() },
            { "DBUS_SESSION_BUS_ADDRESS", SessionBus() }, { "MAILREADER_PASSWORD", "secret" } };
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(
            RunProgram({ "--host", "127.0.0.1", "--port", std::to_string(server.Port()), "--user", "bob", "--check" },
                FakeEnvironment(variables), out, err, [] { return std::unique_ptr<TUiBackend>(); }),
            0);
        server.Finish();
        EXPECT_EQ(err.str(),
            asked ? "mailreader: warning: password_store = keyring, but no keyring (Secret Service) runs on the "
                    "session bus; no password is remembered\n"
                  : "");
    }
}

} // namespace
