/*
 * Runs RunProgram with argument lists, a fake environment and RecordingWindow as its window
 * backend. Each test checks the exit status, both output streams, whether the window ran and which
 * password prompt it showed. Each Run points XDG_CONFIG_HOME at a fresh temporary folder, so a
 * configuration file written there is the one the program reads. RecordingWindow answers every
 * password prompt with kSecret and closes the form as soon as it is run, so window mode returns at
 * once. The last test passes kSecret through several argument forms and searches all output for
 * it.
 */
#include "app/Program.h"

#include "AppTestSupport.h"
#include "ui/Application.h"
#include "ui/ConsoleBackend.h"
#include "ui/Form.h"

#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace
{

// Distinct enough that finding it, or its tail "s3cret", anywhere in the output can only mean the
// password was printed.
const char kSecret[] = "hunter2-s3cret";

// A window backend that records what the program asked of it and closes the form at once.
class RecordingWindow : public TConsoleBackend
{
public:
    RecordingWindow(std::ostream &out, std::ostream &err, int &runs, std::string &prompt)
        : TConsoleBackend(out, err)
        , runs_(runs)
        , prompt_(prompt)
    {
        // Keeps the prompt text for the test to compare and answers with kSecret; a run that exits
        // before any window leaves prompt empty.
        PasswordReader = [this](const std::string &shown) {
            prompt_ = shown;
            return std::optional<std::string>(kSecret);
        };
    }
    // Counts the run and closes the form at once, so window mode ends with status 0 without
    // waiting for a user.
    int Run(TForm &form) override
    {
        ++runs_;
        form.Close();
        return 0;
    }

private:
    int &runs_;
    std::string &prompt_;
};

class ProgramTest : public testing::Test
{
protected:
    TempDir dir;
    std::ostringstream out;
    std::ostringstream err;
    std::map<std::string, std::string> variables;
    int windowRuns = 0;
    std::string prompt;

    int Run(std::vector<std::string> arguments)
    {
        variables["XDG_CONFIG_HOME"] = dir.Path();
        // The factory builds a new window on each call, and every window shares windowRuns and
        // prompt, so counts add up over repeated Run calls in one test.
        return RunProgram(arguments, FakeEnvironment(variables), out, err, [this]() -> std::unique_ptr<TUiBackend> {
            return std::make_unique<RecordingWindow>(out, err, windowRuns, prompt);
        });
    }
    std::string Output() const { return out.str() + err.str(); }
};

TEST_F(ProgramTest, HelpPrintsTheUsageAndSucceeds)
{
    EXPECT_EQ(Run({ "--help" }), 0);
    EXPECT_EQ(out.str(), UsageText());
    EXPECT_EQ(err.str(), "");
}

TEST_F(ProgramTest, VersionPrintsTheVersionWithoutSettingsOrWindow)
{
    EXPECT_EQ(Run({ "--version" }), 0);
    EXPECT_TRUE(std::regex_match(out.str(), std::regex("mailreader [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << out.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(windowRuns, 0);
}

TEST_F(ProgramTest, BadUsageExitsWith2AndTheReasonAndUsage)
{
    // Port 70000 is past the 65535 the message names as the limit; nothing goes to out and the
    // window never runs.
    EXPECT_EQ(Run({ "--check", "--port", "70000", "--host", "h", "--user", "u" }), 2);
    EXPECT_EQ(err.str(),
        "mailreader: the port must be a number from 1 to 65535\n" + UsageSynopsis()
            + "Try 'mailreader --help' for more.\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(windowRuns, 0);
}

TEST_F(ProgramTest, MissingUserInTheWindowModeExitsWith2BeforeAnyWindow)
{
    EXPECT_EQ(Run({ "--host", "h" }), 2);
    EXPECT_EQ(windowRuns, 0);
    EXPECT_EQ(prompt, "");
}

TEST_F(ProgramTest, WindowModeAsksTheWindowForThePasswordAndRunsTheForm)
{
    EXPECT_EQ(Run({ "--host", "pop.example", "--user", "me" }), 0);
    EXPECT_EQ(windowRuns, 1);
    EXPECT_EQ(prompt, "請輸入密碼 (me@pop.example): ");
    EXPECT_EQ(Output().find(kSecret), std::string::npos);
}

// Started from a desktop, the window's user would never see an exit status: the window opens, and
// its Connect refuses the password in a box.
TEST_F(ProgramTest, TheWindowLeavesAPasswordWithALineBreakToConnect)
{
    variables["MAILREADER_PASSWORD"] = "secret\r\nDELE 1";
    EXPECT_EQ(Run({ "--host", "pop.example", "--user", "me" }), 0);
    EXPECT_EQ(windowRuns, 1);
    EXPECT_EQ(Output(), "");
}

TEST_F(ProgramTest, ThePasswordNeverAppearsInAnyOutput)
{
    std::string passwordFile = dir.Write("pw", std::string(kSecret) + "\n");
    dir.Write("mailreader/mailreader.conf", "host = 127.0.0.1\nport = 1\nuser = me\n");
    const std::vector<std::vector<std::string>> runs = {
        { "--password=" + std::string(kSecret) },
        { "--password", kSecret, "--check" },
        { kSecret },
        { "--check", "--password-file", passwordFile, "--port", "0" },
        { "--check", "--password-file", passwordFile },
        { "--check=" + std::string(kSecret) },
    };
    for (const auto &arguments : runs) {
        // Both streams accumulate across calls, so each run starts them empty and is judged only
        // on its own output.
        out.str("");
        err.str("");
        int status = Run(arguments);
        EXPECT_NE(status, 0);
        EXPECT_EQ(Output().find(kSecret), std::string::npos) << Output();
        EXPECT_EQ(Output().find("s3cret"), std::string::npos) << Output();
    }
}

} // namespace
