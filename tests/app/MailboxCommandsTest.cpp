// The Receive and View commands, Base64Decode and the attachment double-click, on the control model
// with the POP3 client answered from a script of server bytes.
#include "app/Unit1.h"
#include "support/MemoryIOHandler.h"
#include "support/NamedCases.h"
#include "ui/UiTestSupport.h"

#include <filesystem>

namespace
{

// Expected text of the box for an empty mailbox, compared byte for byte with what the program
// shows.
const char kNoMail[] = "\xAB\x48\xBD\x63\xA4\xBA\xA8\x53\xA6\xB3\xB6\x6C\xA5\xF3"; // 信箱內沒有郵件
const char kDownload[] = "\xA4\x55\xB8\xFC"; // 下載
// The answers of a server that refuses CAPA and the list of all sizes to the start of a Receive,
// with statAnswer for STAT: Receive then asks TOP and LIST per message.
std::string PerMessage(const std::string &statAnswer) { return "-ERR\r\n" + statAnswer + "-ERR\r\n"; }
// Expected text of the warning when View is clicked with no row selected.
const char kSelectFirst[] = "\xBD\xD0\xA5\xFD\xBF\xEF\xBE\xDC\xA4\x40\xAB\xCA\xB6\x6C\xA5\xF3"; // 請先選擇一封郵件

// A console backend that counts how often the window was asked to process its events.
class CountingBackend : public TConsoleBackend
{
public:
    using TConsoleBackend::TConsoleBackend;
    // Counts each call before passing it on, so a test can tell how many times Base64Decode let
    // the window process events.
    void ProcessMessages() override
    {
        ++pumps;
        TConsoleBackend::ProcessMessages();
    }
    int pumps = 0;
};

// Members are built in declaration order: out and err exist before backend writes to them, scope
// installs backend before the form is made, and boxes refers to the message boxes that scope
// collects.
class MailboxTest : public testing::Test
{
protected:
    std::ostringstream out, err;
    CountingBackend backend { out, err };
    TestBackendScope scope { backend };
    std::vector<TMessageBox> &boxes = scope.boxes;
    TMemoryIOHandler server;
    TForm1 form;

