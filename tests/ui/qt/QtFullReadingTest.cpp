// The real window in the full reading: a UTF-8 subject with an emoji, a simplified-Chinese body and
// every attachment reach the widgets as the text they are, and the Big5 captions stay as they were.
#include "QtTestSupport.h"
#include "app/Unit1.h"
#include "os/CodePage.h"
#include "support/ScriptedServer.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>

namespace
{

class QtFullReadingTest : public QtTest
{
protected:
    // The program sets the code page before it makes the form, whose captions follow it.
    os::TCodePageScope codePage { 65001 };
    TScriptedServer server;
    std::unique_ptr<TForm1> form = std::make_unique<TForm1>();

    void SetUp() override
    {
        form->Settings.MailHost = "127.0.0.1";
        form->Settings.MailPort = server.Port();
        form->Settings.MailUser = "bob";
        form->Settings.MailPassword = "secret";
        form->Settings.Reading = TReading::Full;
        backend.Show(*form);
        backend.Window(*form)->showNormal();
        backend.ProcessMessages();
    }
    void TearDown() override
    {
        form.reset();
        server.Finish();
    }
    template <class W> W *As(const TControl &control) { return qobject_cast<W *>(backend.Widget(control)); }
};

TEST_F(QtFullReadingTest, ShowsAUtf8SubjectWithAnEmojiASimplifiedChineseBodyAndEveryAttachment)
{
    const std::string subject = "=?UTF-8?B?6YCx5aCxIPCfk4og56ysIDUwIOmAsQ==?="; // 週報 📊 第 50 週
    server.LoginSteps("bob", "secret")
        .Stat("+OK 1 900")
        .PerMessageListing()
        .Expect("TOP 1 0")
        .Send("+OK\r\nSubject: " + subject + "\r\nFrom: =?gb2312?B?wO7OxLHz?= <li@example.cn>\r\n\r\n.\r\n")
        .Expect("LIST 1")
        .SendLine("+OK 1 900")
        .Expect("RETR 1")
        .Send("+OK\r\nSubject: " + subject
            + "\r\nFrom: =?gb2312?B?wO7OxLHz?= <li@example.cn>\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
              "--b\r\nContent-Type: text/plain; charset=gb2312\r\n\r\n\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4\r\n--b\r\n"
              "Content-Disposition: attachment; filename*=utf-8''%E5%A0%B1%E5%91%8A.pdf\r\n\r\n%PDF\r\n--b\r\n"
              "Content-Type: message/rfc822\r\n\r\nSubject: x\r\n\r\ny\r\n--b--\r\n.\r\n");
    server.Start();
    As<QPushButton>(form->Button1)->click();
    As<QPushButton>(form->Button2)->click();
    form->ListView1.SetItemIndex(0);
    As<QPushButton>(form->Button4)->click();
    backend.ProcessMessages();
    ASSERT_TRUE(boxes.empty()) << boxes[0].Text;

    EXPECT_EQ(As<QTreeWidget>(form->ListView1)->topLevelItem(0)->text(0), U("週報 📊 第 50 週"));
    EXPECT_EQ(As<QTreeWidget>(form->ListView1)->topLevelItem(0)->text(1), U("\"李文斌\" <li@example.cn>"));
    EXPECT_EQ(As<QLineEdit>(form->Edit3)->text(), U("週報 📊 第 50 週"));
    EXPECT_EQ(As<QLineEdit>(form->Edit1)->text(), U("\"李文斌\" <li@example.cn>"));
    EXPECT_EQ(As<QTextEdit>(form->RichEdit1)->toPlainText(), U("简体中文"));
    auto *attachments = As<QListWidget>(form->ListView2);
    ASSERT_EQ(attachments->count(), 2);
    EXPECT_EQ(attachments->item(0)->text(), U("報告.pdf"));
    EXPECT_EQ(attachments->item(1)->text(), U("message.eml"));
    // The window's own Big5 texts, converted once as the form was made.
    EXPECT_EQ(As<QPushButton>(form->Button4)->text(), U("查閱內容"));
    EXPECT_EQ(As<QTreeWidget>(form->ListView1)->headerItem()->text(1), U("寄件者"));
}

// The save dialog's file type is one of the window's Big5 captions, converted with the others.
TEST_F(QtFullReadingTest, TheSaveDialogsFileTypeReadsAsTheOtherCaptions)
{
    std::unique_ptr<QFileDialog> dialog = backend.CreateSaveDialog(form->SaveDialog1);
    EXPECT_EQ(dialog->nameFilters(), QStringList { U("全部檔案 (*)") });
    EXPECT_EQ(As<QPushButton>(form->Button2)->text(), U("收信"));
}

} // namespace
