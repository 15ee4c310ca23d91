// The save dialog in the window: a real Qt file dialog with the window's filter, the attachment's
// name proposed, the downloads folder (else home) to start in, and a question before a file is
// replaced; the test answers the dialogs as a user would.
#include "QtTestSupport.h"
#include "app/Unit1.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace
{

namespace fs = std::filesystem;

std::string ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void WriteFile(const fs::path &path, const std::string &content) { std::ofstream(path, std::ios::binary) << content; }

class QtSaveDialogTest : public QtTest
{
protected:
    fs::path home = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") / "qt-save-home";
    std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    std::unique_ptr<TForm1> form = std::make_unique<TForm1>();
    fs::path stored = home / "Mail-stored";

    void SetUp() override
    {
        fs::remove_all(home);
        fs::create_directories(home);
        // The start folder comes from the user's home and folder settings, which the test fixes.
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        WriteFile(stored, std::string("\x00\xFFstored bytes\r\n", 16));
        TListItem &row = form->ListView2.Items.Add();
        row.SetData(stored.string());
        row.SetCaption("\xB3\xF8\xA7\x69.txt"); // 報告.txt
        backend.Show(*form);
        backend.ProcessMessages();
    }
    void TearDown() override
    {
        form.reset();
        setenv("HOME", savedHome.c_str(), 1);
        fs::remove_all(home);
    }
    // Chooses path in the file dialog.
    static std::function<void(QWidget *)> Choose(const fs::path &path)
    {
        return [path](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            ASSERT_NE(dialog, nullptr) << "no file dialog";
            // Typed into the name box, as a user does: selectFile would race with the dialog's own
            // asynchronous listing of its folder, which may put the proposed name back.
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(path.string()));
            // Queued: a question it asks runs a loop of its own, and this timer does not fire again
            // until its handler has returned.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        };
    }
    static std::function<void(QWidget *)> Answer(QMessageBox::StandardButton button)
    {
        return [button](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            ASSERT_NE(box, nullptr) << "no question";
            box->button(button)->click();
        };
    }
    void DoubleClickRow()
    {
        Application().HandleEvent([&] { form->ListView2.DblClick(0); });
    }
};

TEST_F(QtSaveDialogTest, ProposesTheNameWithTheFilterInDownloadsElseHome)
{
    form->SaveDialog1.FileName = "\xE5\xA0\xB1\xE5\x91\x8A.txt";
    for (const bool downloads : { false, true }) {
        SCOPED_TRACE(downloads ? "with Downloads" : "without");
        if (downloads)
            fs::create_directory(home / "Downloads");
        std::unique_ptr<QFileDialog> dialog = backend.CreateSaveDialog(form->SaveDialog1);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->nameFilters(), QStringList { U("全部檔案 (*)") });
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dialog->directory().absolutePath(),
            QString::fromStdString((downloads ? home / "Downloads" : home).string()));
        ASSERT_EQ(dialog->selectedFiles().size(), 1);
        EXPECT_TRUE(dialog->selectedFiles()[0].endsWith(U("/報告.txt"))) << dialog->selectedFiles()[0].toStdString();
    }
}

TEST_F(QtSaveDialogTest, TheChosenFileGetsTheStoredBytes)
{
    const fs::path target = home / "copy.txt";
    ModalAnswers answers({ Choose(target) });
    DoubleClickRow();
    EXPECT_EQ(answers.Answered(), 1u);
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_EQ(ReadFile(target), ReadFile(stored));
}

TEST_F(QtSaveDialogTest, ReplacingAskedFirst)
{
    for (const auto button : { QMessageBox::No, QMessageBox::Yes }) {
        SCOPED_TRACE(button == QMessageBox::Yes ? "yes" : "no");
        const fs::path target = home / (button == QMessageBox::Yes ? "yes.txt" : "no.txt");
        WriteFile(target, "old");
        // A refusal goes back to the dialog, which the user then cancels.
        ModalAnswers answers({ Choose(target), Answer(button), [](QWidget *modal) {
                                  if (auto *dialog = qobject_cast<QFileDialog *>(modal))
                                      dialog->reject();
                              } });
        DoubleClickRow();
        EXPECT_GE(answers.Answered(), 2u);
        EXPECT_EQ(ReadFile(target), button == QMessageBox::Yes ? ReadFile(stored) : "old");
    }
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
}

} // namespace
