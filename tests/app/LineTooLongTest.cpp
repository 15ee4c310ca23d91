// A line longer than the limit can never be read past: the window shows the error and closes the
// connection, so that Connect can start afresh instead of saying "Already connected." for good.
#include "app/Unit1.h"
#include "support/MemoryIOHandler.h"
#include "support/NamedCases.h"
#include "ui/UiTestSupport.h"

#include <string>

namespace
{

struct OverLongCase {
    const char *name;
    std::string answers; // what the server answers, up to the line that never ends
    bool view; // the line comes in the View command's answer, after a Receive
};

const std::string kListed = "-ERR\r\n+OK 1 10\r\n-ERR\r\n+OK\r\nSubject: a\r\n\r\n.\r\n+OK 1 10\r\n";
const std::string kLong(20000, 'x');

const OverLongCase kCases[] = {
    { "STAT_answer", "+OK " + kLong, false },
    { "TOP_header_line", "-ERR\r\n+OK 1 10\r\n-ERR\r\n+OK\r\nSubject: " + kLong, false },
    { "RETR_body_line", kListed + "+OK\r\nSubject: a\r\n\r\n" + kLong, true },
    { "RETR_text_part_line",
        kListed + "+OK\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n\r\n" + kLong, true },
};

class LineTooLong : public UiTest, public testing::WithParamInterface<OverLongCase>
{
protected:
    TMemoryIOHandler server;
    TForm1 form;
    void TearDown() override { form.IdPOP31.SetIOHandler(nullptr); }
    void Click(TButton &button)
    {
        Application().HandleEvent([&] { button.Click(); });
    }
};

TEST_P(LineTooLong, ShowsTheErrorAndClosesTheConnection)
{
    server.Feed(GetParam().answers);
    server.WhenDrained = TMemoryIOHandler::Drained::Timeout; // the line goes on; no close comes
    form.IdPOP31.SetIOHandler(&server);
    Click(form.Button2);
    if (GetParam().view) {
        ASSERT_TRUE(boxes.empty()) << boxes[0].Text;
        form.ListView1.SetItemIndex(0);
        Click(form.Button4);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "Max line length exceeded.");
    EXPECT_FALSE(form.IdPOP31.IsConnected());
    EXPECT_EQ(server.Closes, 1);

    // The closed connection says so, where it would otherwise fail on the same line again.
    Click(form.Button2);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].Text, "Connection Closed Gracefully.");
}

INSTANTIATE_TEST_SUITE_P(Cases, LineTooLong, testing::ValuesIn(kCases), CaseName());

// Only the over-long line closes the connection: a refused command leaves it open and in step.
class RefusedCommand : public UiTest
{
};

TEST_F(RefusedCommand, KeepsTheConnectionOpenAndInStep)
{
    TMemoryIOHandler server("-ERR\r\n-ERR busy\r\n+OK 0 0\r\n");
    TForm1 form;
    form.IdPOP31.SetIOHandler(&server);
    Application().HandleEvent([&] { form.Button2.Click(); });
    Application().HandleEvent([&] { form.Button2.Click(); });
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Text, " busy\r\n");
    EXPECT_EQ(boxes[1].Text, "\xAB\x48\xBD\x63\xA4\xBA\xA8\x53\xA6\xB3\xB6\x6C\xA5\xF3"); // 信箱內沒有郵件
    EXPECT_TRUE(form.IdPOP31.IsConnected());
    form.IdPOP31.SetIOHandler(nullptr);
}

} // namespace
