// The modern window over the real form and a scripted server: Receive fills a sortable list with
// dates and times, selecting a row views that very message whatever the order, Stop ends a wait
// without an error box, and the window's size, splitters and columns come back at the next start.
#include "ui/qt/QtModernWindow.h"

#include "QtTestSupport.h"
#include "app/AppTestSupport.h"
#include "app/Unit1.h"
#include "os/CodePage.h"
#include "support/ScriptedServer.h"

#include <QAction>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <atomic>
#include <filesystem>
#include <fstream>

namespace
{

// The three messages of the mailbox: subject, sender, date, and the size the server lists.
struct Message {
    // The three fields shown in the list plus the size LIST reports.
    const char *subject;
    const char *from;
    const char *date;
    int size;
};
// Sizes show as 39k, 1k and 8k: 40000 / 1024 is 39.06, 2000 / 1024 is 1.95 and 9000 / 1024 is
// 8.79, each cut down to whole units; STAT's total 51000 is their sum.
const Message kMessages[] = {
    { "Budget", "carol@example.org", "Tue, 15 Dec 2026 09:30:00 +0000", 40000 },
    { "Agenda", "alice@example.org", "Mon, 14 Dec 2026 17:05:00 +0000", 2000 },
    { "Minutes", "bob@example.org", "Wed, 16 Dec 2026 08:00:00 +0000", 9000 },
};

// Header lines, each ending in CRLF, without the blank line that ends a header; callers add it.
std::string Header(const Message &m)
{
    return std::string("Subject: ") + m.subject + "\r\nFrom: " + m.from
        + "\r\nTo: team@example.org\r\nCc: " + "boss@example.org\r\nDate: " + m.date + "\r\n";
}

class QtModernWindowTest : public QtTest
{
protected:
    // Held for the whole test, before the form is made, as the form's captions follow the code
    // page.
    os::TCodePageScope codePage { 65001 };
    // A fresh settings folder per test, so one test's saved layout does not reach the next.
    TempDir config;
    TScriptedServer server;
    // Empty until Open; tests reset it to end a window and call Open again to start the next.
    std::unique_ptr<TForm1> form;
    // Replaced by each Open, and left pointing at the old window between a form.reset() and the
    // next Open.
    TQtModernWindow *window = nullptr;

