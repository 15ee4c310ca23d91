/*
 * Checks that the Qt backend shows the application's main form and plain forms as the model
 * describes them, and passes changes both ways. The Form1Window fixture builds a TForm1, has the
 * backend show it and processes pending events, so each test starts from the shown window. Model
 * edits made after that are read from the widgets after another ProcessMessages, while user
 * actions on a widget are read back from the model at once. The QtTest-based tests drive message
 * boxes and password dialogs, answering each modal one from a zero-delay timer that fires inside
 * the dialog's own event loop, and check which row a list's double-click reports.
 */
#include "QtTestSupport.h"
#include "app/Unit1.h"
#include "common/IdException.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

namespace
{

// Looks up the widget the backend made for a control and casts it to the expected Qt class; a
// missing widget or a different class fails the test non-fatally, names the control and yields
// null.
template <class W> W *As(TQtBackend &backend, const TControl &control)
{
    auto *widget = qobject_cast<W *>(backend.Widget(control));
    EXPECT_NE(widget, nullptr) << control.Name();
    return widget;
}

class Form1Window : public QtTest
{
protected:
    // Held by pointer so that TearDown can destroy the form at a chosen point.
    std::unique_ptr<TForm1> form = std::make_unique<TForm1>();
    void SetUp() override
    {
        QtTest::SetUp();
        backend.Show(*form);
        backend.ProcessMessages();
    }
    void TearDown() override
    {
        // The form is destroyed before the base fixture's own teardown runs.
        form.reset();
        QtTest::TearDown();
    }
    QWidget *window() { return backend.Window(*form); }
};

TEST_F(Form1Window, StartsMinimizedWithItsClientAreaAndPosition)
{
    ASSERT_NE(window(), nullptr);
    // The form opens minimized, so this holds only until a test calls showNormal.
    EXPECT_TRUE(window()->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(window()->windowTitle(), U("Form1"));
    EXPECT_EQ(window()->size(), QSize(971, 529));
    EXPECT_EQ(window()->pos(), QPoint(372, 195));
}

TEST_F(Form1Window, ControlsAtTheirPlacesWithUnicodeCaptions)
{
    EXPECT_EQ(As<QTreeWidget>(backend, form->ListView1)->geometry(), QRect(144, 24, 419, 113));
    EXPECT_EQ(As<QListWidget>(backend, form->ListView2)->geometry(), QRect(144, 376, 250, 38));
    EXPECT_EQ(As<QTextEdit>(backend, form->RichEdit1)->geometry(), QRect(144, 232, 249, 129));
    EXPECT_EQ(As<QTextEdit>(backend, form->RichEdit1)->toPlainText(), U("信件內容"));
    EXPECT_EQ(As<QTextEdit>(backend, form->RichEdit1)->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // Each button with its expected caption and geometry, so that one loop checks all four and
    // also that none is hidden.
    struct {
        TButton &button;
        const char *text;
        QRect geometry;
    } buttons[] = {
        { form->Button1, "連線", { 592, 40, 75, 25 } },
        { form->Button2, "收信", { 816, 200, 75, 25 } },
        { form->Button3, "Button3", { 688, 40, 75, 25 } },
        { form->Button4, "查閱內容", { 736, 200, 75, 25 } },
    };
    for (auto &b : buttons) {
        auto *widget = As<QPushButton>(backend, b.button);
        EXPECT_EQ(widget->text(), U(b.text));
        EXPECT_EQ(widget->geometry(), b.geometry);
        EXPECT_FALSE(widget->isHidden());
    }
    struct {
        TEdit &edit;
        const char *text;
        QRect geometry;
    } edits[] = {
        { form->Edit1, "寄件者", { 144, 144, 121, 21 } },
        { form->Edit2, "日期", { 144, 168, 121, 21 } },
        { form->Edit3, "主旨", { 144, 192, 121, 21 } },
    };
    for (auto &e : edits) {
        EXPECT_EQ(As<QLineEdit>(backend, e.edit)->text(), U(e.text));
        EXPECT_EQ(As<QLineEdit>(backend, e.edit)->geometry(), e.geometry);
    }
    // Labels are checked by position only; their size is left free.
    auto *label1 = As<QLabel>(backend, form->Label1);
    EXPECT_EQ(label1->text(), U("Label1"));
    EXPECT_EQ(label1->pos(), QPoint(56, 24));
    EXPECT_EQ(As<QLabel>(backend, form->Label2)->pos(), QPoint(872, 400));

    auto *tree = As<QTreeWidget>(backend, form->ListView1);
    // ASSERT stops the test here, so the header loop never reads columns that do not exist.
    ASSERT_EQ(tree->columnCount(), 4);
    const char *headers[] = { "主旨", "寄件者", "日期", "大小" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tree->headerItem()->text(i), U(headers[i]));
    // The headers must not react to clicks, and the list starts with no rows.
    EXPECT_FALSE(tree->header()->sectionsClickable());
    EXPECT_EQ(tree->topLevelItemCount(), 0);
}

TEST_F(Form1Window, MissingFontsFallBackToAnInstalledChineseFont)
{
    // The requested families are assumed not to be installed: the pixel sizes must be kept, while
    // QFontInfo, which reports the family actually used rather than the one asked for, may give
    // either of two installed Chinese fonts.
    QFont listFont = backend.Widget(form->ListView1)->font();
    EXPECT_EQ(listFont.pixelSize(), 15);
    QString family = QFontInfo(listFont).family();
    EXPECT_TRUE(family == U("Noto Sans CJK TC") || family == U("AR PL UMing TW")) << family.toStdString();
    QFont editFont = backend.Widget(form->RichEdit1)->font();
    EXPECT_EQ(editFont.pixelSize(), 11);
    QString editFamily = QFontInfo(editFont).family();
    EXPECT_TRUE(editFamily == U("Noto Sans CJK TC") || editFamily == U("AR PL UMing TW")) << editFamily.toStdString();
}

TEST_F(Form1Window, ListView1WidensWithTheWindow)
{
    // Leaves the minimized state before resizing.
    window()->showNormal();
    window()->resize(1171, 629);
    backend.ProcessMessages();
    EXPECT_EQ(form->ClientWidth(), 1171);
    // The window grew by 200 pixels (971 to 1171) and ListView1 grew by the same 200 (419 to 619)
    // with its left edge still at 144, so it follows both sides; Button1 keeps x = 592, so it
    // follows only the left edge.
    EXPECT_EQ(form->ListView1.Bounds().Width, 619);
    EXPECT_EQ(backend.Widget(form->ListView1)->geometry(), QRect(144, 24, 619, 113));
    EXPECT_EQ(backend.Widget(form->Button1)->geometry(), QRect(592, 40, 75, 25));
}

TEST_F(Form1Window, ModelChangesReachTheWidgets)
{
    // Model strings are set as the bytes the model holds; the expectations below give the text the
    // widgets must show after conversion.
    form->Label1.SetCaption("\xB3\x73\xBD\x75\xA6\xA8\xA5\x5C");
    form->Button1.Hide();
    TListItem &row = form->ListView1.Items.Add();
    row.SetCaption("\xA4\xA4\xA4\xE5");
    // Sub-items fill the tree's later columns in order, so the third one, "1k", lands in column 3.
    row.SubItems.Add("a@example.org");
    row.SubItems.Add("12:00:00");
    row.SubItems.Add("1k");
    form->ListView2.Items.Add().SetCaption("file.txt");
    form->RichEdit1.Lines.Clear();
    form->RichEdit1.Lines.Add("one");
    // A one-byte line: it must still appear as its own line after "one", in the converted form
    // expected below.
    form->RichEdit1.Lines.Add("\xFF");
    form->Edit1.SetText("\"\xB3\xAF\xA4\x6A\xA4\xE5\" <a.long.sender.name@example.org>");
    backend.ProcessMessages();

    EXPECT_EQ(As<QLabel>(backend, form->Label1)->text(), U("連線成功"));
    EXPECT_TRUE(backend.Widget(form->Button1)->isHidden());
    auto *tree = As<QTreeWidget>(backend, form->ListView1);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), U("中文"));
    EXPECT_EQ(tree->topLevelItem(0)->text(3), U("1k"));
    EXPECT_EQ(As<QListWidget>(backend, form->ListView2)->item(0)->text(), U("file.txt"));
    EXPECT_EQ(As<QTextEdit>(backend, form->RichEdit1)->toPlainText(), U("one\n\xEF\xBF\xBD"));
    // A sender longer than its box shows from its start.
    auto *sender = As<QLineEdit>(backend, form->Edit1);
    EXPECT_EQ(sender->text(), U("\"陳大文\" <a.long.sender.name@example.org>"));
    EXPECT_EQ(sender->cursorPosition(), 0);

    form->ListView1.Items.Clear();
    // Clearing the model's rows empties the same tree widget once events are processed.
    backend.ProcessMessages();
    EXPECT_EQ(tree->topLevelItemCount(), 0);
}

// A NUL in a body line is a character of the line, not its end: the rest of the text shows.
TEST_F(Form1Window, BodyTextAfterANulShows)
{
    form->RichEdit1.Lines.Clear();
    // The explicit length keeps the NUL and what follows it; built from the plain literal, the
    // string would end at the NUL.
    form->RichEdit1.Lines.Add(std::string("one\0two", 7));
    form->RichEdit1.Lines.Add("three");
    backend.ProcessMessages();
    QString shown = As<QTextEdit>(backend, form->RichEdit1)->toPlainText();
    // Only the text on either side of the NUL is pinned down, not how the NUL itself shows.
    EXPECT_TRUE(shown.startsWith(U("one"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(U("two\nthree"))) << shown.toStdString();
}

TEST_F(Form1Window, UserSelectionAndEditsReachTheModel)
{
    for (int i = 0; i < 3; ++i)
        form->ListView1.Items.Add().SetCaption("row");
    backend.ProcessMessages();
    auto *tree = As<QTreeWidget>(backend, form->ListView1);
    // Choosing a row in the widget updates the model's ItemIndex without any event processing.
    tree->setCurrentItem(tree->topLevelItem(2));
    EXPECT_EQ(form->ListView1.ItemIndex(), 2);

    auto *edit = As<QLineEdit>(backend, form->Edit1);
    edit->setFocus();
    edit->selectAll();
    // Typing replaces the selected text, and the model's Text holds it at once, converted back to
    // the model's bytes.
    edit->insert(U("收信"));
    EXPECT_EQ(form->Edit1.Text(), "\xA6\xAC\xAB\x48");
    // The model's copy of what was typed does not move the cursor the user types at.
    backend.ProcessMessages();
    // Two characters were typed, so the cursor stays after them, at 2.
    EXPECT_EQ(edit->cursorPosition(), 2);
}

TEST_F(Form1Window, ClosingWithoutACommandClosesTheForm)
{
    // With no command running, the close goes through at once: the form reports itself closed and
    // the window is hidden.
    window()->close();
    EXPECT_TRUE(form->Closed());
    EXPECT_FALSE(window()->isVisible());
}

TEST_F(QtTest, MessageBoxIsCapturedAndWouldShowTitleErrorIconAndOk)
{
    TForm form;
    TButton button(form, "Button");
    // A command that throws leads to a message box, which the test backend records in boxes rather
    // than showing it.
    button.OnClick = [](TObject *) { throw Exception("Not Connected"); };
    backend.Show(form);
    qobject_cast<QPushButton *>(backend.Widget(button))->click();
    ASSERT_EQ(boxes.size(), 1u);
    // The box is titled with the application's title, and the message gains a final period.
    EXPECT_EQ(boxes[0].Caption, Application().Title);
    EXPECT_EQ(boxes[0].Text, "Not Connected.");

    // CreateMessageBox builds the box without showing it, so that its parts can be checked.
    std::unique_ptr<QMessageBox> box
        = backend.CreateMessageBox({ "Mailreader", "<b>\xB3\x73\xBD\x75\xA5\xA2\xB1\xD1</b>.", TMsgBoxIcon::Error });
    EXPECT_EQ(box->windowTitle(), U("Mailreader"));
    EXPECT_EQ(box->text(), U("<b>連線失敗</b>."));
    // Plain-text format keeps the tags as visible characters rather than treating them as markup.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
}

// A box that lets the user call off what it warns of: OK and Cancel, and the one clicked is the answer;
// Escape is Cancel.
TEST_F(QtTest, MessageBoxWithCancelGivesTheUsersAnswer)
{
    const TMessageBox warning { "Mailreader", "\xC4\xB5\xA7\x69", TMsgBoxIcon::Warning, TMsgBoxButtons::OKCancel };
    EXPECT_EQ(backend.CreateMessageBox(warning)->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
    const struct {
        const char *name;
        std::function<void(QMessageBox &)> answer;
        bool ok;
    } answers[] = {
        { "Ok", [](QMessageBox &box) { box.button(QMessageBox::Ok)->click(); }, true },
        { "Cancel", [](QMessageBox &box) { box.button(QMessageBox::Cancel)->click(); }, false },
        { "Escape", [](QMessageBox &box) { box.reject(); }, false },
    };
    for (const auto &answer : answers) {
        SCOPED_TRACE(answer.name);
        // The timer fires once ShowMessageBox is running the modal box's event loop, so
        // activeModalWidget is that box; a failed ASSERT here only leaves the lambda.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), U("警告"));
            answer.answer(*box);
        });
        // Only Ok gives true; both Cancel and a reject give false.
        EXPECT_EQ(backend.ShowMessageBox(warning), answer.ok);
    }
}

TEST_F(QtTest, PasswordDialogHidesTheInput)
{
    std::unique_ptr<QInputDialog> dialog
        = backend.CreatePasswordDialog("Mailreader", "\xBD\xD0\xBF\xE9\xA4\x4A\xB1\x4B\xBD\x58");
    EXPECT_EQ(dialog->textEchoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog->labelText(), U("請輸入密碼"));
    EXPECT_EQ(dialog->windowTitle(), U("Mailreader"));
}

// What the user types is sent as typed (UTF-8, as the environment or a password file would hold
// it), not converted to the code page, which lacks "ä", "ö" and "€".
TEST_F(QtTest, PasswordDialogGivesTheBytesTyped)
{
    // Sets the text and accepts, as a user would by typing and pressing OK.
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->setTextValue(U("p\xC3\xA4ssw\xC3\xB6rd-\xE2\x82\xAC"));
        dialog->accept();
    });
    // The returned bytes must match the UTF-8 of the text that was set, byte for byte.
    EXPECT_EQ(backend.InputPassword("Mailreader", "\xBD\xD0"), "p\xC3\xA4ssw\xC3\xB6rd-\xE2\x82\xAC");
}

