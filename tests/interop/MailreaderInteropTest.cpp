// The whole reader against a real Dovecot serving the sample mailbox: the command-line modes as a
// user runs them, and the window's commands on the control model.
#include "app/AppTestSupport.h"
#include "app/Unit1.h"
#include "os/Charset.h"
#include "os/System.h"
#include "support/DovecotServer.h"
#include "ui/UiTestSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace
{

// The options that log in to the test server, then the mode's.
std::vector<std::string> LoginThen(const TDovecotServer &server, std::vector<std::string> mode)
{
    std::vector<std::string> arguments
        = { "--host", server.host, "--port", std::to_string(server.port), "--user", server.user };
    arguments.insert(arguments.end(), mode.begin(), mode.end());
    return arguments;
}

class ReaderAgainstDovecot : public UiTest
{
protected:
    void SetUp() override
    {
        server = TDovecotServer::Find();
        if (!server)
            GTEST_SKIP() << TDovecotServer::kNotRunning;
    }

    using Run = TConsoleRun;
    Run Program(std::vector<std::string> mode) { return RunConsoleMode(LoginThen(*server, mode), server->password); }
    static std::vector<std::string> SplitLines(const std::string &text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    static std::string Utf8(std::string_view big5) { return os::CodePageToUtf8(big5); }

    std::optional<TDovecotServer> server;
};

TEST_F(ReaderAgainstDovecot, ListShowsEverySampleMessage)
{
    Run run = Program({ "--list" });
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> rows = SplitLines(run.out);
    ASSERT_EQ(rows.size(), TDovecotServer::MailboxFiles().size());
    // Big5 words in the subject are decoded; the sender stays as received.
    EXPECT_EQ(
        rows[0], Utf8("\xB7\x7C\xC4\xB3\xB3\x71\xAA\xBE") + "\t=?big5?B?s6+kaqTl?= <chen@example.com>\t09:15:00\t0k");
    EXPECT_EQ(rows[1], "Plain ASCII subject\tAlice <alice@example.com>\t10:30:00\t1k");
    EXPECT_EQ(rows[2], "\tAlice <alice@example.com>\t11:45:30\t1k");
    EXPECT_EQ(rows[3],
        Utf8("\xB4\xFA\xB8\xD5\xB6\x6C\xA5\xF3 \xA4\xA4\xA4\xE5") + "\t" + Utf8("\"\xB3\xAF\xA4\x6A\xA4\xE5\"")
            + " <chen@example.com>\t23:59:59\t0k");
    // No Date: the local offset from UTC as a time of day.
    EXPECT_EQ(rows[4], "No date here\tAlice <alice@example.com>\t08:00:00\t0k");
    EXPECT_EQ(rows[8].substr(0, 3), "Caf");
}

// Dovecot announces UIDL and PIPELINING: the first list fills the header cache, the second takes
// every header from it, and a list without the cache fetches them all again; the rows never differ.
TEST_F(ReaderAgainstDovecot, ListIsTheSameColdWarmAndWithoutTheCache)
{
    TempDir cacheHome;
    auto list = [&](std::vector<std::string> options) {
        return RunConsoleMode(LoginThen(*server, options), server->password, cacheHome.Path());
    };
    Run cold = list({ "--list" });
    ASSERT_EQ(cold.status, 0) << cold.err;
    ASSERT_EQ(SplitLines(cold.out).size(), TDovecotServer::MailboxFiles().size());
    ASSERT_EQ(std::filesystem::exists(cacheHome.Path() + "/mailreader"), true);
    Run warm = list({ "--list" });
    Run uncached = list({ "--list", "--no-cache" });
    EXPECT_EQ(warm.status, 0) << warm.err;
    EXPECT_EQ(uncached.status, 0) << uncached.err;
    EXPECT_EQ(warm.out, cold.out);
    EXPECT_EQ(uncached.out, cold.out);
}

TEST_F(ReaderAgainstDovecot, ViewShowsFieldsAttachmentAndBody)
{
    struct Case {
        int number;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // The sender's Big5 word is decoded in the view, unlike in the list.
        { 1,
            { "From: " + Utf8("\xB3\xAF\xA4\x6A\xA4\xE5") + " <chen@example.com>", "Date: 12/01/26",
                "Subject: " + Utf8("\xB7\x7C\xC4\xB3\xB3\x71\xAA\xBE"), "", "Meeting at ten." } },
        { 3, { "From: Alice <alice@example.com>", "Date: 12/03/26", "Subject: ", "", "No subject on this one." } },
        // No Date: day 0 with the local offset as its time.
        { 5,
            { "From: Alice <alice@example.com>", "Date: 12/30/99", "Subject: No date here", "",
                "This message carries no Date field." } },
        { 2,
            { "From: Alice <alice@example.com>", "Date: 12/02/26", "Subject: Plain ASCII subject", "",
                "Hello there." } },
        { 4,
            { "From: " + Utf8("\"\xB3\xAF\xA4\x6A\xA4\xE5\"") + " <chen@example.com>", "Date: 12/04/26",
                "Subject: " + Utf8("\xB4\xFA\xB8\xD5\xB6\x6C\xA5\xF3 \xA4\xA4\xA4\xE5"), "", Utf8("\xA7\x41\xA6\x6E"),
                "..a line that began with a dot" } },
        { 6,
            { "From: Alice <alice@example.com>", "Date: 12/06/26", "Subject: Report with attachment",
                "Attachment: bytes.bin", "", "The report is attached." } },
        { 7,
            { "From: Alice <alice@example.com>", "Date: 12/07/26", "Subject: Two attachments", "Attachment: second.png",
                "", "Two files follow." } },
        { 8,
            { "From: Alice <alice@example.com>", "Date: 12/08/26", "Subject: Alternative inside mixed",
                "Attachment: paper.pdf", "", "<p>HTML version.</p>" } },
        { 10,
            { "From: Alice <alice@example.com>", "Date: 12/10/26", "Subject: Single-part PDF", "Attachment: x.pdf",
                "" } },
        { 11,
            { "From: Alice <alice@example.com>", "Date: 12/11/26", "Subject: UUE inside", "Attachment: photo.jpg", "",
                "Here is the file:", "", "", "Bye." } },
    };
    for (const Case &c : cases) {
        Run run = Program({ "--view", std::to_string(c.number) });
        ASSERT_EQ(run.status, 0) << c.number << ": " << run.err;
        // Messages padded to a size step end in filler lines, which are left out here.
        std::vector<std::string> lines = SplitLines(run.out);
        lines.resize(std::min(lines.size(), c.lines.size()));
        EXPECT_EQ(lines, c.lines) << "message " << c.number;
    }
}

TEST_F(ReaderAgainstDovecot, ViewDecodesQuotedPrintable)
{
    Run run = Program({ "--view", "9" });
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = SplitLines(run.out);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4].substr(0, 3), "Caf");
    EXPECT_NE(lines[4].find(" au lait = 3 euros,"), std::string::npos);
    EXPECT_EQ(lines[5], "a softly broken line.");
    EXPECT_EQ(lines[6], "..dot-stuffed line"); // stored with two dots, stuffed to three on the wire
}

