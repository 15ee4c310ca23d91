// The window honest about its account and its failures: the first start asks for the account in a
// dialog before the main window; a refused password is asked for again with the server's reason; a
// refused RETR shows the server's reason in a box and no made-up date.
#include "QtTestSupport.h"
#include "app/AppTestSupport.h"
#include "app/Program.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>

namespace
{

// The program in its window mode, without a config file, the password in the environment.
class QtFirstStart : public testing::Test
{
protected:
    // Passed to the program as XDG_CONFIG_HOME in Run, so ConfigFile() below resolves inside it
    // and the program finds no config of its own.
    TempDir home;
    // Given to RunProgram as its output and error streams; each test expects both to stay empty.
    std::ostringstream out;
    std::ostringstream err;
    // Whether the main window had shown by the time the account dialog did, and whether it showed.
    bool formBeforeDialog = false;
    // Set by the closer timer in Run once it finds the main window visible, and read by the modal
    // answer to order the two windows.
    bool formShown = false;

    // The path the tests read and stat after the dialog, under the folder given as
    // XDG_CONFIG_HOME.
    std::string ConfigFile() const { return home.Path() + "/mailreader/mailreader.conf"; }

    // Runs the whole program with the given answer for the one modal expected, closes the main
    // window as soon as it shows, and returns the program's exit status; RunProgram returns only
    // after that window closes or the dialog is cancelled.
    int Run(std::function<void(QDialog &)> answer)
    {
        SharedQtBackend();
        ModalAnswers answers({ [&](QWidget *modal) {
            // Copies formShown at the moment the dialog appears: true here would mean the closer
            // had already seen the main window.
            formBeforeDialog = formShown;
            auto *dialog = qobject_cast<QDialog *>(modal);
            // An ASSERT in this void lambda returns from the lambda only, leaving the modal
            // unanswered; the Answered() check in Run still runs.
            ASSERT_NE(dialog, nullptr);
            // The host line edit tells the account dialog apart from any other modal.
            ASSERT_NE(dialog->findChild<QLineEdit *>(QStringLiteral("host")), nullptr) << "no account dialog";
            answer(*dialog);
        } });
        // The main window, once it shows, is closed as a user would close it.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                // Matched by title and visibility, so a hidden Form1 is left alone and the timer
                // keeps polling.
                if (window->windowTitle() == U("Form1") && window->isVisible()) {
                    formShown = true;
                    window->close();
                }
            }
        });
        closer.start(20);
        // argc and argv live in Run's frame, which outlasts RunProgram; the backend factory takes
        // them by reference.
        int argc = 1;
        char name[] = "mailreader";
        char *argv[] = { name, nullptr };
        const int status = RunProgram({},
            FakeEnvironment({ { "XDG_CONFIG_HOME", home.Path() }, { "MAILREADER_PASSWORD", "pw-secret" } }), out, err,
            [&]() -> std::unique_ptr<TUiBackend> { return std::make_unique<TQtBackend>(argc, argv); });
        // Exactly one answer: the dialog showed, and it was not shown a second time after being
        // answered.
        EXPECT_EQ(answers.Answered(), 1u) << "the account dialog did not show";
        return status;
    }
};

// Takes the first button box found in the dialog and clicks its standard button; the dialog must
// have one with that button.
void Click(QDialog &dialog, QDialogButtonBox::StandardButton which)
{
    dialog.findChild<QDialogButtonBox *>()->button(which)->click();
}

