/*
 * Checks how the application object reports and queues work. Two tables pin down pure text rules:
 * the default title taken from a program path, and when a period is added to an error text. The
 * fixture tests then send thrown exceptions through HandleEvent, read what the fixture recorded in
 * boxes, err, out and the backend's counters, and drain posted events with ProcessMessages and
 * HandleMessage. Some tests change the shared Application(), such as its Title or OnMessageBox.
 */
#include "UiTestSupport.h"
#include "common/IdException.h"
#include "support/NamedCases.h"

#include <stdexcept>

namespace
{

// name labels the case through CaseName(); path is the input and title the result DefaultTitle
// must give.
struct TitleRow {
    const char *name;
    const char *path;
    const char *title;
};

// The rows mean: keep the part after the last slash, drop only its last extension, and capitalise
// it, so "C:/APPS/PROJECT1.EXE" gives "Project1" and "/opt/x.tar.gz" gives "X.tar". A name that
// starts with a dot keeps it.
const TitleRow kTitles[] = {
    { "plain", "/usr/bin/mailreader", "Mailreader" },
    { "upper_case_with_extension", "C:/APPS/PROJECT1.EXE", "Project1" },
    { "mixed_case", "MailReader", "Mailreader" },
    { "only_last_extension_goes", "/opt/x.tar.gz", "X.tar" },
    { "dot_directory", "/home/u/.local/bin/reader", "Reader" },
    { "leading_dot_name_keeps_its_dot", "/tmp/.hidden", ".hidden" },
    { "empty", "", "" },
};

class DefaultTitleTable : public testing::TestWithParam<TitleRow>
{
};

TEST_P(DefaultTitleTable, NameWithoutExtensionCapitalised)
{
    EXPECT_EQ(DefaultTitle(GetParam().path), GetParam().title);
}
INSTANTIATE_TEST_SUITE_P(Cases, DefaultTitleTable, testing::ValuesIn(kTitles), CaseName());

struct PeriodRow {
    const char *name;
    const char *message;
    const char *shown;
};

// The rows follow byte order around '.': a text whose last byte sorts above it ('/', a digit, a
// letter, a high Big5 byte) gets a period. One whose last byte sorts below it ('-', ')', a line
// break) is left as it is, and so is one already ending in '.'.
const PeriodRow kPeriods[] = {
    { "letter_gets_period", "Not Connected", "Not Connected." },
    { "period_stays", "Already connected.", "Already connected." },
    { "line_break_stays", "Socket Error # 10061\r\nConnection refused.\r\n",
        "Socket Error # 10061\r\nConnection refused.\r\n" },
    { "big5_ending_gets_period", "\xB3\x73\xBD\x75", "\xB3\x73\xBD\x75." },
    { "dash_is_below_period", "a-", "a-" },
    { "slash_is_above_period", "a/", "a/." },
    { "closing_parenthesis_is_below_period", "(x)", "(x)" },
    { "digit_is_above_period", "10061", "10061." },
    { "empty_stays_empty", "", "" },
};

class ErrorReportTable : public testing::TestWithParam<PeriodRow>
{
};

TEST_P(ErrorReportTable, PeriodRule) { EXPECT_EQ(ErrorReportText(GetParam().message), GetParam().shown); }
INSTANTIATE_TEST_SUITE_P(Cases, ErrorReportTable, testing::ValuesIn(kPeriods), CaseName());

class ApplicationTest : public UiTest
{
};

TEST_F(ApplicationTest, ErrorOfAnEventBecomesAnErrorBoxAndTheProgramGoesOn)
{
    // The title is put back before the first ASSERT, which would return early on failure and leave
    // the shared application changed for later tests.
    std::string savedTitle = Application().Title;
    Application().Title = "Mailreader";
    bool after = false;
    // The thrown text has no period; the box shows it after the period rule, with the
    // application's Title as caption.
    Application().HandleEvent([] { throw EIdNotConnected("Not Connected"); });
    Application().HandleEvent([&] { after = true; });
    Application().Title = savedTitle;

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, "Mailreader");
    EXPECT_EQ(boxes[0].Text, "Not Connected.");
    EXPECT_EQ(boxes[0].Icon, TMsgBoxIcon::Error);
    EXPECT_TRUE(after);
}