    void SetUp() override
    {
        // The window keeps its layout in the user's config folder: here a fresh one per test.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(config.Path()));
        // Times are shown in the zone the program runs in.
        setenv("TZ", "UTC", 1);
        tzset();
        Open();
    }
    void TearDown() override
    {
        form.reset();
        server.Finish();
    }
    void Open()
    {
        form = std::make_unique<TForm1>();
        form->Settings.MailHost = "127.0.0.1";
        form->Settings.MailPort = server.Port();
        form->Settings.MailUser = "bob";
        form->Settings.MailPassword = "secret";
        form->Settings.Reading = TReading::Full;
        // Asks the backend for the modern window instead of the classic form window.
        form->WindowLayout = TWindowLayout::Modern;
        backend.Show(*form);
        window = backend.ModernWindow(*form);
        // An ASSERT in this void helper returns from Open only; the caller goes on with a null
        // window.
        ASSERT_NE(window, nullptr);
        backend.ProcessMessages();
    }
    // Login, a STAT for three messages, then for each message its TOP header and its LIST size, in
    // server order.
    void ScriptReceive()
    {
        server.LoginSteps("bob", "secret").Stat("+OK 3 51000").PerMessageListing();
        for (int n = 1; n <= 3; ++n) {
            const std::string number = std::to_string(n);
            const Message &m = kMessages[n - 1];
            server.Expect("TOP " + number + " 0").Send("+OK\r\n" + Header(m) + "\r\n.\r\n");
            server.Expect("LIST " + number).SendLine("+OK " + number + " " + std::to_string(m.size));
        }
    }
    // Connect then Receive, both run to completion, and then the queued window work is drained.
    void Receive()
    {
        window->RunCommand(form->Button1);
        window->RunCommand(form->Button2);
        backend.ProcessMessages();
    }
    // Reads through the view's model, so it sees rows in the current sort order, not server order.
    QString Cell(int row, int column) const
    {
        return window->MessageList()->model()->index(row, column).data().toString();
    }
    QStringList Column(int column) const
    {
        QStringList texts;
        for (int r = 0; r < window->MessageList()->model()->rowCount(); ++r)
            texts << Cell(r, column);
        return texts;
    }
};

TEST_F(QtModernWindowTest, ReceiveListsEveryMessageWithItsDateAndTime)
{
    ScriptReceive();
    server.Start();
    Receive();
    ASSERT_TRUE(boxes.empty()) << boxes[0].Text;

    // Before any sort the rows are in the order the server listed them.
    EXPECT_EQ(Column(0), (QStringList { U("Budget"), U("Agenda"), U("Minutes") }));
    EXPECT_EQ(Column(2), (QStringList { U("2026-12-15 09:30"), U("2026-12-14 17:05"), U("2026-12-16 08:00") }));
    EXPECT_EQ(Column(3), (QStringList { U("39k"), U("1k"), U("8k") }));
    EXPECT_EQ(window->State()->text(), U("已連線到 127.0.0.1"));
}

TEST_F(QtModernWindowTest, SortsByEachColumnAndSizesAsNumbers)
{
    ScriptReceive();
    server.Start();
    Receive();
    QTreeView *list = window->MessageList();
    // Subjects expected after an ascending sort on each column: by subject, by sender (alice, bob,
    // carol), by date (14th, 15th, 16th) and by size.
    const struct {
        int column;
        QStringList subjects;
    } cases[] = {
        { 0, { U("Agenda"), U("Budget"), U("Minutes") } },
        { 1, { U("Agenda"), U("Minutes"), U("Budget") } },
        { 2, { U("Agenda"), U("Budget"), U("Minutes") } },
        // "1k" < "8k" < "39k" as numbers; as texts "39k" would come first.
        { 3, { U("Agenda"), U("Minutes"), U("Budget") } },
    };
    for (const auto &c : cases) {
        list->sortByColumn(c.column, Qt::AscendingOrder);
        EXPECT_EQ(Column(0), c.subjects) << "column " << c.column;
    }
}

TEST_F(QtModernWindowTest, SelectingARowOfTheSortedListViewsThatMessage)
{
    ScriptReceive();
    // Sorted by subject, the first row is "Agenda", message 2.
    server.Expect("RETR 2")
        .Send("+OK\r\n" + Header(kMessages[1]) + "\r\nthe agenda\r\n.\r\n")
        .Expect("RETR 3")
        .Send("+OK\r\n" + Header(kMessages[2]) + "\r\nthe minutes\r\n.\r\n");
    server.Start();
    Receive();
    window->MessageList()->sortByColumn(0, Qt::AscendingOrder);
    QTreeView *list = window->MessageList();
    // Changing the current row is what views the message; ProcessMessages lets that run.
    list->setCurrentIndex(list->model()->index(0, 0));
    backend.ProcessMessages();
    ASSERT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_EQ(window->Body()->toPlainText(), U("the agenda"));
    // The header fields hold From, To, Cc, the date and the subject of message 2.
    EXPECT_EQ(window->HeaderField(0)->text(), U("alice@example.org"));
    EXPECT_EQ(window->HeaderField(1)->text(), U("team@example.org"));
    EXPECT_EQ(window->HeaderField(2)->text(), U("boss@example.org"));
    EXPECT_EQ(window->HeaderField(3)->text(), U("2026-12-14 17:05"));
    EXPECT_EQ(window->HeaderField(4)->text(), U("Agenda"));

    // Enter (activation) on the last row views it too.
    const QModelIndex last = list->model()->index(2, 0);
    list->setCurrentIndex(last);
    // Emitting activated as Enter would, after making the last row current.
    emit list->activated(last);
    backend.ProcessMessages();
    EXPECT_EQ(window->Body()->toPlainText(), U("the minutes"));
    // The form's own list follows: index 2 is message 3.
    EXPECT_EQ(form->ListView1.ItemIndex(), 2);
}

TEST_F(QtModernWindowTest, StopEndsAWaitingConnectWithoutAnErrorBox)
{
    // Set from the server's Do step and read by the window's timer.
    std::atomic<bool> waiting { false };
    // The server accepts the connection and never greets.
    server.Do([&] { waiting = true; }).ExpectClose();
    server.Start();
    QString shownWhileWaiting;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Waits until the server has accepted and stopped, and acts only once.
        if (!waiting || !shownWhileWaiting.isEmpty())
            return;
        shownWhileWaiting = window->State()->text();
        EXPECT_TRUE(window->StopAction()->isEnabled());
        // Stop is triggered while RunCommand below is still waiting for the greeting.
        window->StopAction()->trigger();
    });
    timer.start(20);
    // Blocks until the command ends; the timer fires inside it because the wait keeps the event
    // loop running.
    window->RunCommand(form->Button1);
    timer.stop();

    EXPECT_EQ(shownWhileWaiting, U("正在連線到 127.0.0.1…"));
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_FALSE(form->CommandRunning());
    EXPECT_FALSE(window->StopAction()->isEnabled());
    // After Stop the state shows not connected again, and Stop is disabled.
    EXPECT_EQ(window->State()->text(), U("尚未連線"));
}

