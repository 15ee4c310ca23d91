// The --check mode against a scripted POP3 server: what it prints and its exit status.
#include "AppTestSupport.h"
#include "app/Program.h"
#include "support/NamedCases.h"
#include "support/ScriptedServer.h"
#include "ui/ConsoleBackend.h"

#include <gtest/gtest.h>
#include <sstream>

namespace
{

// Each test scripts the server first and starts it, and only then calls Check, which runs the
// program against it.
class CheckModeTest : public testing::Test
{
protected:
    TempDir dir;
    TScriptedServer server;
    std::ostringstream out;
    std::ostringstream err;
    std::map<std::string, std::string> variables;

    int Check(std::vector<std::string> extra)
    {
        // The config folder is the test's own empty directory, so no config file of the user
        // running the tests takes part.
        variables["XDG_CONFIG_HOME"] = dir.Path();
        std::vector<std::string> arguments
            = { "--host", "127.0.0.1", "--port", std::to_string(server.Port()), "--user", "bob", "--check" };
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        // The window factory throws, so a console mode that tries to open a window fails the test.
        int status = RunProgram(arguments, FakeEnvironment(variables), out, err,
            []() -> std::unique_ptr<TUiBackend> { throw std::logic_error("the console mode opened a window"); });
        server.Finish();
        return status;
    }
};

TEST_F(CheckModeTest, SuccessPrintsTheStatusInUtf8AndExits0)
{
    server.LoginSteps("bob", "secret");
    server.Expect("QUIT");
    server.Start();
    EXPECT_EQ(Check({ "--password-file", dir.Write("pw", "secret\n") }), 0);
    EXPECT_EQ(out.str(), "連線成功\n");
    EXPECT_EQ(err.str(), "");
    // The client asks CAPA before it logs in, then sends USER and PASS, and QUIT after a
    // successful check.
    EXPECT_EQ(server.Received(), "CAPA\r\nUSER bob\r\nPASS secret\r\nQUIT\r\n");
}

TEST_F(CheckModeTest, PasswordFromTheEnvironment)
{
    server.LoginSteps("bob", "from env");
    server.Expect("QUIT");
    server.Start();
    variables["MAILREADER_PASSWORD"] = "from env";
    EXPECT_EQ(Check({}), 0);
    EXPECT_EQ(out.str(), "連線成功\n");
}

TEST_F(CheckModeTest, RefusedLoginPrintsTheServersTextWithThePeriodAndExits1)
{
    // CAPA is answered with "-ERR" only if the client asks for it.
    server.SendLine("+OK ready")
        .AnswerIfAsked("CAPA", "-ERR")
        .Expect("USER bob")
        .SendLine("+OK")
        .Expect("PASS wrong")
        .SendLine("-ERR invalid user or password")
        .Expect("QUIT");
    server.Start();
    variables["MAILREADER_PASSWORD"] = "wrong";
    EXPECT_EQ(Check({}), 1);
    EXPECT_EQ(out.str(), "");
    // The box's text, the server's words after "-ERR", ends with a line end: no "." then.
    EXPECT_EQ(err.str(), " invalid user or password\n");
    // The refused password must not be echoed anywhere in the error output.
    EXPECT_EQ(err.str().find("wrong"), std::string::npos);
}

// --auth names the mechanism; the refusal names it too, before the server's text.
TEST_F(CheckModeTest, AuthOptionLogsInWithThatMechanism)
{
    // The CAPA answer offers SASL PLAIN, so AUTH PLAIN is sent and the credentials follow as one
    // base64 line after the server's "+ " prompt.
    server.SendLine("+OK ready")
        .Expect("CAPA")
        .SendMultiLine("+OK", { "SASL PLAIN CRAM-MD5", "USER" })
        .Expect("AUTH PLAIN")
        .SendLine("+ ")
        .Expect("AGJvYgBzZWNyZXQ=")
        .SendLine("-ERR [AUTH] Authentication failed.")
        .Expect("QUIT");
    server.Start();
    variables["MAILREADER_PASSWORD"] = "secret";
    EXPECT_EQ(Check({ "--auth", "plain" }), 1);
    // The [AUTH] code puts ResponseCodeSentence's sentence in front, followed by the refusal that
    // names the mechanism.
    EXPECT_EQ(err.str(),
        "The server did not accept the user name and password (or token). The server refused AUTH PLAIN: [AUTH] "
        "Authentication failed.\n");
}

// Only --check is on the command line, so host, port and user must all come from
// mailreader/mailreader.conf under XDG_CONFIG_HOME.
TEST_F(CheckModeTest, ConfigFileGivesHostAndUser)
{
    server.LoginSteps("carol", "pw");
    server.Expect("QUIT");
    server.Start();
    variables["XDG_CONFIG_HOME"] = dir.Path();
    dir.Write(
        "mailreader/mailreader.conf", "host = 127.0.0.1\nport = " + std::to_string(server.Port()) + "\nuser = carol\n");
    variables["MAILREADER_PASSWORD"] = "pw";
    // Here the window factory returns null instead of throwing.
    int status = RunProgram(
        { "--check" }, FakeEnvironment(variables), out, err, []() -> std::unique_ptr<TUiBackend> { return nullptr; });
    server.Finish();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.str(), "連線成功\n");
}

struct PasswordFileModeRow {
    const char *name;
    std::filesystem::perms permissions;
    bool warned;
};

using std::filesystem::perms;
// The two owner-only modes are silent, and each mode with a group or others read bit warns.
const PasswordFileModeRow kPasswordFileModes[] = {
    { "private_0600", perms::owner_read | perms::owner_write, false },
    { "owner_read_only_0400", perms::owner_read, false },
    { "group_readable_0640", perms::owner_read | perms::owner_write | perms::group_read, true },
    { "others_readable_0604", perms::owner_read | perms::owner_write | perms::others_read, true },
    { "world_readable_0644", perms::owner_read | perms::owner_write | perms::group_read | perms::others_read, true },
};

class PasswordFileModeTable : public CheckModeTest, public testing::WithParamInterface<PasswordFileModeRow>
{
};

// A password file others can read is the user's to fix; the login goes on.
TEST_P(PasswordFileModeTable, OthersMayReadItIsAWarning)
{
    server.LoginSteps("bob", "secret");
    server.Expect("QUIT");
    server.Start();
    std::string passwordFile = dir.Write("pw", "secret\n");
    // Write makes the file 0600, so each row's mode is applied afterwards.
    std::filesystem::permissions(passwordFile, GetParam().permissions);
    EXPECT_EQ(Check({ "--password-file", passwordFile }), 0);
    EXPECT_EQ(out.str(), "連線成功\n");
    // The warning goes to stderr, and the login still succeeds with status 0.
    EXPECT_EQ(err.str(),
        GetParam().warned ? "mailreader: warning: other users can read the password file " + passwordFile
                + "; make it private (chmod 600)\n"
                          : "");
}
INSTANTIATE_TEST_SUITE_P(Cases, PasswordFileModeTable, testing::ValuesIn(kPasswordFileModes), CaseName());

} // namespace
