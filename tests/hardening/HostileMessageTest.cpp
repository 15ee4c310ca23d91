// A server that sends hostile messages: headers with a line at the length limit, a field folded
// over a hundred thousand lines or a Big5 word that is no base64, for Receive; bodies without a
// closing boundary, multiparts nested ten thousand deep, a base64 line with blanks, a UUE line
// shorter than its count and a gigabyte that never ends, for View. Each ends in an error box or a
// defined result, the reader keeps no more than a line of unread input, and the window goes on
// working.
#include "app/ServerForm.h"
#include "app/Unit1.h"
#include "os/System.h"
#include "os/TempFiles.h"
#include "support/MailLines.h"
#include "support/MemoryIOHandler.h"
#include "support/NamedCases.h"
#include "support/TempFiles.h"
#include "ui/UiTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{

const char kNoMail[] = "\xAB\x48\xBD\x63\xA4\xBA\xA8\x53\xA6\xB3\xB6\x6C\xA5\xF3"; // 信箱內沒有郵件

// STAT, TOP and LIST of a one-message mailbox, as Receive reads them, listed at size bytes.
std::string Listed(const std::string &size)
{
    return "-ERR\r\n+OK 1 " + size + "\r\n-ERR\r\n+OK\r\nSubject: a\r\n\r\n.\r\n+OK 1 " + size + "\r\n";
}
const std::string kListed = Listed("10");

// With `closed` every level is closed again, innermost first, and a last part follows at the top.
std::string NestedMultiparts(int depth, bool closed = false)
{
    std::string text = "Content-Type: multipart/mixed; boundary=b0\r\n\r\n";
    for (int i = 1; i <= depth; ++i)
        text += "--b" + std::to_string(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=b" + std::to_string(i)
            + "\r\n\r\n";
    text += "--b" + std::to_string(depth) + "\r\nContent-Type: text/plain\r\n\r\ninnermost\r\n";
    if (closed) {
        for (int i = depth; i >= 1; --i)
            text += "--b" + std::to_string(i) + "--\r\n";
        text += "--b0\r\nContent-Type: text/plain; name=last.txt\r\n\r\nlast\r\n--b0--\r\n";
    }
    return text + ".\r\n";
}

std::string Repeated(std::string first, std::string_view more, int times)
{
    for (int i = 0; i < times; ++i)
        first += more;
    return first;
}

std::string FoldedOver(int lines)
{
    std::string text = "+OK\r\nSubject: a\r\n";
    for (int i = 0; i < lines; ++i)
        text += " b\r\n";
    return text + "From: x@example.com\r\n\r\n.\r\n";
}

struct HeaderCase {
    const char *name;
    std::string top; // the answer to "TOP 1 0"
    std::string box;
    std::vector<std::string> row; // caption and sub-items, when the row is listed
};

// Without a Date the time column shows the local offset from UTC as a time of day (Taipei here).
const HeaderCase kHeaderCases[] = {
    // The limit counts the line's CR: 16383 bytes and the CR are the longest line read.
    { "line_at_the_length_limit", "+OK\r\nSubject: " + std::string(16383 - 9, 's') + "\r\n\r\n.\r\n", "",
        { std::string(16383 - 9, 's'), "", "08:00:00", "0k" } },
    { "field_folded_over_100000_lines", FoldedOver(100000), "",
        { Repeated("a", " b", 100000), "x@example.com", "08:00:00", "0k" } },
    // Characters outside the base64 alphabet decode with all six bits set.
    { "big5_word_that_is_no_base64", "+OK\r\nSubject: =?big5?b?!!!!?=\r\n\r\n.\r\n", "",
        { "\xFF\xFF\xFF", "", "08:00:00", "0k" } },
};

class HostileHeader : public UiTest, public testing::WithParamInterface<HeaderCase>
{
protected:
    TForm1 form;
    void TearDown() override { form.IdPOP31.SetIOHandler(nullptr); }
};

TEST_P(HostileHeader, EndsInAnErrorOrACorrectRowAndTheWindowGoesOn)
{
    TMemoryIOHandler server("-ERR\r\n+OK 1 10\r\n-ERR\r\n" + GetParam().top + "+OK 1 10\r\n+OK 0 0\r\n");
    form.IdPOP31.SetIOHandler(&server);
    Application().HandleEvent([&] { form.Button2.Click(); });
    if (GetParam().box.empty()) {
        ASSERT_TRUE(boxes.empty()) << boxes[0].Text;
        ASSERT_EQ(form.ListView1.Items.Count(), 1);
        TListItem &item = form.ListView1.Items[0];
        std::vector<std::string> row { item.Caption() };
        for (int k = 0; k < item.SubItems.Count(); ++k)
            row.emplace_back(item.SubItems[k]);
        EXPECT_EQ(row, GetParam().row);
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Text, GetParam().box);
    }
    const std::size_t before = boxes.size();
    Application().HandleEvent([&] { form.Button2.Click(); });
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(boxes.back().Text, kNoMail);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileHeader, testing::ValuesIn(kHeaderCases), CaseName());