    // The form as after a successful Connect, talking to the scripted bytes.
    void Connected(std::string bytes)
    {
        // Queues the whole script first; the client then reads each answer from it as its commands
        // go out, and what it sent is kept in server.Sent.
        server.Feed(bytes);
        form.IdPOP31.SetIOHandler(&server);
    }
    // Detaches the scripted handler from the client before the fixture's members, server among
    // them, are destroyed.
    void TearDown() override { form.IdPOP31.SetIOHandler(nullptr); }
    void Click(TButton &button)
    {
        Application().HandleEvent([&] { button.Click(); });
    }
    // Caption then sub-items, which in these tests are subject, sender, time of day and size.
    std::vector<std::string> Row(int i)
    {
        TListItem &item = form.ListView1.Items[i];
        std::vector<std::string> row { item.Caption() };
        for (int k = 0; k < item.SubItems.Count(); ++k)
            row.emplace_back(item.SubItems[k]);
        return row;
    }
};

// Builds a TOP answer: "+OK", the header lines, the blank line ending the header and the end line;
// Top({ "Subject: x" }) gives "+OK\r\nSubject: x\r\n\r\n.\r\n".
std::string Top(std::initializer_list<std::string_view> headerLines)
{
    std::string answer = "+OK\r\n";
    for (auto line : headerLines)
        answer.append(line).append("\r\n");
    return answer + "\r\n.\r\n";
}

TEST_F(MailboxTest, ReceiveListsSubjectSenderTimeAndSize)
{
    // Answers in the order Receive asks: CAPA refused, STAT counting six, LIST refused, then for
    // each message its TOP answer and its LIST n answer. Sizes show divided by 1024 and rounded
    // down: 0 and 1023 give 0k, 1024 and 2047 give 1k, 1048576 gives 1024k.
    Connected(PerMessage("+OK 6 9999\r\n")
        + Top({ "Subject: =?big5?B?pKSk5Q==?=", "From: =?big5?B?s6+kaqTl?= <chen@example.com>",
            "Date: Tue, 1 Dec 2026 09:15:00 +0800" })
        + "+OK 1 0\r\n" + Top({ "Subject: Plain ASCII", "From: a@b.c", "Date: Tue, 1 Dec 2026 01:00:00 +0000" })
        + "+OK 2 1023\r\n" + Top({ "Subject:", "From: a@b.c", "Date: 2 Dec 2026 23:59:59 +0800" }) + "+OK 3 1024\r\n"
        + Top({ "Subject: x", "From: a@b.c" }) + "+OK 4 2047\r\n" + Top({ "Subject: y" }) + "+OK 5 1048576\r\n"
        + Top({ "Subject: z" }) + "+OK\r\n");
    Click(form.Button2);
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    // With LIST refused, each size is asked separately right after its TOP, in message order.
    EXPECT_EQ(server.Sent,
        "CAPA\r\nSTAT\r\nLIST\r\nTOP 1 0\r\nLIST 1\r\nTOP 2 0\r\nLIST 2\r\nTOP 3 0\r\nLIST 3\r\nTOP 4 0\r\nLIST 4\r\n"
        "TOP 5 0\r\nLIST 5\r\nTOP 6 0\r\nLIST 6\r\n");
    ASSERT_EQ(form.ListView1.Items.Count(), 6);
    // The subject's Big5 word is decoded; the sender is shown as received.
    EXPECT_EQ(Row(0),
        (std::vector<std::string> { "\xA4\xA4\xA4\xE5", "=?big5?B?s6+kaqTl?= <chen@example.com>", "09:15:00", "0k" }));
    // 01:00 at +0000 shows as 09:00:00, so times are shifted into the local zone; the first row's
    // 09:15 at +0800 stays as written.
    EXPECT_EQ(Row(1), (std::vector<std::string> { "Plain ASCII", "a@b.c", "09:00:00", "0k" }));
    EXPECT_EQ(Row(2), (std::vector<std::string> { "", "a@b.c", "23:59:59", "1k" }));
    // No Date: the local offset from UTC (Taipei, eight hours) as a time of day.
    EXPECT_EQ(Row(3), (std::vector<std::string> { "x", "a@b.c", "08:00:00", "1k" }));
    EXPECT_EQ(Row(4)[3], "1024k");
    // A LIST answer without a number.
    EXPECT_EQ(Row(5)[3], "0k");
}

TEST_F(MailboxTest, EmptyMailboxSaysSoAndListsNothing)
{
    // After the refused CAPA, STAT reports no messages and the script holds no further answer; the
    // old row is removed all the same.
    Connected("-ERR\r\n+OK 0 0\r\n");
    form.ListView1.Items.Add().SetCaption("old row");
    Click(form.Button2);
    EXPECT_EQ(form.ListView1.Items.Count(), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, kNoMail);
    // The empty-mailbox box carries the application title as caption and no icon, unlike the error
    // boxes.
    EXPECT_EQ(boxes[0].Caption, Application().Title);
    EXPECT_EQ(boxes[0].Icon, TMsgBoxIcon::None);
}

TEST_F(MailboxTest, ErrorAtAMessageKeepsTheRowsBeforeIt)
{
    // Messages 1 and 2 list in full; TOP 3 is refused, which ends Receive with the two rows kept.
    Connected(PerMessage("+OK 3 300\r\n") + Top({ "Subject: one" }) + "+OK 1 10\r\n" + Top({ "Subject: two" })
        + "+OK 2 20\r\n" + "-ERR message 3 is gone\r\n");
    Click(form.Button2);
    ASSERT_EQ(form.ListView1.Items.Count(), 2);
    EXPECT_EQ(form.ListView1.Items[1].Caption(), "two");
    ASSERT_EQ(boxes.size(), 1u);
    // The box shows the rest of the -ERR line as received, with its leading blank and its CR LF.
    EXPECT_EQ(boxes[0].Text, " message 3 is gone\r\n");
    EXPECT_EQ(boxes[0].Icon, TMsgBoxIcon::Error);
}

TEST_F(MailboxTest, SecondReceiveReplacesTheRows)
{
    // The bytes for the second Receive begin with a STAT answer and carry no CAPA answer; its LIST
    // is refused and its one message is c.
    Connected(PerMessage("+OK 2 200\r\n") + Top({ "Subject: a" }) + "+OK 1 1\r\n" + Top({ "Subject: b" })
        + "+OK 2 1\r\n" + "+OK 1 100\r\n-ERR\r\n" + Top({ "Subject: c" }) + "+OK 1 1\r\n");
    Click(form.Button2);
    EXPECT_EQ(form.ListView1.Items.Count(), 2);
    Click(form.Button2);
    ASSERT_EQ(form.ListView1.Items.Count(), 1);
    EXPECT_EQ(form.ListView1.Items[0].Caption(), "c");
}

TEST_F(MailboxTest, BodyLinesAfterTopZeroDoNotDisturbTheList)
{
    // This TOP 0 answer carries body lines anyway; only the Subject before the blank line is used,
    // and the later answers still line up.
    Connected(PerMessage("+OK 2 200\r\n")
        + "+OK\r\nSubject: one\r\n\r\nbody despite 0\r\nSubject: not this\r\n.\r\n+OK 1 10\r\n"
        + Top({ "Subject: two" }) + "+OK 2 20\r\n");
    Click(form.Button2);
    ASSERT_EQ(form.ListView1.Items.Count(), 2);
    EXPECT_EQ(form.ListView1.Items[0].Caption(), "one");
    EXPECT_EQ(form.ListView1.Items[1].Caption(), "two");
}

TEST_F(MailboxTest, ReceiveBeforeConnectEmptiesTheListAndSaysNotConnected)
{
    // No IO handler is set here, so the form counts as not connected; the row added first shows
    // the list is emptied even then.
    form.ListView1.Items.Add();
    Click(form.Button2);
    EXPECT_EQ(form.ListView1.Items.Count(), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "Not Connected.");
}

struct DecodeCase {
    const char *name;
    std::string text;
    std::string expected;
    // How often ProcessMessages is expected during the decode: once per Big5 B-encoded word found,
    // never when the text has none.
    int pumps;
};

// Only words marked big5 with B encoding, in any letter case, are decoded; utf-8 words and Q
// encoding stay as written. Text around words and the blank between two words are kept, a "?="
// before any marker is plain text, an unclosed word stays, and an empty payload removes its word
// yet still counts one pump.
const DecodeCase kDecodeCases[] = {
    { "no_marker", "plain text ?= here", "plain text ?= here", 0 },
    { "empty", "", "", 0 },
    { "one_word", "=?big5?b?pKSk5Q==?=", "\xA4\xA4\xA4\xE5", 1 },
    { "text_around", "Re: =?big5?b?pKSk5Q==?= !", "Re: \xA4\xA4\xA4\xE5 !", 1 },
    { "two_words_blank_kept", "=?big5?b?pKSk5Q==?= =?BIG5?B?p0Gmbg==?=", "\xA4\xA4\xA4\xE5 \xA7\x41\xA6\x6E", 2 },
    { "capital_marker", "=?BIG5?B?pKSk5Q==?=", "\xA4\xA4\xA4\xE5", 1 },
    { "mixed_case_marker", "=?Big5?b?pKSk5Q==?=", "\xA4\xA4\xA4\xE5", 1 },
    { "empty_payload_disappears",
        "a=?big5?b?"
        "?=b",
        "ab", 1 },
    { "close_before_marker_is_text", "x?=y=?big5?b?pKSk5Q==?=", "x?=y\xA4\xA4\xA4\xE5", 1 },
    { "unterminated_stays", "=?big5?b?pKSk5Q==?= and =?big5?b?pKSk", "\xA4\xA4\xA4\xE5 and =?big5?b?pKSk", 1 },
    { "other_charsets_stay", "=?utf-8?b?5Lit?= =?big5?q?abc?=", "=?utf-8?b?5Lit?= =?big5?q?abc?=", 0 },
    { "payload_case_kept", "=?big5?b?QUJD?=", "ABC", 1 },
};

class Base64DecodeTable : public MailboxTest, public testing::WithParamInterface<DecodeCase>
{
};

TEST_P(Base64DecodeTable, DecodesBig5WordsAndProcessesEventsAfterEach)
{
    EXPECT_EQ(form.Base64Decode(GetParam().text), GetParam().expected);
    EXPECT_EQ(backend.pumps, GetParam().pumps);
}

INSTANTIATE_TEST_SUITE_P(Cases, Base64DecodeTable, testing::ValuesIn(kDecodeCases), CaseName());

TEST_F(MailboxTest, Base64DecodeOfAnUnevenPayloadFailsAfterProcessingEvents)
{
    try {
        // The payload "pKSk5" has five characters, not a multiple of four, so decoding throws; the
        // one pump counted shows events were processed before it did.
        form.Base64Decode("ok =?big5?b?pKSk5?=");
        FAIL();
    } catch (const EIdException &e) {
        EXPECT_STREQ(e.what(), "Uneven size in DecodeToStream.");
    }
    EXPECT_EQ(backend.pumps, 1);
}

TEST_F(MailboxTest, Base64DecodeOfAHugeTextStaysLinear)
{
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "=?big5?b?pKSk5Q==?= ";
    std::string decoded = form.Base64Decode(text);
    // Each repetition decodes to the four bytes of the one_word case plus its kept blank: 100000 ×
    // 5 = 500000 bytes.
    EXPECT_EQ(decoded.size(), 100000u * 5);
}

// Unlike Top, adds no blank line: the caller passes the header, an empty line and the body, and
// the answer ends with the end line.
std::string Retr(std::initializer_list<std::string_view> lines)
{
    std::string answer = "+OK\r\n";
    for (auto line : lines)
        answer.append(line).append("\r\n");
    return answer + ".\r\n";
}

class ViewTest : public MailboxTest
{
protected:
    // Lists n messages first (rows are what View selects from).
    void Listed(int n, std::string afterwards)
    {
        // Each listed message is "Subject: s" with size 100; afterwards is the answer to View's
        // command, and Sent is cleared so each test sees only what View sends.
        std::string bytes = PerMessage("+OK " + std::to_string(n) + " 999\r\n");
        for (int i = 1; i <= n; ++i)
            bytes += Top({ "Subject: s" }) + "+OK " + std::to_string(i) + " 100\r\n";
        Connected(bytes + afterwards);
        Click(form.Button2);
        ASSERT_EQ(form.ListView1.Items.Count(), n);
        server.Sent.clear();
    }
};

TEST_F(ViewTest, PlainMessageShowsSenderDateSubjectAndBody)
{
    Listed(2,
        Retr({ "From: =?big5?B?s6+kaqTl?= <chen@example.com>", "Date: Tue, 15 Dec 2026 10:00:00 +0800",
            "Subject: =?big5?B?pKSk5Q==?=", "", "line one", "..dotted", "" }));
    form.ListView2.Items.Add().SetCaption("earlier.bin");
    form.ListView1.SetItemIndex(1);
    // Row index 1 asks for message 2, as the RETR 2 below shows.
    Click(form.Button4);
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_EQ(server.Sent, "RETR 2\r\n");
    // View decodes the Big5 sender word that the list row left encoded; the date shows as
    // month/day/two-digit year.
    EXPECT_EQ(form.Edit1.Text(), "\xB3\xAF\xA4\x6A\xA4\xE5 <chen@example.com>");
    EXPECT_EQ(form.Edit2.Text(), "12/15/26");
    EXPECT_EQ(form.Edit3.Text(), "\xA4\xA4\xA4\xE5");
    EXPECT_EQ(form.RichEdit1.Lines.Text(), "line one\r\n.dotted\r\n\r\n");
    // No attachment: the list keeps what it showed.
    ASSERT_EQ(form.ListView2.Items.Count(), 1);
    EXPECT_EQ(form.ListView2.Items[0].Caption(), "earlier.bin");
}

TEST_F(ViewTest, LastTextPartAndLastAttachmentAreShown)
{
    Listed(1,
        Retr({ "Subject: parts", "Content-Type: multipart/mixed; boundary=b", "", "preamble", "--b",
            "Content-Type: text/plain", "", "first text", "--b", "Content-Type: text/html", "", "<p>second</p>", "--b",
            "Content-Type: text/plain; name=one.txt", "", "1", "--b", "Content-Type: text/plain; name=two.txt", "", "2",
            "--b--" }));
    form.ListView1.SetItemIndex(0);
    Click(form.Button4);
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_EQ(form.RichEdit1.Lines.Text(), "<p>second</p>\r\n");
    ASSERT_EQ(form.ListView2.Items.Count(), 1);
    EXPECT_EQ(form.ListView2.Items[0].Caption(), "two.txt");
}

// A refused RETR (a server that logged the session out refuses every command) is an error with the
// server's reason; the fields are emptied, never filled from the cleared message (its zero date
// would read "12/30/99").
struct RefusedRetrCase {
    const char *name;
    const char *reply;
    const char *box;
};

// The server's text after -ERR gets a period when it has none; a [SYS/TEMP] code puts a sentence
// before the reply; a bare -ERR names the message number instead.
const RefusedRetrCase kRefusedRetr[] = {
    { "server_text", "-ERR no such message\r\n", "no such message." },
    { "logged_out", "-ERR [SYS/TEMP] Disconnected for inactivity.\r\n",
        "The server reports a temporary problem; try again later. [SYS/TEMP] Disconnected for inactivity." },
    { "bare_ERR", "-ERR\r\n", "The server refused message 1." },
};

class RefusedRetr : public ViewTest, public testing::WithParamInterface<RefusedRetrCase>
{
};

TEST_P(RefusedRetr, ShowsTheServersReasonAndLeavesTheFieldsEmpty)
{
    Listed(1, GetParam().reply);
    form.ListView2.Items.Add().SetCaption("kept.bin");
    // Set beforehand so the test shows View empties Edit2 rather than leaving it as it was.
    form.Edit2.SetText("12/01/26");
    form.ListView1.SetItemIndex(0);
    Click(form.Button4);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, GetParam().box);
    EXPECT_EQ(boxes[0].Icon, TMsgBoxIcon::Error);
    EXPECT_EQ(form.Edit1.Text(), "");
    EXPECT_EQ(form.Edit2.Text(), "");
    EXPECT_EQ(form.Edit3.Text(), "");
    EXPECT_EQ(form.RichEdit1.Lines.Count(), 0);
    // As after a message without attachment, the list keeps what it showed.
    EXPECT_EQ(form.ListView2.Items[0].Caption(), "kept.bin");
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedRetr, testing::ValuesIn(kRefusedRetr), CaseName());

