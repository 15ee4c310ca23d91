// The window's first start: without a host it asks for the account in the account dialog, writes the
// config file (private, never the password) and goes on with those settings; Cancel ends the program.
// The console modes still end with exit 2.
#include "app/FirstStart.h"

#include "AppTestSupport.h"
#include "app/Program.h"
#include "support/NamedCases.h"
#include "ui/AccountDialog.h"
#include "ui/ConsoleBackend.h"
#include "ui/Form.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <sys/stat.h>

namespace
{

namespace fs = std::filesystem;

// The password reaches the program only through MAILREADER_PASSWORD in Run. Each test compares the
// config file's whole text, so a written password would fail those checks.
const char kPassword[] = "pw-n0t-in-the-file";

// A window whose user answers the account dialog with answer (after dialog saw the fields it shows);
// its form is closed as soon as it runs.
class FirstStartWindow : public TConsoleBackend
{
public:
    FirstStartWindow(std::ostream &out, std::ostream &err, std::function<bool(TAccountDialog &)> answer,
        std::vector<std::string> &shown, int &runs)
        : TConsoleBackend(out, err)
        , runs_(runs)
    {
        // The fields are recorded before answer changes them, so shown holds what the dialog was
        // prepared with. The format is Host|Port|User|Security|Reading, and one entry is added
        // each time the dialog is shown.
        AccountDialogUser = [answer = std::move(answer), &shown](TAccountDialog &dialog) {
            shown.push_back(dialog.Host + "|" + dialog.Port + "|" + dialog.User + "|" + std::to_string(dialog.Security)
                + "|" + std::to_string(dialog.Reading));
            return answer(dialog);
        };
    }
    // The form is closed as soon as it runs, so the program's window ends at once. runs_ tells the
    // test whether the window was reached at all.
    int Run(TForm &form) override
    {
        ++runs_;
        form.Close();
        return 0;
    }

private:
    // This refers to the fixture's counter, so the fixture must outlive the backend.
    int &runs_;
};

class FirstStartTest : public testing::Test
{
protected:
    TempDir dir;
    std::ostringstream out;
    std::ostringstream err;
    std::vector<std::string> shown;
    int windowRuns = 0;

    // Run sets XDG_CONFIG_HOME to the temporary directory, so the program's config file lands
    // under it.
    std::string ConfigFile() const { return dir.Path() + "/mailreader/mailreader.conf"; }

