#include "app/Program.h"

#include "app/AttachmentFiles.h"
#include "app/CommandLine.h"
#include "app/ConsoleModes.h"
#include "app/FirstStart.h"
#include "app/Unit1.h"
#include "os/CodePage.h"
#include "os/FileCopy.h"
#include "os/SecretMemory.h"
#include "os/Terminal.h"
#include "ui/Application.h"
#include "ui/ConsoleBackend.h"

#include <iostream>
#include <ostream>

namespace
{

// A usage error may name an option or a file as the user or a config file from elsewhere gave it:
// its control bytes must not reach the terminal.
int UsageError(std::ostream &err, const EUsageError &error)
{
    err << "mailreader: " << TerminalSafe(error.Message()) << "\n"
        << UsageSynopsis() << "Try 'mailreader --help' for more.\n";
    return 2;
}

// Output that did not reach its file (a full disk, a closed pipe) is a failure, whatever the mode
// did: a script must not take a cut-off list for the whole one.
int CheckOutput(std::ostream &out, std::ostream &err, int status)
{
    out.flush();
    if (out)
        return status;
    err << "mailreader: cannot write to standard output\n";
    return 1;
}

// Makes a backend the running one for as long as it lives.
class TBackendScope
{
public:
    explicit TBackendScope(TUiBackend &backend) { Application().SetBackend(&backend); }
    ~TBackendScope() { Application().SetBackend(nullptr); }
    TBackendScope(const TBackendScope &) = delete;
    TBackendScope &operator=(const TBackendScope &) = delete;
};

} // namespace

int RunProgram(const std::vector<std::string> &arguments, const TEnvironment &environment, std::ostream &out,
    std::ostream &err, const TBackendFactory &makeWindowBackend)
{
    TCommandLine commandLine;
    try {
        commandLine = ParseCommandLine(arguments);
    } catch (const EUsageError &error) {
        return UsageError(err, error);
    }
    if (commandLine.Help) {
        out << UsageText();
        return CheckOutput(out, err, 0);
    }
    if (commandLine.Version) {
        out << VersionText();
        return CheckOutput(out, err, 0);
    }

    if (commandLine.SaveAttachments && !os::IsDirectory(*commandLine.SaveAttachments))
        return UsageError(err, EUsageError("--save-attachments: " + *commandLine.SaveAttachments + " is no folder"));

    const TConsoleMode *mode = FindConsoleMode(commandLine.Mode);
    TConsoleBackend *console = nullptr;
    std::unique_ptr<TUiBackend> backend;
    if (mode) {
        auto consoleBackend = std::make_unique<TConsoleBackend>(out, err);
        console = consoleBackend.get();
        console->RawOutput = commandLine.Raw;
        // Only the process's own error stream can be a terminal; a stream a caller hands in never is.
        console->ShowProgress = &err == &std::cerr && os::StderrIsTerminal();
        // Rows go out as they come only where someone watches them; a file or pipe takes blocks.
        console->FlushEachLine = &out != &std::cout || os::StdoutIsTerminal();
        backend = std::move(consoleBackend);
    } else {
        backend = makeWindowBackend();
    }
    TBackendScope scope(*backend);

    // The window started without a mailbox (from the desktop's menu, at first) asks for one; the
    // console modes say what is missing instead, with exit 2.
    if (!mode) {
        try {
            const TSettingTexts given = GivenSettings(commandLine, environment);
            const std::string configPath = ConfigPath(commandLine, environment);
            // Cancel ends the program, as closing the window would.
            if (AccountMissing(given) && !configPath.empty() && !AskAccount(commandLine, given, configPath))
                return 0;
        } catch (const EUsageError &error) {
            return UsageError(err, error);
        }
    }

    TMailSettings settings;
    std::vector<std::string> warnings;
    // The window's dialog offers to remember the password where the keyring keeps it; a console
    // mode only reads what the keyring keeps.
    TRememberBox remember = TForm1::RememberBox();
    try {
        settings = ResolveSettings(
            commandLine, environment,
            [&](const TMailSettings &soFar) {
                const bool offer = !mode && soFar.PasswordStore == TPasswordStore::Keyring;
                return backend->InputPassword(Application().Title, PasswordPrompt(soFar), offer ? &remember : nullptr);
            },
            warnings);
    } catch (const EUsageError &error) {
        return UsageError(err, error);
    }
    for (const std::string &warning : warnings)
        err << "mailreader: warning: " << TerminalSafe(warning) << "\n";

    // Read as Unicode, the program's texts are UTF-8 from here on: the form's Big5 captions are
    // converted as it is made.
    os::TCodePageScope codePage(ReadingCodePage(settings.Reading));
    TForm1 form;
    form.Settings = std::move(settings);
    form.RememberPassword = remember.Checked;
    // A short password is moved by copying; what stays behind is wiped.
    os::WipeString(settings.MailPassword);
    if (mode) {
        // Nothing but the command runs in a console mode, so a wait has no events to let through
        // and needs no slices.
        form.IdAntiFreeze1.WaitInSlices = false;
        // A script must not wait for ever on a server that went silent; the window has its user for
        // that.
        form.IdPOP31.ReadTimeout = form.Settings.Timeout * 1000;
    }

    if (!mode) {
        form.RetypeRefusedPassword = true;
        form.WindowLayout = form.Settings.Window;
        const std::string configPath = ConfigPath(commandLine, environment);
        form.OnEditAccount = [&form, &commandLine, &environment, configPath] {
            if (configPath.empty())
                return false;
            const TSettingTexts given = GivenSettings(commandLine, environment);
            if (!AskAccount(commandLine, given, configPath))
                return false;
            ApplyAccount(form.Settings, commandLine.Settings);
            return true;
        };
        form.OnChooseReading = [configPath](bool full) {
            return !configPath.empty() && WriteReading(configPath, full ? "full" : "design");
        };
        return Application().Run(form);
    }
    bool done = mode->Run(form, commandLine.ModeArgument, *console);
    console->FlushOutput();
    if (done && commandLine.SaveAttachments)
        done = Application().HandleEvent([&] {
            SaveMessageAttachments(form.IdMessage1, *commandLine.SaveAttachments,
                [&](const std::string &path) { err << "mailreader: saved " << TerminalSafe(path) << "\n"; });
        });
    return CheckOutput(out, err, done && console->ErrorCount() == 0 ? 0 : 1);
}