TEST_F(ReaderAgainstDovecot, FullReadingViewsEachMessageAsUnicode)
{
    struct Case {
        int number;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        { 1, { "From: \"陳大文\" <chen@example.com>", "Date: 12/01/26", "Subject: 會議通知", "", "Meeting at ten." } },
        // Every attachment, one line each.
        { 7,
            { "From: Alice <alice@example.com>", "Date: 12/07/26", "Subject: Two attachments", "Attachment: first.txt",
                "Attachment: second.png", "", "Two files follow." } },
        // The alternative's plain part, not the HTML after it.
        { 8,
            { "From: Alice <alice@example.com>", "Date: 12/08/26", "Subject: Alternative inside mixed",
                "Attachment: paper.pdf", "", "Plain version." } },
        { 12,
            { "From: \"李文斌\" <li@example.cn>", "Date: 12/12/26", "Subject: 週報 📊 第 50 週", "", "本週進度良好 ✅",
                "简体中文也可以。" } },
        { 13, { "From: Alice <alice@example.com>", "Date: 12/13/26", "Subject: 会议纪要", "", "请查收会议纪要。" } },
        { 14,
            { "From: Alice <alice@example.com>", "Date: 12/14/26", "Subject: RFC 2231 file name",
                "Attachment: 預算表.xls", "", "The budget is attached." } },
        { 15,
            { "From: Alice <alice@example.com>", "Date: 12/15/26", "Subject: HTML only", "", "通知", "",
                "Tea & cake at four.", "Room 5." } },
        { 16,
            { "From: Alice <alice@example.com>", "Date: 12/16/26", "Subject: Fwd: signed report",
                "Attachment: message.eml", "Attachment: signature.asc", "", "Forwarding the report." } },
    };
    for (const Case &c : cases) {
        Run run = Program({ "--view", std::to_string(c.number), "--reading", "full" });
        ASSERT_EQ(run.status, 0) << c.number << ": " << run.err;
        // Messages padded to a size step end in filler lines, which are left out here.
        std::vector<std::string> lines = SplitLines(run.out);
        if (c.number == 1)
            lines.resize(std::min(lines.size(), c.lines.size()));
        EXPECT_EQ(lines, c.lines) << "message " << c.number;
    }
}

TEST_F(ReaderAgainstDovecot, FullReadingListsDecodedSenders)
{
    Run run = Program({ "--list", "--reading", "full" });
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> rows = SplitLines(run.out);
    ASSERT_EQ(rows.size(), TDovecotServer::MailboxFiles().size());
    EXPECT_EQ(rows[0], "會議通知\t\"陳大文\" <chen@example.com>\t09:15:00\t0k");
    EXPECT_EQ(rows[11].substr(0, rows[11].rfind('\t')), "週報 📊 第 50 週\t\"李文斌\" <li@example.cn>\t09:00:00");
}