struct HostileCase {
    const char *name;
    std::string message; // the RETR answer after "+OK", with its end line when it has one
    std::string box; // the error shown, or empty when the view is shown
    std::function<void(TForm1 &)> view; // what the window shows afterwards
    // The size LIST gives: what the message may hold is bounded by it.
    std::string size = "10";
};

const HostileCase kCases[] = {
    { "no_closing_boundary",
        Lines({ "Content-Type: multipart/mixed; boundary=b", "", "--b", "Content-Type: text/plain", "", "hello", "--b",
            "Content-Type: application/octet-stream; name=a.bin", "Content-Transfer-Encoding: base64", "", "AAEC",
            "." }),
        "",
        [](TForm1 &form) {
            EXPECT_EQ(form.RichEdit1.Lines.Text(), "hello\r\n");
            ASSERT_EQ(form.ListView2.Items.Count(), 1);
            EXPECT_EQ(form.ListView2.Items[0].Caption(), "a.bin");
            EXPECT_EQ(form.IdMessage1.Parts.Count(), 2);
        } },
    // Every level is a part of its own, with its boundary on the stack: what the server sent, no
    // more, read without recursion; the 10000 parts a message may have at most.
    { "multiparts_nested_9999_deep", NestedMultiparts(9999), "",
        [](TForm1 &form) {
            EXPECT_EQ(form.RichEdit1.Lines.Text(), "innermost\r\n");
            EXPECT_EQ(form.IdMessage1.Parts.Count(), 10000);
            EXPECT_EQ(form.IdMessage1.BoundaryStack.Count(), 10000);
        },
        "2000000" },
    // Each closing line ends its level, so the part after all of them is read.
    { "multiparts_nested_9998_deep_all_closed", NestedMultiparts(9998, true), "",
        [](TForm1 &form) {
            EXPECT_EQ(form.RichEdit1.Lines.Text(), "innermost\r\n");
            ASSERT_EQ(form.ListView2.Items.Count(), 1);
            EXPECT_EQ(form.ListView2.Items[0].Caption(), "last.txt");
            EXPECT_EQ(form.IdMessage1.Parts.Count(), 10000);
            EXPECT_EQ(form.IdMessage1.BoundaryStack.Count(), 0);
            EXPECT_EQ(form.IdMessage1.Body.Count(), 0);
        },
        "2000000" },
    // A boundary parameter outside a multipart delimits nothing: the attachment after the part is read.
    { "boundary_parameter_on_a_text_part",
        Lines({ "Content-Type: multipart/mixed; boundary=b", "", "--b", "Content-Type: text/plain; boundary=never", "",
            "hello", "--b", "Content-Type: application/octet-stream; name=a.bin", "Content-Transfer-Encoding: base64",
            "", "AAEC", "--b--", "." }),
        "",
        [](TForm1 &form) {
            EXPECT_EQ(form.RichEdit1.Lines.Text(), "hello\r\n");
            ASSERT_EQ(form.ListView2.Items.Count(), 1);
            EXPECT_EQ(form.ListView2.Items[0].Caption(), "a.bin");
        } },
    // Invalid quoted-printable that decodes to a NUL: the text after it is shown.
    { "quoted_printable_decoding_to_a_nul",
        Lines({ "Content-Transfer-Encoding: quoted-printable", "", "one=0=", "two", "three", "." }), "",
        [](TForm1 &form) {
            EXPECT_EQ(form.RichEdit1.Lines.Strings().Lines(),
                (std::vector<std::string> { std::string("one\0two", 7), "three" }));
        } },
    { "base64_line_with_blanks",
        Lines({ "Content-Type: application/octet-stream; name=a.bin", "Content-Transfer-Encoding: base64", "",
            "AAEC AAEC", "." }),
        "Uneven size in DecodeToStream.", [](TForm1 &form) { EXPECT_EQ(form.ListView2.Items.Count(), 0); } },
    // The count announces 45 bytes and the line holds three: the missing characters decode as zeros.
    { "uue_line_shorter_than_its_count",
        Lines({ "Subject: u", "", "before", "begin 644 short.bin", "M86)C", "end", "after", "." }), "",
        [](TForm1 &form) {
            EXPECT_EQ(form.RichEdit1.Lines.Text(), "before\r\nafter\r\n");
            ASSERT_EQ(form.ListView2.Items.Count(), 1);
            EXPECT_EQ(form.ListView2.Items[0].Caption(), "short.bin");
            auto &attachment = dynamic_cast<TIdAttachment &>(form.IdMessage1.Parts.Items(0));
            EXPECT_EQ(std::filesystem::file_size(attachment.StoredPath), 45u);
        } },
};