TEST_F(QtFirstStart, TheAccountDialogComesFirstAndItsAnswerIsWrittenPrivatelyWithoutThePassword)
{
    QString reasonForEmptyHost;
    bool stayedOpen = false;
    const int status = Run([&](QDialog &dialog) {
        // OK without a host: the dialog says why and stays.
        Click(dialog, QDialogButtonBox::Ok);
        auto *reason = dialog.findChild<QLabel *>(QStringLiteral("reason"));
        // An empty string when the label is hidden, so a hidden label and a wrong text both fail
        // the check below.
        reasonForEmptyHost = reason->isVisible() ? reason->text() : QString();
        stayedOpen = dialog.isVisible();
        dialog.findChild<QLineEdit *>(QStringLiteral("host"))->setText(U("pop.example"));
        dialog.findChild<QLineEdit *>(QStringLiteral("user"))->setText(U("me"));
        // Index 1 is the choice written out as "security = stls" in the expected config.
        dialog.findChild<QComboBox *>(QStringLiteral("security"))->setCurrentIndex(1);
        Click(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_FALSE(formBeforeDialog);
    EXPECT_TRUE(formShown);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(reasonForEmptyHost, U("Enter the name or address of the mail server."));
    std::ifstream file(ConfigFile());
    const std::string config(std::istreambuf_iterator<char>(file), {});
    // The exact file: four lines, including a reading line the dialog never set, and no password
    // line.
    EXPECT_EQ(config, "host = pop.example\nuser = me\nsecurity = stls\nreading = design\n");
    EXPECT_EQ(config.find("pw-secret"), std::string::npos);
    struct stat status_ {
    };
    ASSERT_EQ(::stat(ConfigFile().c_str(), &status_), 0);
    // The mask drops the file-type bits, so 0600 means read and write for the owner and nothing
    // for anyone else.
    EXPECT_EQ(status_.st_mode & 0777, 0600u);
    EXPECT_EQ(out.str() + err.str(), "");
}

TEST_F(QtFirstStart, CancelEndsTheProgramBeforeAnyWindow)
{
    const int status = Run([](QDialog &dialog) { Click(dialog, QDialogButtonBox::Cancel); });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(formShown);
    // With Cancel nothing is written, not even the folder's file.
    EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
    EXPECT_EQ(out.str() + err.str(), "");
}

class QtHonestFailures : public QtServerFormTest
{
protected:
    template <class W> W *As(const TControl &control) { return qobject_cast<W *>(backend.Widget(control)); }
};

TEST_F(QtHonestFailures, ARefusedPasswordIsTypedAgainInThePasswordDialog)
{
    // With retyping on, a refused password brings up the password dialog instead of an error box.
    form->RetypeRefusedPassword = true;
    // First connection: PASS is refused and the client quits; the second connection logs in with
    // the password typed into the dialog.
    server.SendLine("+OK ready")
        .AnswerIfAsked("CAPA", "-ERR")
        .Expect("USER bob")
        .SendLine("+OK")
        .Expect("PASS secret")
        .SendLine("-ERR [AUTH] Authentication failed.")
        .Expect("QUIT")
        .NextConnection()
        .LoginSteps("bob", "right");
    server.Start();
    QString prompt;
    bool hidden = false;
    ModalAnswers answers({ [&](QWidget *modal) {
        auto *input = qobject_cast<QInputDialog *>(modal);
        ASSERT_NE(input, nullptr) << "no password dialog";
        prompt = input->labelText();
        hidden = input->textEchoMode() == QLineEdit::Password;
        input->setTextValue(U("right"));
        // Queued, so accept runs from the event loop the dialog's exec spins rather than inside
        // this callback.
        QMetaObject::invokeMethod(input, "accept", Qt::QueuedConnection);
    } });
    button(form->Button1)->click();
    backend.ProcessMessages();
    EXPECT_EQ(answers.Answered(), 1u);
    EXPECT_TRUE(hidden);
    // The prompt names the user and host first and ends with a line giving the server's refusal
    // with its own text.
    EXPECT_TRUE(prompt.startsWith(U("請輸入密碼 (bob@127.0.0.1)"))) << prompt.toStdString();
    EXPECT_TRUE(prompt.endsWith(
        U("\nThe server did not accept the user name and password (or token). [AUTH] Authentication failed.")))
        << prompt.toStdString();
    // The streamed boxes[0].Text is evaluated only when the expectation fails, which is exactly
    // when boxes is not empty.
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    EXPECT_EQ(As<QLabel>(form->Label1)->text(), U("連線成功"));
    EXPECT_TRUE(button(form->Button1)->isHidden());
}

TEST_F(QtHonestFailures, ARefusedRetrShowsTheServersReasonAndNoMadeUpDate)
{
    // One message listed normally, then RETR 1 refused with a temporary-problem reason.
    server.LoginSteps("bob", "secret")
        .Stat("+OK 1 300")
        .PerMessageListing()
        .Expect("TOP 1 0")
        .Send("+OK\r\nSubject: first\r\nFrom: a@b.c\r\n\r\n.\r\n")
        .Expect("LIST 1")
        .SendLine("+OK 1 300")
        .Expect("RETR 1")
        .SendLine("-ERR [SYS/TEMP] Disconnected for inactivity.");
    server.Start();
    button(form->Button1)->click();
    button(form->Button2)->click();
    backend.ProcessMessages();
    ASSERT_EQ(As<QTreeWidget>(form->ListView1)->topLevelItemCount(), 1);
    // Selects the single row so that the View button has a message to retrieve.
    form->ListView1.SetItemIndex(0);
    button(form->Button4)->click();
    backend.ProcessMessages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text,
        "The server reports a temporary problem; try again later. [SYS/TEMP] Disconnected for inactivity.");
    EXPECT_EQ(boxes[0].Icon, TMsgBoxIcon::Error);
    // None of the three edits gets a value from a message that never arrived.
    for (const TEdit *edit : { &form->Edit1, &form->Edit2, &form->Edit3 })
        EXPECT_EQ(As<QLineEdit>(*edit)->text(), QString()) << edit->Name();
}

} // namespace