TEST_F(ReaderAgainstDovecot, ViewOutsideTheListFails)
{
    Run run = Program({ "--view", "99" });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.find("From:"), std::string::npos);
    // An error box (captured here, printed on stderr otherwise) that says what the mailbox holds.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Icon, TMsgBoxIcon::Error);
    EXPECT_EQ(boxes[0].Text,
        "There is no message 99: the mailbox holds " + std::to_string(TDovecotServer::MailboxFiles().size())
            + " messages.");
}

TEST_F(ReaderAgainstDovecot, WindowCommandsStoreAttachmentsByteForByte)
{
    TForm1 form;
    form.Settings.MailHost = server->host;
    form.Settings.MailPort = server->port;
    form.Settings.MailUser = server->user;
    form.Settings.MailPassword = server->password;
    auto click = [](TButton &button) { Application().HandleEvent([&] { button.Click(); }); };
    click(form.Button1);
    click(form.Button2);
    ASSERT_TRUE(boxes.empty()) << boxes[0].Text;

    form.ListView1.SetItemIndex(5); // message 6: every byte value, four times
    click(form.Button4);
    ASSERT_TRUE(boxes.empty()) << boxes[0].Text;
    auto &attachment = dynamic_cast<TIdAttachment &>(form.IdMessage1.Parts.Items(1));
    std::ifstream in(attachment.StoredPath, std::ios::binary);
    std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string expected;
    for (int round = 0; round < 4; ++round)
        for (int b = 0; b < 256; ++b)
            expected.push_back(static_cast<char>(b));
    EXPECT_EQ(stored, expected);

    // A message without attachments keeps the earlier name in the list.
    form.ListView1.SetItemIndex(0);
    click(form.Button4);
    ASSERT_EQ(form.ListView2.Items.Count(), 1);
    EXPECT_EQ(form.ListView2.Items[0].Caption(), "bytes.bin");

    // A row the server has no message for, as when another client removed it after the list: the
    // server refuses RETR, the window says so with the server's text and shows no message.
    form.ListView1.Items.Add().SetCaption("gone");
    form.ListView1.SetItemIndex(form.ListView1.Items.Count() - 1);
    click(form.Button4);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "There's no message " + std::to_string(form.ListView1.Items.Count()) + ".");
    EXPECT_EQ(form.Edit1.Text(), "");
    EXPECT_EQ(form.Edit2.Text(), "");
    EXPECT_EQ(form.Edit3.Text(), "");
    EXPECT_TRUE(form.RichEdit1.Lines.Empty());
    EXPECT_TRUE(form.IdPOP31.IsConnected());
}

// --check as a user runs it: the outcome on stdout or stderr and the exit status, nothing captured.
class CheckAgainstDovecot : public testing::Test
{
protected:
    void SetUp() override
    {
        server = TDovecotServer::Find();
        if (!server)
            GTEST_SKIP() << TDovecotServer::kNotRunning;
    }
    TConsoleRun Check(const std::string &password)
    {
        return RunConsoleMode(LoginThen(*server, { "--check" }), password);
    }
    std::optional<TDovecotServer> server;
};

TEST_F(CheckAgainstDovecot, LoginSaysConnectedAndExits0)
{
    TConsoleRun run = Check(server->password);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "連線成功\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(CheckAgainstDovecot, WrongPasswordPrintsTheServersTextAndExits1)
{
    TConsoleRun run = Check(server->password + "-wrong");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // Dovecot's own answer to the refused AUTH (auto takes SCRAM-SHA-256 there), after the
    // mechanism's name, as the window's box would show it.
    EXPECT_EQ(run.err,
        "The server did not accept the user name and password (or token). The server refused AUTH SCRAM-SHA-256: "
        "[AUTH] Authentication failed.\n");
}

// The password from password_command in the config file, before the environment's (a wrong one
// here), and the mechanism from auth; Dovecot logs a login with that mechanism.
TEST_F(CheckAgainstDovecot, PasswordCommandAndAuthFromTheConfigFile)
{
    TempDir dir;
    const std::string passwordFile = dir.Write("password", server->password + "\n");
    const std::string config
        = dir.Write("mailreader.conf", "auth = scram-sha-1\npassword_command = cat '" + passwordFile + "'\n");
    auto logins = [&] {
        std::ifstream in(server->log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t count = 0;
        for (std::size_t at = 0;
             (at = text.find("Login: user=<" + server->user + ">, method=SCRAM-SHA-1,", at)) != std::string::npos; ++at)
            ++count;
        return count;
    };
    const std::size_t before = logins();
    TConsoleRun run = RunConsoleMode(LoginThen(*server, { "--config", config, "--check" }), "wrong");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "連線成功\n");
    for (int wait = 0; wait < 100 && logins() == before; ++wait)
        os::SleepMilliseconds(50);
    EXPECT_GT(logins(), before);
}

} // namespace