TEST_F(QtModernWindowTest, AnErrorBoxNamesTheHostAndTheCauseBeforeTheErrorsText)
{
    // The server greets, accepts USER and then refuses PASS; the client is expected to QUIT.
    server.SendLine("+OK ready").AnswerIfAsked("CAPA", "-ERR").Expect("USER bob").SendLine("+OK").Expect("PASS secret");
    server.SendLine("-ERR [AUTH] wrong password").Expect("QUIT");
    server.Start();
    // A refused password is not asked for again here; the refusal is the command's error.
    window->RunCommand(form->Button1);
    ASSERT_EQ(boxes.size(), 1u);
    // The box starts with the host and the program's sentence for a refused login, then a blank
    // line, with the server's text after it.
    EXPECT_TRUE(boxes[0].Text.starts_with("127.0.0.1 拒絕了使用者名稱或密碼。\n\n")) << boxes[0].Text;
    EXPECT_NE(boxes[0].Text.find("wrong password"), std::string::npos) << boxes[0].Text;
    form.reset();
}

// Every control a user reaches has a name a screen reader reads out; in an English locale the
// window speaks English, from its compiled translation, and the error's own text stays as it was.
TEST_F(QtModernWindowTest, EveryControlHasANameAndEnglishLocalesGetEnglish)
{
    // Collects the class names of buttons, line edits, item views and text edits that have no
    // accessible name.
    const auto unnamed = [&] {
        QStringList found;
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            const bool control = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget)
                || qobject_cast<QAbstractItemView *>(widget) || qobject_cast<QTextEdit *>(widget);
            if (control && widget->accessibleName().isEmpty())
                found << QString::fromLatin1(widget->metaObject()->className());
        }
        return found;
    };
    EXPECT_EQ(unnamed(), QStringList());
    EXPECT_EQ(window->MessageList()->accessibleName(), U("郵件清單"));

    form.reset();
    // Replaced before Open so the new window picks its translation from an English locale.
    TQtModernWindow::Locale = [] { return QLocale(QLocale::English, QLocale::UnitedStates); };
    Open();
    // Restored at once, so later windows in this and other tests use the system locale again.
    TQtModernWindow::Locale = [] { return QLocale::system(); };
    EXPECT_EQ(unnamed(), QStringList());
    EXPECT_EQ(window->MessageList()->accessibleName(), U("Messages"));
    EXPECT_EQ(window->MessageList()->model()->headerData(1, Qt::Horizontal).toString(), U("From"));
    EXPECT_EQ(window->State()->text(), U("Not connected"));
    QStringList tools;
    for (QAction *action : window->findChild<QToolBar *>(QStringLiteral("ToolBar"))->actions())
        tools << action->text();
    EXPECT_EQ(tools, (QStringList { U("Connect"), U("Receive"), U("View"), U("Save"), U("Stop") }));
    form.reset();
    // The translation goes with the window.
    Open();
    EXPECT_EQ(window->State()->text(), U("尚未連線"));
}

