// A server that sends more than any real mailbox holds: a reply or a header that never ends, a
// message far past the size LIST gave for it (on the wire, or decoded from a few bytes of UUE),
// ten million messages, rows too long for the list. Each ends its command with an error of its
// own, after the reader has taken no more than the limit and left no file behind. Either the
// connection is closed, because the rest of the answer could not be told from the next one, and
// Connect works again; or the connection is still in step and the next Receive reads its answer.
#include "app/ServerForm.h"
#include "os/System.h"
#include "support/NamedCases.h"
#include "support/TempFiles.h"
#include "ui/UiTestSupport.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace
{

const char kNoMail[] = "\xAB\x48\xBD\x63\xA4\xBA\xA8\x53\xA6\xB3\xB6\x6C\xA5\xF3"; // 信箱內沒有郵件
const char kReplyLines[] = "The server's reply runs to more than 1000 lines; the connection was closed.";
const char kHeader[] = "A message header is larger than 1048576 bytes; the connection was closed.";
// Twice the 2100 bytes LIST gave, and a megabyte.
const char kPastListed[] = "Message 1 goes on past 1052776 bytes, far more than the 2100 bytes the server listed for "
                           "it; the connection was closed.";

// Far more than any limit: a reader that takes all of it has no limit.
constexpr std::uint64_t kEndless = std::uint64_t(256) << 20;

// head, then unit over and over, until the client gives up.
void SendForEver(TScriptedServer &server, std::string head, std::string unit)
{
    server.SendGeneratedUntilClientCloses([sent = std::uint64_t(0), head, unit](std::string &chunk) mutable {
        if (sent >= kEndless)
            return false;
        chunk = sent == 0 ? head : std::string();
        while (chunk.size() < 65536)
            chunk += unit;
        sent += chunk.size();
        return true;
    });
}

std::string Header(const std::string &subject) { return "+OK\r\nSubject: " + subject + "\r\n\r\n.\r\n"; }

// STAT, TOP and LIST of a one-message mailbox whose LIST gives size, then "RETR 1".
void ListedOne(TScriptedServer &server, const std::string &size)
{
    server.Stat("+OK 1 " + size)
        .PerMessageListing()
        .Expect("TOP 1 0")
        .Send(Header("a"))
        .Expect("LIST 1")
        .SendLine("+OK 1 " + size)
        .Expect("RETR 1");
}

// A subject of some 330 000 bytes, folded into lines of 4 000: a header well within its limit.
std::string LongSubject()
{
    std::string subject = "s";
    for (int i = 0; i < 80; ++i)
        subject += "\r\n " + std::string(4100, 'a');
    return subject;
}

enum class Command { Connect, Receive, View };

struct LimitCase {
    const char *name;
    Command command;
    // The server's side from the greeting (Connect) or from "STAT" on.
    std::function<void(TScriptedServer &)> script;
    std::string box;
    int rows; // the rows the list keeps
    bool closes; // the limit closes the connection
    std::function<void(TForm1 &)> setup = {};
};

const LimitCase kCases[] = {
    { "greeting_continued_for_ever", Command::Connect,
        [](TScriptedServer &s) { SendForEver(s, "+OK-ready\r\n", "more of it\r\n"); }, kReplyLines, 0, true },
    { "greeting_of_blank_lines_for_ever", Command::Connect, [](TScriptedServer &s) { SendForEver(s, "", "\r\n"); },
        kReplyLines, 0, true },
    { "STAT_continued_for_ever", Command::Receive,
        [](TScriptedServer &s) { SendForEver(s.RefusedCapa().Expect("STAT"), "+OK-1 lines\r\n", "more\r\n"); },
        kReplyLines, 0, true },
    { "TOP_header_for_ever", Command::Receive,
        [](TScriptedServer &s) {
            SendForEver(s.Stat("+OK 1 100").PerMessageListing().Expect("TOP 1 0"), "+OK\r\n", "X-Filler: yy\r\n");
        },
        kHeader, 0, true },
    { "TOP_blank_lines_for_ever", Command::Receive,
        [](TScriptedServer &s) {
            SendForEver(s.Stat("+OK 1 100").PerMessageListing().Expect("TOP 1 0"), "+OK\r\nSubject: a\r\n", "\r\n");
        },
        kHeader, 0, true },
    { "STAT_of_ten_million", Command::Receive,
        [](TScriptedServer &s) {
            s.Stat("+OK 10000000 0").PerMessageListing();
            for (int i = 1; i <= 3; ++i) {
                const std::string n = std::to_string(i);
                s.Expect("TOP " + n + " 0").Send(Header("m" + n)).Expect("LIST " + n).SendLine("+OK " + n + " 100");
            }
        },
        "The mailbox holds 10000000 messages; the list stops after the first 3.", 3, false,
        [](TForm1 &form) { form.ListLimits.Rows = 3; } },
    { "row_longer_than_a_quarter_megabyte", Command::Receive,
        [](TScriptedServer &s) { s.Stat("+OK 2 0").PerMessageListing().Expect("TOP 1 0").Send(Header(LongSubject())); },
        "The subject and sender of message 1 take more than 262144 bytes; the list stops before it.", 0, false },
    // Each row holds a subject of 60 bytes and a time of 8.
    { "rows_past_the_list_s_bytes", Command::Receive,
        [](TScriptedServer &s) {
            s.Stat("+OK 2 0")
                .PerMessageListing()
                .Expect("TOP 1 0")
                .Send(Header(std::string(60, 'a')))
                .Expect("LIST 1")
                .SendLine("+OK 1 100")
                .Expect("TOP 2 0")
                .Send(Header(std::string(60, 'b')));
        },
        "The list's texts take more than 100 bytes; it stops before message 2.", 1, false,
        [](TForm1 &form) { form.ListLimits.ListBytes = 100; } },
    { "RETR_header_for_ever", Command::View,
        [](TScriptedServer &s) {
            ListedOne(s, "2100");
            SendForEver(s, "+OK\r\n", "X-Filler: yy\r\n");
        },
        kHeader, 1, true },
    { "RETR_body_for_ever", Command::View,
        [](TScriptedServer &s) {
            ListedOne(s, "2100");
            SendForEver(s, "+OK\r\nSubject: a\r\n\r\n", "a line of the body\r\n");
        },
        kPastListed, 1, true },
    { "RETR_blank_lines_for_ever", Command::View,
        [](TScriptedServer &s) {
            ListedOne(s, "2100");
            SendForEver(s, "+OK\r\nSubject: a\r\n\r\n", "\r\n");
        },
        kPastListed, 1, true },
    { "RETR_base64_attachment_for_ever", Command::View,
        [](TScriptedServer &s) {
            ListedOne(s, "2100");
            SendForEver(s,
                "+OK\r\nContent-Type: application/octet-stream; name=a.bin\r\nContent-Transfer-Encoding: "
                "base64\r\n\r\n",
                std::string(76, 'A') + "\r\n");
        },
        kPastListed, 1, true },
    // Each line of three bytes announces 45 decoded ones: 90 000 bytes, well within the bound on
    // what is read, would make a file of 1.35 MB.
    { "RETR_uue_lines_that_decode_fifteenfold", Command::View,
        [](TScriptedServer &s) {
            ListedOne(s, "2100");
            std::string lines;
            for (int i = 0; i < 30000; ++i)
                lines += "M\r\n";
            s.Send("+OK\r\nSubject: a\r\n\r\nbegin 644 a.bin\r\n" + lines + "`\r\nend\r\n.\r\n");
        },
        kPastListed, 1, true },
    // A UUE block of blank lines after its first, which decode to nothing and go nowhere.
    { "RETR_without_listed_size_past_128_MiB", Command::View,
        [](TScriptedServer &s) {
            ListedOne(s, "big");
            SendForEver(s, "+OK\r\nSubject: a\r\n\r\nbegin 644 a.bin\r\nM" + std::string(60, '`') + "\r\n",
                std::string(1022, ' ') + "\r\n");
        },
        "Message 1 goes on past 134217728 bytes, and the server listed no size for it; the connection was closed.", 1,
        true },
    // A size LIST gives raises the bound only as far as message_limit (here a mebibyte).
    { "RETR_listed_at_two_gigabytes", Command::View,
        [](TScriptedServer &s) {
            ListedOne(s, "2147483647");
            SendForEver(s, "+OK\r\nSubject: a\r\n\r\n", "a line of the body\r\n");
        },
        "Message 1 goes on past 1048576 bytes, the most the reader takes of one message (message_limit raises it); "
        "the connection was closed.",
        1, true, [](TForm1 &form) { form.Settings.MessageLimit = 1; } },
    { "RETR_more_parts_than_a_message_has", Command::View,
        [](TScriptedServer &s) {
            ListedOne(s, "4000000");
            std::string parts;
            for (int i = 0; i <= 10000; ++i)
                parts += "--b\r\n\r\nx\r\n";
            s.Send("+OK\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n" + parts + "--b--\r\n.\r\n");
        },
        "The message has more than 10000 parts; the rest of it was not read.", 1, true },
};

// A failing case prints its name, not its bytes.
void PrintTo(const LimitCase &c, std::ostream *out) { *out << c.name; }

class ServerLimits : public UiTest, protected ServerForm, public testing::WithParamInterface<LimitCase>
{
protected:
    void Click(TButton &button)
    {
        Application().HandleEvent([&] { button.Click(); });
    }
};

TEST_P(ServerLimits, StopTheCommandWithTheirErrorAndTheWindowGoesOn)
{
    const LimitCase &c = GetParam();
    server.Timeout = std::chrono::milliseconds(60000);
    if (c.command != Command::Connect)
        server.LoginSteps("bob", "secret");
    c.script(server);
    if (c.closes)
        server.NextConnection().LoginSteps("bob", "secret");
    else
        server.Stat("+OK 0 0", c.command == Command::Connect);
    server.Start();
    // A reader that went past a limit would wait for ever on a server whose script has ended.
    form->IdPOP31.ReadTimeout = 20000;
    if (c.setup)
        c.setup(*form);
    const std::vector<std::string> filesBefore = FilesIn(os::TempDirectory());

    Click(form->Button1);
    if (c.command != Command::Connect) {
        ASSERT_TRUE(boxes.empty()) << boxes[0].Text;
        Click(form->Button2);
    }
    if (c.command == Command::View) {
        ASSERT_TRUE(boxes.empty()) << boxes[0].Text;
        form->ListView1.SetItemIndex(0);
        Click(form->Button4);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, c.box);
    EXPECT_EQ(boxes[0].Icon, TMsgBoxIcon::Error);
    EXPECT_EQ(form->ListView1.Items.Count(), c.rows);
    EXPECT_FALSE(form->CommandRunning());
    EXPECT_LE(form->IdPOP31.ReceiveBuffer().Size(), form->IdPOP31.MaxLineLength + form->IdPOP31.RecvBufferSize);
    // A part cut off by the limit leaves no file.
    EXPECT_EQ(FilesIn(os::TempDirectory()), filesBefore);

    if (c.closes) {
        EXPECT_FALSE(form->IdPOP31.IsConnected());
        Click(form->Button3);
        Click(form->Button1);
        EXPECT_EQ(boxes.size(), 1u) << boxes.back().Text;
        EXPECT_TRUE(form->IdPOP31.IsConnected());
    } else {
        Click(form->Button2);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].Text, kNoMail);
    }
    CloseWindowAndFinish();
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerLimits, testing::ValuesIn(kCases), CaseName());

} // namespace
