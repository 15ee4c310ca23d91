// The --list and --view modes against a scripted POP3 server: the line format, the conversion, and
// what a hostile server's control bytes become.
#include "AppTestSupport.h"
#include "app/Program.h"
#include "support/NamedCases.h"
#include "support/ScriptedServer.h"
#include "ui/ConsoleBackend.h"

#include <gtest/gtest.h>
#include <sstream>

namespace
{

// Each test scripts the server's dialogue and starts it, then calls Run once. Run adds host, port
// and user bob, supplies password pw through the environment and calls server.Finish after the
// program returns.
class ModeTest : public testing::Test
{
protected:
    TempDir dir;
    TScriptedServer server;
    std::ostringstream out;
    std::ostringstream err;

    int Run(std::vector<std::string> mode)
    {
        std::vector<std::string> arguments
            = { "--host", "127.0.0.1", "--port", std::to_string(server.Port()), "--user", "bob" };
        arguments.insert(arguments.end(), mode.begin(), mode.end());
        // The window factory throws, so a console mode that reached for the window fails the run.
        int status = RunProgram(arguments,
            FakeEnvironment({ { "XDG_CONFIG_HOME", dir.Path() }, { "MAILREADER_PASSWORD", "pw" } }), out, err,
            []() -> std::unique_ptr<TUiBackend> { throw std::logic_error("the console mode opened a window"); });
        server.Finish();
        return status;
    }
    // A mailbox of one message with this subject and sender, listed.
    void OneMessage(const std::string &subject, const std::string &from = "a@b.c")
    {
        // Scripts login, a STAT of one message, then TOP 1 0 for the headers and LIST 1 for the
        // size; 2048 bytes appear in the listed row as 2k. Callers add QUIT or RETR after it.
        server.LoginSteps("bob", "pw")
            .Stat("+OK 1 100")
            .PerMessageListing()
            .Expect("TOP 1 0")
            .Send("+OK\r\nSubject: " + subject + "\r\nFrom: " + from + "\r\nDate: 1 Dec 2026 10:00:00 +0800\r\n.\r\n")
            .Expect("LIST 1")
            .SendLine("+OK 1 2048");
    }
};

TEST_F(ModeTest, ListPrintsOneTabSeparatedLinePerMessageInUtf8)
{
    // By default the encoded-word subject is printed converted to UTF-8; the next test shows --raw
    // printing the code page bytes unchanged.
    OneMessage("=?big5?B?pKSk5Q==?= ok");
    server.Expect("QUIT");
    server.Start();
    EXPECT_EQ(Run({ "--list" }), 0) << err.str();
    EXPECT_EQ(out.str(), "中文 ok\ta@b.c\t10:00:00\t2k\n");
}

TEST_F(ModeTest, RawPrintsTheCodePageBytes)
{
    OneMessage("=?big5?B?pKSk5Q==?=");
    server.Expect("QUIT");
    server.Start();
    EXPECT_EQ(Run({ "--list", "--raw" }), 0) << err.str();
    EXPECT_EQ(out.str(), "\xA4\xA4\xA4\xE5\ta@b.c\t10:00:00\t2k\n");
}

TEST_F(ModeTest, ControlBytesInAFieldCannotBreakTheLineOrReachTheTerminal)
{
    // TAB, ESC and a CR arrive inside the subject: ESC [ 2 J would clear the screen.
    OneMessage("a\tb\x1b[2J\rc");
    server.Expect("QUIT");
    server.Start();
    EXPECT_EQ(Run({ "--list" }), 0) << err.str();
    // A raw TAB would split the subject into two fields, so it becomes \x09, and ESC and CR become
    // \x1B and \x0D, leaving one row of four tab-separated fields.
    EXPECT_EQ(out.str(), "a\\x09b\\x1B[2J\\x0Dc\ta@b.c\t10:00:00\t2k\n");
}

TEST_F(ModeTest, EmptyMailboxSaysSoAndExits0)
{
    server.LoginSteps("bob", "pw").Stat("+OK 0 0");
    server.Expect("QUIT");
    server.Start();
    EXPECT_EQ(Run({ "--list" }), 0) << err.str();
    EXPECT_EQ(out.str(), "信箱內沒有郵件\n");
}

TEST_F(ModeTest, ServerErrorTextIsEscapedOnStderr)
{
    server.LoginSteps("bob", "pw").Stat("-ERR \x1b]0;owned\x07 gone");
    server.Expect("QUIT");
    server.Start();
    // A refused STAT exits 1, and stderr gets the text after -ERR, leading space included, with
    // ESC and BEL escaped.
    EXPECT_EQ(Run({ "--list" }), 1);
    EXPECT_EQ(err.str(), " \\x1B]0;owned\\x07 gone\n");
}

TEST_F(ModeTest, ListFailingPartWayPrintsTheRowsBeforeTheErrorAndExits1)
{
    server.LoginSteps("bob", "pw")
        .Stat("+OK 2 200")
        .PerMessageListing()
        .Expect("TOP 1 0")
        .Send("+OK\r\nSubject: first\r\nFrom: a@b.c\r\nDate: 1 Dec 2026 10:00:00 +0800\r\n.\r\n")
        .Expect("LIST 1")
        .SendLine("+OK 1 2048")
        .Expect("TOP 2 0")
        .SendLine("-ERR no such message");
    server.Expect("QUIT");
    server.Start();
    EXPECT_EQ(Run({ "--list" }), 1);
    EXPECT_EQ(out.str(), "first\ta@b.c\t10:00:00\t2k\n");
    EXPECT_EQ(err.str(), " no such message\n");
}

TEST_F(ModeTest, ListPrintsEachRowAsSoonAsItIsMade)
{
    std::string printedBeforeTheThird;
    server.LoginSteps("bob", "pw").Stat("+OK 3 300").PerMessageListing();
    for (const char *n : { "1", "2" }) {
        server.Expect(std::string("TOP ") + n + " 0")
            .Send("+OK\r\nSubject: s" + std::string(n) + "\r\n.\r\n")
            .Expect(std::string("LIST ") + n)
            .SendLine("+OK 1 2048");
    }
    // The client waits for this answer, so the output is still.
    server.Expect("TOP 3 0").Do([&] { printedBeforeTheThird = out.str(); }).SendLine("-ERR gone");
    server.Expect("QUIT");
    server.Start();
    EXPECT_EQ(Run({ "--list" }), 1);
    // The Do step runs when TOP 3 0 arrives, while the client waits for its answer, so the
    // snapshot holds exactly the rows printed so far. Its equality with the final output shows
    // nothing was printed after the failure. With no From or Date header, the sender field is
    // empty and the time reads 08:00:00.
    EXPECT_EQ(printedBeforeTheThird, "s1\t\t08:00:00\t2k\ns2\t\t08:00:00\t2k\n");
    EXPECT_EQ(out.str(), printedBeforeTheThird);
}

// Receive ends with an error after message 2, whose subject is a Big5 word that cannot be decoded;
// the window keeps every row and can view them, and no row past the list.
struct ViewAfterFailureRow {
    const char *name;
    const char *row;
    int status;
    std::string out;
    std::string err;
};

const ViewAfterFailureRow kViewsAfterFailure[] = {
    { "row_before_the_failure", "1", 0, "From: \nDate: 12/30/99\nSubject: first\n\nhello\n",
        "Uneven size in DecodeToStream.\n" },
    { "row_past_the_list", "3", 1, "", "Uneven size in DecodeToStream.\n" },
};

class ViewAfterFailedReceive : public ModeTest, public testing::WithParamInterface<ViewAfterFailureRow>
{
};

TEST_P(ViewAfterFailedReceive, ViewsARowTheListHoldsWithTheErrorAsAWarning)
{
    // Message 2's subject is a base64 encoded word of five characters, not a multiple of four, and
    // it ends Receive with the Uneven size error after both rows are listed.
    server.LoginSteps("bob", "pw")
        .Stat("+OK 2 200")
        .PerMessageListing()
        .Expect("TOP 1 0")
        .Send("+OK\r\nSubject: first\r\n.\r\n")
        .Expect("LIST 1")
        .SendLine("+OK 1 100")
        .Expect("TOP 2 0")
        .Send("+OK\r\nSubject: =?big5?b?AAAAA?=\r\n.\r\n")
        .Expect("LIST 2")
        .SendLine("+OK 2 100");
    // Only row 1 scripts RETR. It exits 0 with the error kept on stderr as a warning; row 3 lies
    // past the two-row list, so nothing is fetched and the run exits 1.
    if (std::string(GetParam().row) == "1")
        server.Expect("RETR 1").Send("+OK\r\nSubject: first\r\n\r\nhello\r\n.\r\n");
    server.Expect("QUIT");
    server.Start();
    EXPECT_EQ(Run({ "--view", GetParam().row }), GetParam().status);
    EXPECT_EQ(out.str(), GetParam().out);
    EXPECT_EQ(err.str(), GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewAfterFailedReceive, testing::ValuesIn(kViewsAfterFailure), CaseName());

TEST_F(ModeTest, ViewPrintsTheFieldsAndTheBody)
{
    OneMessage("hello");
    server.Expect("RETR 1").Send(
        "+OK\r\nSubject: hello\r\nFrom: a@b.c\r\nDate: 1 Dec 2026 10:00:00 +0800\r\n"
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nline\x1b"
        "1\r\n--b\r\nContent-Disposition: attachment; filename=f.txt\r\n\r\ndata\r\n--b--\r\n.\r\n");
    server.Expect("QUIT");
    server.Start();
    EXPECT_EQ(Run({ "--view", "1" }), 0) << err.str();
    // The attachment is listed by file name and its content is not printed; the ESC in the text
    // part is escaped, and a Date of 1 Dec 2026 shows as 12/01/26.
    EXPECT_EQ(out.str(), "From: a@b.c\nDate: 12/01/26\nSubject: hello\nAttachment: f.txt\n\nline\\x1B1\n");
}

// Invalid quoted-printable can decode to a NUL; the text after it was read and is shown too.
TEST_F(ModeTest, ViewPrintsTheTextAfterANul)
{
    OneMessage("hello");
    server.Expect("RETR 1")
        .Send("+OK\r\nSubject: hello\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
              "one=0=\r\ntwo\r\nthree\r\n.\r\n")
        .Expect("QUIT");
    server.Start();
    EXPECT_EQ(Run({ "--view", "1" }), 0) << err.str();
    // The invalid escape on the first line decodes to a NUL shown as \x00, and two follows on the
    // same output line; with no Date header the view shows 12/30/99.
    EXPECT_EQ(out.str(), "From: \nDate: 12/30/99\nSubject: hello\n\none\\x00two\nthree\n");
}

TEST_F(ModeTest, FullReadingListsTheDecodedSender)
{
    OneMessage("=?utf-8?B?5aCx5ZGKIPCfk4Q=?=", "=?gb2312?B?wO7OxLHz?= <li@example.cn>");
    server.Expect("QUIT");
    server.Start();
    EXPECT_EQ(Run({ "--list", "--reading", "full" }), 0) << err.str();
    // With --reading full the From header's encoded word is decoded too, and the name is printed
    // in quotes before the address.
    EXPECT_EQ(out.str(), "報告 📄\t\"李文斌\" <li@example.cn>\t10:00:00\t2k\n");
}

TEST_F(ModeTest, FullReadingViewPrintsTheOwnTextAndEveryAttachment)
{
    OneMessage("hello");
    server.Expect("RETR 1")
        .Send(
            "+OK\r\nSubject: =?utf-8?Q?caf=C3=A9?=\r\nFrom: a@b.c\r\nDate: 1 Dec 2026 10:00:00 +0800\r\n"
            "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain; charset=big5\r\n\r\n"
            "\xB7\x7C\xC4\xB3\r\n--b\r\nContent-Disposition: attachment; filename*=utf-8''%E5%A0%B1.txt\r\n\r\ndata\r\n"
            "--b\r\nContent-Type: message/rfc822\r\n\r\nSubject: inner\r\n\r\ninner\r\n--b--\r\n.\r\n")
        .Expect("QUIT");
    server.Start();
    EXPECT_EQ(Run({ "--view", "1", "--reading=full" }), 0) << err.str();
    // Full reading converts the Big5 text part and the Q-encoded subject, takes the attachment
    // name from the percent-encoded filename* parameter, and lists the message/rfc822 part as
    // message.eml without printing its inner text.
    EXPECT_EQ(
        out.str(), "From: a@b.c\nDate: 12/01/26\nSubject: café\nAttachment: 報.txt\nAttachment: message.eml\n\n會議\n");
}

TEST_F(ModeTest, RefusedRetrIsAnErrorOnStderrAndExits1)
{
    OneMessage("hello");
    server.Expect("RETR 1").SendLine("-ERR [SYS/TEMP] Disconnected for inactivity.").Expect("QUIT");
    server.Start();
    EXPECT_EQ(Run({ "--view", "1" }), 1);
    EXPECT_EQ(out.str(), "");
    // The [SYS/TEMP] response code becomes the leading sentence, the server's own text follows,
    // and stdout stays empty.
    EXPECT_EQ(err.str(),
        "The server reports a temporary problem; try again later. [SYS/TEMP] Disconnected for inactivity.\n");
}

// A message number past the mailbox is the user's mistake, told in the console's terms: the window's
// "select a message first" would ask for what a command line cannot do.
struct ViewOutsideRow {
    const char *name;
    int messages;
    const char *number;
    std::string out;
    std::string err;
};

// The mailbox size comes from STAT. Zero is outside too, and the 20-digit number is larger than an
// unsigned 64-bit integer can hold, yet it is echoed as typed. One message gets the singular
// wording.
const ViewOutsideRow kViewsOutside[] = {
    { "PastFive", 5, "9", "", "There is no message 9: the mailbox holds 5 messages.\n" },
    { "PastOne", 1, "2", "", "There is no message 2: the mailbox holds 1 message.\n" },
    { "Zero", 5, "0", "", "There is no message 0: the mailbox holds 5 messages.\n" },
    { "TooLargeForANumber", 5, "99999999999999999999", "",
        "There is no message 99999999999999999999: the mailbox holds 5 messages.\n" },
    { "EmptyMailbox", 0, "1", "信箱內沒有郵件\n", "There is no message 1: the mailbox holds no messages.\n" },
};

class ViewOutsideTheMailbox : public ModeTest, public testing::WithParamInterface<ViewOutsideRow>
{
};

TEST_P(ViewOutsideTheMailbox, SaysWhatTheMailboxHoldsFetchesNothingAndExits1)
{
    const ViewOutsideRow &row = GetParam();
    server.LoginSteps("bob", "pw").Stat("+OK " + std::to_string(row.messages) + " 100");
    // As EmptyMailboxSaysSoAndExits0 shows, a STAT of zero is followed straight by QUIT, so the
    // per-message listing is scripted only for a non-empty mailbox.
    if (row.messages > 0)
        server.PerMessageListing();
    // Every message is still listed with TOP and LIST before the number is checked, and no RETR is
    // scripted, so any fetch would break the script.
    for (int i = 1; i <= row.messages; ++i) {
        const std::string n = std::to_string(i);
        server.Expect("TOP " + n + " 0")
            .Send("+OK\r\nSubject: s" + n + "\r\n.\r\n")
            .Expect("LIST " + n)
            .SendLine("+OK " + n + " 100");
    }
    server.Expect("QUIT");
    server.Start();
    EXPECT_EQ(Run({ "--view", row.number }), 1);
    EXPECT_EQ(out.str(), row.out);
    EXPECT_EQ(err.str(), row.err);
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewOutsideTheMailbox, testing::ValuesIn(kViewsOutside), CaseName());

} // namespace