// Where the keyring can keep the password, the dialog offers to, in the window's Big5 caption, with
// the box above the buttons; ticking it is told back with the password.
TEST_F(QtTest, PasswordDialogOffersToRememberWhereAsked)
{
    // Without a TRememberBox no checkbox is added at all.
    EXPECT_EQ(backend.CreatePasswordDialog("Mailreader", "\xBD\xD0")->findChild<QCheckBox *>(), nullptr);
    const TRememberBox offered { "\xB0\x4F\xA6\xED\xB1\x4B\xBD\x58", false };
    std::unique_ptr<QInputDialog> shown = backend.CreatePasswordDialog("Mailreader", "\xBD\xD0", &offered);
    auto *box = shown->findChild<QCheckBox *>(QStringLiteral("remember"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), U("記住密碼"));
    // The shown box starts from the Checked value passed in, here false.
    EXPECT_FALSE(box->isChecked());

    for (const bool tick : { true, false }) {
        QTimer::singleShot(0, [tick] {
            auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto *check = dialog->findChild<QCheckBox *>(QStringLiteral("remember"));
            ASSERT_NE(check, nullptr);
            // The box must really be visible, not merely created.
            EXPECT_TRUE(check->isVisible());
            check->setChecked(tick);
            dialog->setTextValue(QStringLiteral("pw"));
            dialog->accept();
        });
        // remember starts out opposite to tick, so a matching Checked afterwards shows that the
        // dialog wrote the box's state back rather than leaving it untouched.
        TRememberBox remember { "\xB0\x4F\xA6\xED\xB1\x4B\xBD\x58", !tick };
        EXPECT_EQ(backend.InputPassword("Mailreader", "\xBD\xD0", &remember), "pw");
        EXPECT_EQ(remember.Checked, tick);
    }
}