TEST_F(QtModernWindowTest, SizeSplittersAndColumnsComeBackAtTheNextStart)
{
    window->resize(777, 555);
    auto *splitter = window->findChild<QSplitter *>(QStringLiteral("ListSplitter"));
    ASSERT_NE(splitter, nullptr);
    // The splitter can adjust the requested sizes, so the test compares against what it reads back
    // after processing, not against 100 and 300.
    splitter->setSizes({ 100, 300 });
    window->MessageList()->header()->resizeSection(1, 211);
    backend.ProcessMessages();
    const QList<int> sizes = splitter->sizes();
    // The window is closed before the form goes, and the next Open reads the layout back from the
    // settings folder.
    window->close();
    form.reset();

    Open();
    EXPECT_EQ(window->size(), QSize(777, 555));
    EXPECT_EQ(window->findChild<QSplitter *>(QStringLiteral("ListSplitter"))->sizes(), sizes);
    EXPECT_EQ(window->MessageList()->header()->sectionSize(1), 211);
    EXPECT_FALSE(window->isMinimized());
}

// A message of one row, received and viewed: its text (header and body, CRLF lines) as RETR sends it.
class QtModernMessageTest : public QtModernWindowTest
{
protected:
    // A one-message mailbox whose TOP gives only a subject; RETR sends the given message, which
    // must end in CRLF, then the end line.
    void View(const std::string &message)
    {
        server.LoginSteps("bob", "secret").Stat("+OK 1 900").PerMessageListing();
        server.Expect("TOP 1 0").Send("+OK\r\nSubject: x\r\n\r\n.\r\n").Expect("LIST 1").SendLine("+OK 1 900");
        server.Expect("RETR 1").Send("+OK\r\n" + message + ".\r\n");
        server.Start();
        Receive();
        window->SelectMessage(0);
        window->ViewSelected();
        backend.ProcessMessages();
    }
    // Filled by the OpenUrl hook instead of anything being launched.
    std::vector<QUrl> opened;
    void SetUp() override
    {
        QtModernWindowTest::SetUp();
        TQtModernWindow::OpenUrl = [this](const QUrl &url) {
            opened.push_back(url);
            return true;
        };
    }
    void TearDown() override
    {
        // The hooks are static, so they are cleared before the next test can see them.
        TQtModernWindow::OpenUrl = nullptr;
        TQtModernWindow::ChooseFolder = nullptr;
        QtModernWindowTest::TearDown();
    }
};

// The HTML part has a plain alternative, two remote or local images, a stylesheet, a web link and
// a file link.
const std::string kHtmlMessage = "Subject: News\r\nContent-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\n"
                                 "Content-Type: text/plain\r\n\r\nplain version\r\n--b\r\n"
                                 "Content-Type: text/html; charset=utf-8\r\n\r\n"
                                 "<html><body><p>Hello <b>bold</b> world</p>"
                                 "<img src=\"http://127.0.0.1:9/track.png\"><img src=\"file:///etc/hostname\">"
                                 "<link rel=stylesheet href=\"https://example.org/s.css\">"
                                 "<a href=\"https://example.org/more\">more</a> <a href=\"file:///etc/passwd\">x</a>"
                                 "</body></html>\r\n--b--\r\n";

TEST_F(QtModernMessageTest, HtmlIsShownFormattedAndLoadsNothing)
{
    View(kHtmlMessage);
    ASSERT_TRUE(boxes.empty()) << boxes[0].Text;
    TQtMessageBrowser *body = window->Body();
    // The HTML part is shown, not the plain version, with its bold word kept bold.
    EXPECT_TRUE(body->toPlainText().startsWith(U("Hello bold world"))) << body->toPlainText().toStdString();
    QTextCursor bold = body->document()->find(U("bold"));
    ASSERT_FALSE(bold.isNull());
    EXPECT_EQ(bold.charFormat().fontWeight(), QFont::Bold);
    // Each resource was asked for and refused; none is in the document.
    for (const char *url : { "http://127.0.0.1:9/track.png", "file:///etc/hostname" }) {
        EXPECT_TRUE(body->Refused().contains(QUrl(U(url)))) << url;
        const QVariant resource = body->document()->resource(QTextDocument::ImageResource, QUrl(U(url)));
        EXPECT_TRUE(resource.toByteArray().isEmpty()) << url;
    }

    // A link opens in the desktop's browser only when clicked, and only a web or mail link.
    EXPECT_TRUE(opened.empty());
    emit body->anchorClicked(QUrl(U("https://example.org/more")));
    emit body->anchorClicked(QUrl(U("file:///etc/passwd")));
    // Only the https link reached OpenUrl; the file link was not opened.
    EXPECT_EQ(opened, (std::vector<QUrl> { QUrl(U("https://example.org/more")) }));
    // Clicking a link did not make the browser navigate away from the message.
    EXPECT_EQ(body->source(), QUrl());
}

