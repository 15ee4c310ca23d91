// A server that allows a login only every so often (CAPA's LOGIN-DELAY): Receive remembers the delay
// and the login in the header cache, and a Connect sooner than allowed says how long to wait instead
// of being refused; and the window's way with a login refused for the server's own reasons.
#include "ServerForm.h"
#include "pop3/IdPOP3HeaderCache.h"
#include "support/NamedCases.h"
#include "ui/UiTestSupport.h"

#include <chrono>
#include <filesystem>

namespace
{

std::int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class LoginDelayTest : public UiTest, protected ServerForm
{
protected:
    std::string cacheFolder = (std::filesystem::path(testing::TempDir()) / "login-delay-cache").string();

    LoginDelayTest()
    {
        std::filesystem::remove_all(cacheFolder);
        form->Settings.CacheFolder = cacheFolder;
        form->Settings.MailAuth = paUser;
    }
    ~LoginDelayTest() override { std::filesystem::remove_all(cacheFolder); }

    void Click(TButton &button)
    {
        Application().HandleEvent([&] { button.Click(); });
    }
    TIdPOP3HeaderCache Cache() { return TIdPOP3HeaderCache(cacheFolder, "127.0.0.1", server.Port(), "bob", psNone); }
    // A cache that remembers a delay of delay seconds and a login at lastLogin.
    void WriteCache(std::int32_t delay, std::int64_t lastLogin)
    {
        TIdPOP3HeaderCache cache = Cache();
        TIdPOP3Capabilities capabilities;
        capabilities.UIDL = true;
        capabilities.LoginDelay = delay;
        cache.SetCapabilities(capabilities);
        cache.SetLastLogin(lastLogin);
        ASSERT_TRUE(cache.Save());
    }
};

TEST_F(LoginDelayTest, ReceiveRemembersTheDelayAndTheNextConnectSaysHowLongToWait)
{
    server.LoginSteps("bob", "secret")
        .Expect("CAPA")
        .Send("+OK\r\nTOP\r\nUIDL\r\nLOGIN-DELAY 900\r\n.\r\n")
        .Expect("STAT")
        .SendLine("+OK 1 100")
        .Expect("LIST")
        .Send("+OK\r\n1 100\r\n.\r\n")
        .Expect("UIDL")
        .Send("+OK\r\n1 id-a\r\n.\r\n")
        .Expect("TOP 1 0")
        .Send("+OK\r\nSubject: one\r\n\r\n.\r\n");
    server.Start();
    const std::int64_t before = Now();
    Click(form->Button1);
    Click(form->Button2);
    ASSERT_TRUE(boxes.empty()) << boxes[0].Text;
    CloseWindowAndFinish();

    TIdPOP3HeaderCache cache = Cache();
    ASSERT_TRUE(cache.Load());
    ASSERT_TRUE(cache.Capabilities());
    EXPECT_EQ(cache.Capabilities()->LoginDelay, 900);
    EXPECT_GE(cache.LoginWait(before), 890);

    // Nothing is sent: the server is not even connected to.
    TForm1 again;
    again.Settings.MailHost = "127.0.0.1";
    again.Settings.MailPort = server.Port();
    again.Settings.MailUser = "bob";
    again.Settings.MailPassword = "secret";
    again.Settings.CacheFolder = cacheFolder;
    Application().HandleEvent([&] { again.Button1.Click(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text,
        "The server allows a login to this mailbox once every 15 minutes; wait 15 minutes more before connecting "
        "again.");
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_TRUE(again.Button1.Visible());
}

struct WaitCase {
    const char *name;
    std::int32_t delay;
    std::int64_t ago;
    const char *text;
};

const WaitCase kWaits[] = {
    { "seconds", 60, 15, "once every 60 seconds; wait 45 seconds more" },
    { "one_second", 60, 59, "once every 60 seconds; wait 1 second more" },
    { "minutes_rounded_up", 900, 100, "once every 15 minutes; wait 14 minutes more" },
};

class Waits : public LoginDelayTest, public testing::WithParamInterface<WaitCase>
{
};

TEST_P(Waits, SayHowLong)
{
    WriteCache(GetParam().delay, Now() - GetParam().ago);
    Click(form->Button1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text,
        std::string("The server allows a login to this mailbox ") + GetParam().text + " before connecting again.");
    EXPECT_EQ(server.Connections(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Waits, testing::ValuesIn(kWaits), CaseName());

TEST_F(LoginDelayTest, ALoginAfterTheDelayGoesOut)
{
    WriteCache(60, Now() - 61);
    server.LoginSteps("bob", "secret");
    server.Start();
    Click(form->Button1);
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_FALSE(form->Button1.Visible());
    CloseWindowAndFinish();
}

// The window asks for the password again only where it may be the password: a server that is busy
// or finds the mailbox locked gets its box, with the sentence, and no password dialog.
TEST_F(LoginDelayTest, ALoginRefusedForTheServersReasonsAsksNoNewPassword)
{
    form->RetypeRefusedPassword = true;
    int asked = 0;
    backend.PasswordReader = [&](const std::string &) {
        ++asked;
        return std::optional<std::string>("other");
    };
    server.SendLine("+OK ready")
        .Expect("USER bob")
        .SendLine("+OK")
        .Expect("PASS secret")
        .SendLine("-ERR [IN-USE] Mailbox is locked")
        .Expect("QUIT");
    server.Start();
    Click(form->Button1);
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text,
        "The mailbox is in use by another session (another mail program, or one still closing); try again when it "
        "has finished. [IN-USE] Mailbox is locked\r\n");
    CloseWindowAndFinish();
}

} // namespace