TEST_F(QtTest, DoubleClickAnywhereOnAListIsTheControlsDoubleClickAndKnowsItsRow)
{
    TForm form;
    form.SetInitialBounds({ 0, 0, 400, 300 }, 400, 300);
    TListView list(form, "List");
    list.SetViewStyle(TViewStyle::vsList);
    list.SetBounds(10, 10, 200, 100);
    list.Items.Add().SetCaption("first");
    list.Items.Add().SetCaption("second");
    std::vector<const TListItem *> clicked;
    // The handler also checks that the sender is the list control itself, not a row.
    list.OnDblClick = [&](TObject *sender) {
        EXPECT_EQ(sender, &list);
        clicked.push_back(list.DblClickedItem());
    };
    backend.Show(form);
    backend.ProcessMessages();
    auto *view = qobject_cast<QListWidget *>(backend.Widget(list));
    ASSERT_NE(view, nullptr);
    // Two double-clicks: one at the centre of the second row, and one at (190, 90), inside the 200
    // by 100 list but where no row lies.
    for (QPointF where : { QPointF(view->visualItemRect(view->item(1)).center()), QPointF(190, 90) }) {
        QMouseEvent event(QEvent::MouseButtonDblClick, where, view->viewport()->mapToGlobal(where), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        // Sent to the viewport, in the viewport's coordinates, since that is the widget that gets
        // the list's mouse input.
        QCoreApplication::sendEvent(view->viewport(), &event);
    }
    // The first click names row 1; the empty spot still raises the control's double-click, but
    // with no row.
    EXPECT_EQ(clicked, (std::vector<const TListItem *> { &list.Items[1], nullptr }));
}

} // namespace