// A body text, a.txt holding "first file" (10 bytes) and b.bin whose base64 body gives the four
// bytes 00 01 02 03 checked below.
const std::string kTwoAttachments = "Subject: Files\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                                    "Content-Type: text/plain\r\n\r\nsee the files\r\n--b\r\n"
                                    "Content-Type: text/plain; name=a.txt\r\nContent-Disposition: attachment; "
                                    "filename=a.txt\r\n\r\nfirst file\r\n--b\r\n"
                                    "Content-Type: application/octet-stream\r\nContent-Disposition: attachment; "
                                    "filename=b.bin\r\nContent-Transfer-Encoding: base64\r\n\r\nAAECAw==\r\n--b--\r\n";

// Reads the whole file as bytes; a missing file gives an empty string.
std::string ReadFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

TEST_F(QtModernMessageTest, ListsEachAttachmentWithItsSizeAndSavesOneOrAll)
{
    View(kTwoAttachments);
    ASSERT_TRUE(boxes.empty()) << boxes[0].Text;
    QTreeWidget *list = window->AttachmentList();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), U("a.txt"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), U("10 B"));
    EXPECT_EQ(list->topLevelItem(1)->text(0), U("b.bin"));
    EXPECT_EQ(list->topLevelItem(1)->text(1), U("4 B"));

    // Save: the second one, where the save dialog says.
    TempDir target;
    list->setCurrentItem(list->topLevelItem(1));
    const std::string one = target.Path() + "/one.bin";
    ModalAnswers answers({ [&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        // Types the full target path into the file dialog's name field, then accepts through a
        // queued call so the dialog's own loop runs it.
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QString::fromStdString(one));
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    } });
    window->SaveAttachment();
    EXPECT_EQ(ReadFile(one), std::string("\x00\x01\x02\x03", 4));

    // Save all: both, under their own names, twice without replacing anything; the stored files
    // stay for the next save.
    TQtModernWindow::ChooseFolder = [&](QWidget *) { return QString::fromStdString(target.Path()); };
    // Saving all twice: the second run finds a.txt and b.bin taken and writes a (1).txt and b
    // (1).bin.
    window->SaveAllAttachments();
    window->SaveAllAttachments();
    ASSERT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_EQ(ReadFile(target.Path() + "/a.txt"), "first file");
    EXPECT_EQ(ReadFile(target.Path() + "/a (1).txt"), "first file");
    EXPECT_EQ(ReadFile(target.Path() + "/b (1).bin"), std::string("\x00\x01\x02\x03", 4));
}

TEST_F(QtModernMessageTest, OpensAPrivateCopyThatGoesWhenTheWindowCloses)
{
    View(kTwoAttachments);
    QTreeWidget *list = window->AttachmentList();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    list->setCurrentItem(list->topLevelItem(0));
    window->OpenAttachment();
    ASSERT_TRUE(boxes.empty()) << boxes[0].Text;
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_TRUE(opened[0].isLocalFile());
    const std::filesystem::path copy = opened[0].toLocalFile().toStdString();
    EXPECT_EQ(copy.filename(), "a.txt");
    EXPECT_EQ(ReadFile(copy), "first file");
    // Only the user can enter the folder the copies are in.
    const std::filesystem::path folder = copy.parent_path().parent_path();
    // Owner read, write and enter only, with no bits for group or others.
    EXPECT_EQ(
        std::filesystem::status(folder).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);

    window->close();
    EXPECT_TRUE(form->Closed());
    // Closing the window removes the whole private folder with the copy in it.
    EXPECT_FALSE(std::filesystem::exists(folder));
}

} // namespace