TEST_F(ViewTest, WithoutASelectionNothingIsFetched)
{
    // The listing leaves no row selected, and nothing follows it in the script, so any RETR would
    // find no answer.
    Listed(1, "");
    form.RichEdit1.Lines.SetText("unchanged");
    Click(form.Button4);
    EXPECT_EQ(server.Sent, "");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, kSelectFirst);
    EXPECT_EQ(boxes[0].Icon, TMsgBoxIcon::Warning);
    EXPECT_EQ(form.RichEdit1.Lines.Text(), "unchanged\r\n");
}

TEST_F(ViewTest, ErrorWhileReadingLeavesTheEditsAndEmptiesTheBody)
{
    // "begin 644 x" opens UUE content and "bad" is not valid in it, so reading fails partway:
    // Edit3 keeps its old text while the body is emptied, unlike a refused RETR, which empties
    // every field.
    Listed(1, "+OK\r\nSubject: x\r\n\r\nbegin 644 x\r\nbad\r\n");
    form.Edit3.SetText("previous");
    form.ListView1.SetItemIndex(0);
    Click(form.Button4);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "Unrecognized UUE encoding scheme.");
    EXPECT_EQ(form.Edit3.Text(), "previous");
    EXPECT_EQ(form.RichEdit1.Lines.Count(), 0);
}

TEST_F(MailboxTest, DoubleClickOnTheAttachmentListShowsDownload)
{
    // Calls the handler directly with the list as sender; only the label's caption is checked.
    form.ListView2.OnDblClick(&form.ListView2);
    EXPECT_EQ(form.Label2.Caption(), kDownload);
}

} // namespace