class HostileBody : public UiTest, public testing::WithParamInterface<HostileCase>
{
protected:
    TForm1 form;
    void TearDown() override { form.IdPOP31.SetIOHandler(nullptr); }
    void Click(TButton &button)
    {
        Application().HandleEvent([&] { button.Click(); });
    }
};

TEST_P(HostileBody, EndsInAnErrorOrADefinedViewAndTheWindowGoesOn)
{
    TMemoryIOHandler server(Listed(GetParam().size) + "+OK\r\n" + GetParam().message + "+OK 0 0\r\n");
    form.IdPOP31.SetIOHandler(&server);
    Click(form.Button2);
    ASSERT_TRUE(boxes.empty()) << boxes[0].Text;
    form.ListView1.SetItemIndex(0);
    Click(form.Button4);

    if (GetParam().box.empty()) {
        EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Text, GetParam().box);
    }
    GetParam().view(form);
    EXPECT_FALSE(form.CommandRunning());

    // Where the body was read to its end line the connection is in step: the next Receive reads
    // the next answer.
    if (GetParam().box.empty()) {
        const std::size_t before = boxes.size();
        Click(form.Button2);
        ASSERT_EQ(boxes.size(), before + 1);
        EXPECT_EQ(boxes.back().Text, kNoMail);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileBody, testing::ValuesIn(kCases), CaseName());

// A message of a gigabyte that never sends its end line, streamed by a server on loopback: a UUE
// block of blank lines, which decode to nothing, so nothing of it need be kept. The reader goes
// through all of it with a bounded buffer, reports the close, drops the cut-off attachment's file,
// and Connect works again.
class HostileStream : public UiTest, protected ServerForm
{
};

TEST_F(HostileStream, AGigabyteWithoutEndLineIsReadThroughAndTheWindowRecovers)
{
    server.Timeout = std::chrono::milliseconds(120000);
    std::atomic<std::uint64_t> sent { 0 };
    server.LoginSteps("bob", "secret")
        .Stat("+OK 1 10")
        .PerMessageListing()
        .Expect("TOP 1 0")
        .Send("+OK\r\nSubject: a\r\n\r\n.\r\n")
        .Expect("LIST 1")
        .SendLine("+OK 1 1073741824")
        .Expect("RETR 1")
        .Send("+OK\r\nSubject: big\r\n\r\nbegin 644 big.bin\r\nM" + std::string(60, '`') + "\r\n")
        .SendGenerated([&sent](std::string &chunk) {
            constexpr std::uint64_t kTotal = std::uint64_t(1) << 30;
            if (sent >= kTotal)
                return false;
            chunk.assign(65536, ' ');
            for (std::size_t i = 1022; i < chunk.size(); i += 1024) {
                chunk[i] = '\r';
                chunk[i + 1] = '\n';
            }
            sent += chunk.size();
            return true;
        })
        .Close()
        .NextConnection()
        .LoginSteps("bob", "secret")
        .ExpectClose();
    server.Start();

    const std::vector<std::string> filesBefore = FilesIn(os::TempDirectory());
    // The connection reports its progress after every receive: the unread input it holds then.
    std::int64_t mostHeld = 0;
    form->IdPOP31.OnWork = [&](TIdBaseComponent *, TWorkMode, std::int32_t) {
        mostHeld = std::max(mostHeld, form->IdPOP31.ReceiveBuffer().Size());
    };
    auto click = [](TButton &button) { Application().HandleEvent([&] { button.Click(); }); };
    // A message listed at a gigabyte is read past one only where the setting allows it.
    form->Settings.MessageLimit = 4096;
    click(form->Button1);
    click(form->Button2);
    ASSERT_TRUE(boxes.empty()) << boxes[0].Text;
    form->ListView1.SetItemIndex(0);
    click(form->Button4);

    EXPECT_EQ(sent.load(), std::uint64_t(1) << 30);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "Connection Closed Gracefully.");
    EXPECT_GT(mostHeld, 0);
    EXPECT_LE(mostHeld, form->IdPOP31.MaxLineLength + form->IdPOP31.RecvBufferSize);
    EXPECT_FALSE(form->CommandRunning());
    // The cut-off attachment's file is gone with it.
    EXPECT_EQ(FilesIn(os::TempDirectory()), filesBefore);

    click(form->Button3);
    click(form->Button1);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(form->IdPOP31.IsConnected());
    CloseWindowAndFinish();
}

} // namespace
