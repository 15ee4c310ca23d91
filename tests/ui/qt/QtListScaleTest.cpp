// Receive in the real window costs in proportion to the rows it lists: the backend writes each row
// into the list's widget about once, however long the list already is, and looks each font up once.
// Receive pumps the window after every decoded subject, so a backend that brought the whole list up
// to date at each pump would touch N * N / 2 rows for N messages.
#include "QtTestSupport.h"

#include <QTreeWidget>
#include <cstdint>
#include <string>

namespace
{

class QtListScaleTest : public QtServerFormTest
{
protected:
    QTreeWidget *list() { return qobject_cast<QTreeWidget *>(backend.Widget(form->ListView1)); }

    // A mailbox of n messages, each subject one Big5 encoded word followed by its number, listed
    // per message by a server that announces nothing (CAPA is asked once per connection).
    void Mailbox(int n, bool first)
    {
        server.Stat("+OK " + std::to_string(n) + " " + std::to_string(n * 300), first).PerMessageListing();
        for (int i = 1; i <= n; ++i) {
            const std::string number = std::to_string(i);
            server.Expect("TOP " + number + " 0")
                .Send("+OK\r\nSubject: =?big5?b?pKSk5Q==?= " + number + "\r\nFrom: a@b.c\r\n\r\n.\r\n")
                .Expect("LIST " + number)
                .SendLine("+OK " + number + " 300");
        }
    }

    // The rows the backend wrote for a Receive of n messages, which all show afterwards.
    std::int64_t RowsTouchedReceiving(int n)
    {
        const std::int64_t before = backend.RowsTouched();
        button(form->Button2)->click();
        backend.ProcessMessages();
        EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
        EXPECT_EQ(list()->topLevelItemCount(), n);
        if (list()->topLevelItemCount() == n) {
            EXPECT_EQ(list()->topLevelItem(0)->text(0), U("中文 1"));
            EXPECT_EQ(list()->topLevelItem(n - 1)->text(0), U("中文 ") + QString::number(n));
            EXPECT_EQ(list()->topLevelItem(n - 1)->text(3), U("0k"));
        }
        return backend.RowsTouched() - before;
    }
};

TEST_F(QtListScaleTest, TwiceTheMessagesTouchTwiceTheRowsNotFourTimes)
{
    constexpr int n = 300;
    server.LoginSteps("bob", "secret");
    Mailbox(n, true);
    Mailbox(2 * n, false);
    server.Start();
    button(form->Button1)->click();
    ASSERT_TRUE(form->IdPOP31.IsConnected());
    backend.ProcessMessages();
    const int fonts = backend.FontLookups();

    const std::int64_t once = RowsTouchedReceiving(n);
    const std::int64_t twice = RowsTouchedReceiving(2 * n);

    // Each row is written when it comes, and again at most when an update caught it half made.
    EXPECT_GE(once, n);
    EXPECT_LE(once, 2 * n);
    EXPECT_LE(twice, 2.5 * once) << "rows touched: " << once << " for " << n << " messages, " << twice << " for "
                                 << 2 * n;
    EXPECT_EQ(backend.FontLookups(), fonts) << "a font was looked up again";
}

} // namespace