    int Run(std::vector<std::string> arguments, std::function<bool(TAccountDialog &)> answer)
    {
        // The factory captures by reference and builds a FirstStartWindow only when the program
        // asks for a window backend.
        return RunProgram(arguments,
            FakeEnvironment({ { "XDG_CONFIG_HOME", dir.Path() }, { "MAILREADER_PASSWORD", kPassword } }), out, err,
            [&]() -> std::unique_ptr<TUiBackend> {
                return std::make_unique<FirstStartWindow>(out, err, answer, shown, windowRuns);
            });
    }
    std::string Read(const std::string &path) const
    {
        std::ifstream file(path, std::ios::binary);
        // A missing file opens as a failed stream and gives an empty string.
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    static unsigned Mode(const std::string &path)
    {
        // The status is zero-initialised and the result of stat is not checked, so a missing path
        // reads as mode 0.
        struct stat status {
        };
        ::stat(path.c_str(), &status);
        return status.st_mode & 0777;
    }
};

TEST_F(FirstStartTest, WithoutAConfigTheDialogAsksAndItsAnswerIsWrittenPrivatelyWithoutThePassword)
{
    const int status = Run({}, [](TAccountDialog &dialog) {
        dialog.Host = "pop.example";
        dialog.User = "me";
        dialog.Security = 2;
        return true;
    });
    EXPECT_EQ(status, 0) << err.str();
    // A fresh dialog shows empty host, port and user, with Security and Reading both 0.
    EXPECT_EQ(shown, std::vector<std::string> { "|||0|0" });
    EXPECT_EQ(windowRuns, 1);
    // With the port left empty, no port line is written. Security 2 is written as tls, and the
    // reading the dialog started with is written as design.
    EXPECT_EQ(Read(ConfigFile()), "host = pop.example\nuser = me\nsecurity = tls\nreading = design\n");
    EXPECT_EQ(Mode(ConfigFile()), 0600u);
    EXPECT_EQ(Mode(dir.Path() + "/mailreader"), 0700u);
    EXPECT_EQ(out.str() + err.str(), "");
    // No file beside it is left either.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path() + "/mailreader"), fs::directory_iterator()), 1);
}

TEST_F(FirstStartTest, CancelEndsTheProgramWithoutWindowOrFile)
{
    // Cancel still ends with status 0, after exactly one showing of the dialog.
    EXPECT_EQ(Run({}, [](TAccountDialog &) { return false; }), 0);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(windowRuns, 0);
    EXPECT_FALSE(fs::exists(ConfigFile()));
    EXPECT_EQ(out.str() + err.str(), "");
}

TEST_F(FirstStartTest, TheDialogStartsFromTheSettingsGivenAndKeepsTheFilesOtherLines)
{
    dir.Write("mailreader/mailreader.conf", "# my mailbox\nuser = me\ntimeout = 30\nport = 1995\nsecurity = STLS\n");
    // The file's STLS shows as Security 1, and --reading full shows as Reading 1. The host is
    // entered with blanks around it.
    const int status = Run({ "--reading", "full" }, [](TAccountDialog &dialog) {
        dialog.Host = "  pop.example ";
        return true;
    });
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_EQ(shown, std::vector<std::string> { "|1995|me|1|1" });
    // Lines the program does not know are kept in their places. The known keys are rewritten after
    // them in the order host, port, user, security, reading. The host is trimmed and STLS is
    // written as stls.
    EXPECT_EQ(Read(ConfigFile()),
        "# my mailbox\ntimeout = 30\nhost = pop.example\nport = 1995\nuser = me\nsecurity = stls\nreading = full\n");
    EXPECT_EQ(Mode(ConfigFile()), 0600u);
}

// The modern window's menu: the reading chosen is written for the next start with the file's other
// lines as they were, and the account edited there holds for the next Connect.
TEST_F(FirstStartTest, TheReadingChosenInTheMenuIsWrittenAndTheFilesOtherLinesKept)
{
    dir.Write("mailreader/mailreader.conf", "# mine\nhost = pop.example\ntimeout = 30\nuser = me\nreading = design\n");
    ASSERT_TRUE(WriteReading(ConfigFile(), "full"));
    // WriteReading rewrites the file the same way as the first start: the other lines are kept and
    // the known keys come last.
    EXPECT_EQ(Read(ConfigFile()), "# mine\ntimeout = 30\nhost = pop.example\nuser = me\nreading = full\n");
    EXPECT_EQ(Mode(ConfigFile()), 0600u);
    // A file that does not parse is left alone.
    dir.Write("mailreader/mailreader.conf", "what is this\n");
    // It returns false and leaves an unparseable file unchanged.
    EXPECT_FALSE(WriteReading(ConfigFile(), "design"));
    EXPECT_EQ(Read(ConfigFile()), "what is this\n");
}

TEST_F(FirstStartTest, AnAccountEditedInTheWindowHoldsForTheNextConnect)
{
    TMailSettings settings;
    settings.MailHost = "old.example";
    settings.MailPort = 110;
    TSettingTexts account;
    account.Host = "pop.example";
    account.User = "me";
    account.Security = "tls";
    // With no port text, the TLS security moves the port from 110 to 995. An explicit port given
    // later wins.
    ApplyAccount(settings, account);
    EXPECT_EQ(settings.MailHost, "pop.example");
    EXPECT_EQ(settings.MailUser, "me");
    EXPECT_EQ(settings.MailSecurity, psTLS);
    EXPECT_EQ(settings.MailPort, 995);
    account.Port = "1995";
    ApplyAccount(settings, account);
    EXPECT_EQ(settings.MailPort, 1995);
}

TEST_F(FirstStartTest, ValuesTheCheckRefusesAreAskedForAgain)
{
    int asked = 0;
    const int status = Run({}, [&](TAccountDialog &dialog) {
        ++asked;
        dialog.Host = "pop.example";
        dialog.User = "me";
        // Port 70000 is refused on the first answer, so the dialog is shown again. The empty port
        // on the second answer is accepted.
        dialog.Port = asked == 1 ? "70000" : "";
        return true;
    });
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_EQ(asked, 2);
    // The account security was never set, so it is written as none.
    EXPECT_EQ(Read(ConfigFile()), "host = pop.example\nuser = me\nsecurity = none\nreading = design\n");
}

// What the check refuses: anything a config line or a POP3 command line could not carry.
struct CheckCase {
    const char *name;
    const char *host;
    const char *port;
    const char *user;
    bool accepted;
};

// Each entry sets host, port and user, and whether Check should accept them. The name field labels
// the case.
const CheckCase kChecks[] = {
    { "complete", "pop.example", "", "me", true },
    { "port_given", "pop.example", "995", "me", true },
    { "no_host", "  ", "", "me", false },
    { "blank_in_host", "pop example", "", "me", false },
    { "line_end_in_host", "pop.example\nuser = x", "", "me", false },
    { "port_zero", "pop.example", "0", "me", false },
    { "port_text", "pop.example", "pop3", "me", false },
    { "no_user", "pop.example", "", "", false },
    { "line_end_in_user", "pop.example", "", "me\r\nDELE 1", false },
    { "delete_in_user", "pop.example", "", "m\x7F", false },
};

class AccountCheck : public testing::TestWithParam<CheckCase>
{
};

TEST_P(AccountCheck, RefusesWhatNoSettingCanCarry)
{
    TAccountDialog dialog;
    // The dialog is prepared from empty settings, and then its fields are overwritten by the case.
    PrepareAccountDialog(dialog, {});
    dialog.Host = GetParam().host;
    dialog.Port = GetParam().port;
    dialog.User = GetParam().user;
    // Check returns an empty string when it accepts the values. Otherwise its text is printed when
    // the expectation fails.
    EXPECT_EQ(dialog.Check().empty(), GetParam().accepted) << dialog.Check();
}

// CaseName() is passed as the generator of each instance's name.
INSTANTIATE_TEST_SUITE_P(Cases, AccountCheck, testing::ValuesIn(kChecks), CaseName());

TEST_F(FirstStartTest, TheConsoleModesStillEndWithExit2)
{
    // The factory throws, so a console mode that tried to open a window would fail the test. No
    // password is set in the environment here.
    const int status = RunProgram({ "--check" }, FakeEnvironment({ { "XDG_CONFIG_HOME", dir.Path() } }), out, err,
        []() -> std::unique_ptr<TUiBackend> { throw std::logic_error("the console mode opened a window"); });
    EXPECT_EQ(status, 2);
    // rfind with position 0 checks that the error output starts with this message.
    EXPECT_EQ(err.str().rfind("mailreader: no host: give --host", 0), 0u) << err.str();
    EXPECT_FALSE(fs::exists(ConfigFile()));
}

} // namespace