TEST_F(ApplicationTest, StandardLibraryErrorsAreReportedToo)
{
    Application().HandleEvent([] { throw std::out_of_range("index"); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "index.");
}

TEST_F(ApplicationTest, AnAbortEndsTheEventWithoutABox)
{
    // An abort makes HandleEvent return false; neither a box nor a backend error is counted.
    EXPECT_FALSE(Application().HandleEvent([] { throw EAbort("Operation aborted"); }));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(backend.ErrorCount(), 0);
}

TEST_F(ApplicationTest, ConfirmAsksWithOkAndCancelAndGivesTheAnswer)
{
    for (const bool answer : { true, false }) {
        // scope.answer is what the fixture's box handler answers, and Confirm must return it
        // unchanged.
        scope.answer = answer;
        EXPECT_EQ(Application().Confirm("go on?", "Mailreader", TMsgBoxIcon::Warning), answer);
    }
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Buttons, TMsgBoxButtons::OKCancel);
    Application().MessageBox("note", "Mailreader", TMsgBoxIcon::None);
    // The third box, at index 2, is the plain MessageBox, which offers only OK.
    EXPECT_EQ(boxes[2].Buttons, TMsgBoxButtons::OK);
}

// Nobody can choose Cancel on the console: the box is a line, and what it asked about goes on.
TEST_F(ApplicationTest, ConsoleBackendConfirmsAndPrintsTheWarning)
{
    // With no box handler, boxes go to the console backend's streams.
    Application().OnMessageBox = nullptr;
    EXPECT_TRUE(Application().Confirm("careful", "Mailreader", TMsgBoxIcon::Warning));
    EXPECT_EQ(err.str(), "careful\n");
    EXPECT_EQ(backend.ErrorCount(), 0);
}

TEST_F(ApplicationTest, ConsoleBackendPrintsErrorsToErrAndOthersToOutInUtf8)
{
    Application().OnMessageBox = nullptr;
    Application().HandleEvent([] { throw Exception("\xB3\x73\xBD\x75\xA5\xA2\xB1\xD1"); }); // 連線失敗
    Application().ShowMessage("\xAB\x48\xBD\x63\xA4\xBA\xA8\x53\xA6\xB3\xB6\x6C\xA5\xF3"); // 信箱內沒有郵件
    // This text already ends in a line break, so it gets no period. Its CR LF pairs print as LF.
    // ErrorCount counts the two errors but not ShowMessage, which goes to out.
    Application().HandleEvent([] { throw Exception("Socket Error # 10061\r\nConnection refused.\r\n"); });
    EXPECT_EQ(err.str(), "連線失敗.\nSocket Error # 10061\nConnection refused.\n");
    EXPECT_EQ(out.str(), "信箱內沒有郵件\n");
    EXPECT_EQ(backend.ErrorCount(), 2);
}

TEST_F(ApplicationTest, ProcessMessagesDrainsTheQueueIncludingEventsPostedMeanwhile)
{
    std::vector<int> order;
    // Event 3 is posted while event 1 runs, so it queues behind 2. ProcessMessages keeps going
    // until the queue is empty, which is why HandleMessage then finds nothing.
    backend.Post([&] {
        order.push_back(1);
        backend.Post([&] { order.push_back(3); });
    });
    backend.Post([&] { order.push_back(2); });
    Application().ProcessMessages();
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
    EXPECT_FALSE(Application().HandleMessage());
}

TEST_F(ApplicationTest, HandleMessageTakesExactlyOne)
{
    int handled = 0;
    backend.Post([&] { ++handled; });
    backend.Post([&] { ++handled; });
    // One call runs only the first posted event and leaves the second pending.
    EXPECT_TRUE(Application().HandleMessage());
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(backend.PendingCount(), 1u);
}

TEST_F(ApplicationTest, AnErrorInAQueuedEventIsReportedAndTheQueueGoesOn)
{
    bool second = false;
    // The first event's error becomes the box "Boom.", and the queue still runs the second event.
    backend.Post([] { throw Exception("Boom"); });
    backend.Post([&] { second = true; });
    Application().ProcessMessages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "Boom.");
    EXPECT_TRUE(second);
}

} // namespace
