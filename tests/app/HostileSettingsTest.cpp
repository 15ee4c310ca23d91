// Settings that come from elsewhere and are hostile or broken: a user name or password that would
// smuggle commands into the login, files that are devices, FIFOs or huge, and names with control
// bytes that would drive the terminal. Each is refused with exit 2 before anything reaches the server.
#include "AppTestSupport.h"
#include "support/NamedCases.h"
#include "support/UntouchedServer.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>

namespace
{

// Shared by the three tables: a temp directory used as the config home, a server that must stay
// untouched, the environment handed to the program, and captured stdout and stderr.
class HostileSettings : public testing::Test
{
protected:
    TempDir dir;
    TUntouchedServer server;
    // The preset password lets every case get past the password lookup to the check it targets;
    // the environment-password rows overwrite it.
    std::map<std::string, std::string> variables { { "MAILREADER_PASSWORD", "secret" } };
    std::ostringstream out;
    std::ostringstream err;

    // --check against the server as user bob, then the extra arguments.
    int Check(const std::vector<std::string> &extra, bool withUser = true)
    {
        std::vector<std::string> arguments = { "--host", "127.0.0.1", "--port", std::to_string(server.Port()) };
        // withUser is false when the row supplies the user itself, so the hostile value is the
        // only user name the program gets.
        if (withUser)
            arguments.insert(arguments.end(), { "--user", "bob" });
        arguments.push_back("--check");
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return Run(arguments);
    }
    int Run(const std::vector<std::string> &arguments)
    {
        // Setting XDG_CONFIG_HOME on every run makes the default config path
        // dir/mailreader/mailreader.conf, the file the ConfigUser and escape rows write, and keeps
        // the real user's config out of the test.
        variables["XDG_CONFIG_HOME"] = dir.Path();
        // The backend factory throws, so any mode that tried to open the window fails the run
        // instead of showing one.
        return RunProgram(arguments, FakeEnvironment(variables), out, err,
            []() -> std::unique_ptr<TUiBackend> { throw std::logic_error("a console mode opened the window"); });
    }
    // The usage error's first line.
    std::string Reason() const { return err.str().substr(0, err.str().find('\n')); }
};

// --- A user name or password that would end the login's command line early ---

enum class Source { UserOption, ConfigUser, EnvironmentPassword, PasswordFile };

struct InjectionRow {
    const char *name;
    Source source;
    std::string value;
    const char *reason;
};

const char kUserReason[] = "the user name must not contain CR, LF or NUL characters";

// The NUL rows pass an explicit length because a string built from a bare literal stops at the
// first NUL: bob, NUL and DELE 1 make 3 + 1 + 6 = 10 bytes, and secret, NUL and DELE 1 make 13.
const InjectionRow kInjections[] = {
    { "user_option_crlf", Source::UserOption, "bob\r\nDELE 1", kUserReason },
    { "user_option_lone_cr", Source::UserOption, "bob\rDELE 1", kUserReason },
    { "user_option_lf", Source::UserOption, "bob\nDELE 1", kUserReason },
    { "config_user_lone_cr", Source::ConfigUser, "bob\rDELE 1", kUserReason },
    { "config_user_nul", Source::ConfigUser, std::string("bob\0DELE 1", 10), kUserReason },
    { "environment_password_crlf", Source::EnvironmentPassword, "secret\r\nDELE 1\r\nQUIT",
        "the password from MAILREADER_PASSWORD must not contain CR, LF or NUL characters" },
    { "environment_password_lf", Source::EnvironmentPassword, "secret\nDELE 1",
        "the password from MAILREADER_PASSWORD must not contain CR, LF or NUL characters" },
    { "password_file_lone_cr", Source::PasswordFile, "secret\rDELE 1",
        "the password from the password file must not contain CR, LF or NUL characters" },
    { "password_file_nul", Source::PasswordFile, std::string("secret\0DELE 1", 13),
        "the password from the password file must not contain CR, LF or NUL characters" },
};

class InjectionTable : public HostileSettings, public testing::WithParamInterface<InjectionRow>
{
};

TEST_P(InjectionTable, RefusedWithExit2BeforeConnecting)
{
    const InjectionRow &row = GetParam();
    std::vector<std::string> extra;
    switch (row.source) {
    case Source::UserOption:
        extra = { "--user", row.value };
        break;
    case Source::ConfigUser:
        dir.Write("mailreader/mailreader.conf", "user = " + row.value + "\n");
        break;
    case Source::EnvironmentPassword:
        variables["MAILREADER_PASSWORD"] = row.value;
        break;
    case Source::PasswordFile:
        // The file holds the value and one newline, so the CR or NUL sits inside its first line.
        extra = { "--password-file", dir.Write("pw", row.value + "\n") };
        break;
    }
    const bool userGiven = row.source == Source::UserOption || row.source == Source::ConfigUser;
    EXPECT_EQ(Check(extra, !userGiven), 2);
    // A config file's line is named, as for any bad value there.
    const std::string place = row.source == Source::ConfigUser ? dir.Path() + "/mailreader/mailreader.conf:1: " : "";
    EXPECT_EQ(Reason(), "mailreader: " + place + row.reason);
    EXPECT_EQ(out.str(), "");
    // Besides the exit code, the message must not echo the value: the injected DELE text never
    // appears on stderr.
    EXPECT_EQ(err.str().find("DELE"), std::string::npos) << "the value is repeated: " << err.str();
    EXPECT_EQ(server.Finish(), "");
}
INSTANTIATE_TEST_SUITE_P(Cases, InjectionTable, testing::ValuesIn(kInjections), CaseName());

// --- Files that are not small regular files ---

struct FileRow {
    const char *name;
    const char *option;
    // Makes the file in the test's directory and returns its path.
    std::string (*make)(const TempDir &dir);
    // The reason after the file's path.
    const char *reason;
};

// The device path is fixed, so its rows carry the full reason with no {} placeholder.
std::string DevZero(const TempDir &) { return "/dev/zero"; }
std::string Fifo(const TempDir &dir)
{
    std::string path = dir.Path() + "/fifo";
    // A value-returning helper cannot use ASSERT, so a failed mkfifo is recorded and the path
    // returned anyway. Opening a FIFO for reading waits for a writer, so a program that opened it
    // before checking its type would hang the test.
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
}
// 16 * 1024 + 1 = 16385 bytes, one byte past 16 KiB; the password file below gets 4 * 1024 + 1 =
// 4097, one byte past 4 KiB.
std::string ConfigOverLimit(const TempDir &dir) { return dir.Write("big.conf", std::string(16 * 1024 + 1, '#')); }
std::string PasswordOverLimit(const TempDir &dir) { return dir.Write("big-pw", std::string(4 * 1024 + 1, 'p')); }
std::string EmptyFile(const TempDir &dir) { return dir.Write("empty", ""); }
// The first line holds only a CR, so the password on the second line must not be taken.
std::string BlankFirstLine(const TempDir &dir) { return dir.Write("blank", "\r\nsecret\n"); }

const FileRow kFiles[] = {
    { "config_dev_zero", "--config", DevZero, "cannot read the config file /dev/zero: not a regular file" },
    { "password_file_dev_zero", "--password-file", DevZero,
        "cannot read the password file /dev/zero: not a regular file" },
    { "ca_file_dev_zero", "--ca-file", DevZero, "cannot read the CA file /dev/zero: not a regular file" },
    { "config_fifo", "--config", Fifo, "cannot read the config file {}: not a regular file" },
    { "password_file_fifo", "--password-file", Fifo, "cannot read the password file {}: not a regular file" },
    { "ca_file_fifo", "--ca-file", Fifo, "cannot read the CA file {}: not a regular file" },
    { "config_over_16_kib", "--config", ConfigOverLimit, "cannot read the config file {}: larger than 16 KiB" },
    { "password_file_over_4_kib", "--password-file", PasswordOverLimit,
        "cannot read the password file {}: larger than 4 KiB" },
    { "password_file_empty", "--password-file", EmptyFile, "no password in the password file {}" },
    { "password_file_first_line_blank", "--password-file", BlankFirstLine, "no password in the password file {}" },
};

class FileTable : public HostileSettings, public testing::WithParamInterface<FileRow>
{
};

TEST_P(FileTable, RefusedWithExit2WithoutReadingIt)
{
    const FileRow &row = GetParam();
    const std::string path = row.make(dir);
    std::string reason = row.reason;
    // Rows whose path is known only at run time mark it with {}; the first {} is replaced by the
    // path make returned.
    if (std::size_t at = reason.find("{}"); at != std::string::npos)
        reason.replace(at, 2, path);
    EXPECT_EQ(Check({ row.option, path }), 2);
    EXPECT_EQ(Reason(), "mailreader: " + reason);
    EXPECT_EQ(server.Finish(), "");
}
INSTANTIATE_TEST_SUITE_P(Cases, FileTable, testing::ValuesIn(kFiles), CaseName());

// --- Names from elsewhere in usage errors: shown, never obeyed by the terminal ---

struct EscapeRow {
    const char *name;
    // Passed to Run as they stand, with no host or user added; rows naming a password or CA file
    // add their own --host and --user.
    std::vector<std::string> arguments;
    // The default config file's text; none when empty.
    std::string config;
    // Expected as a substring of the error's first line, with each hostile character in escaped
    // form.
    std::string shown;
};

// Two of the hostile paths are split into two literals because a hex escape runs on through every
// following hex digit: written together, \x9B2 and \xAEe would each become one out-of-range escape
// instead of a byte followed by text.
const EscapeRow kEscapes[] = {
    { "unknown_option_retitles_terminal", { "--\x1B]0;owned\x07" }, "", "unknown option --\\x1B]0;owned\\x07" },
    { "unknown_config_key_clears_screen", { "--check" }, "x\x1B[2J = x\n", "unknown setting \"x\\x1B[2J\"" },
    { "config_file_name", { "--check", "--config", "/nonexistent/\x1B[2J.conf" }, "",
        "cannot read the config file /nonexistent/\\x1B[2J.conf" },
    { "password_file_name_c1_csi",
        { "--check", "--host", "h", "--user", "u", "--password-file",
            "/nonexistent/\xC2\x9B"
            "2J" },
        "", "cannot read the password file /nonexistent/\\u009B2J" },
    { "ca_file_name_right_to_left_override",
        { "--check", "--host", "h", "--user", "u", "--ca-file",
            "/nonexistent/\xE2\x80\xAE"
            "mep.exe" },
        "", "cannot read the CA file /nonexistent/\\u202Emep.exe" },
    { "config_file_name_isolate", { "--check", "--config", "/nonexistent/\xE2\x81\xA6x\xE2\x81\xA9" }, "",
        "cannot read the config file /nonexistent/\\u2066x\\u2069" },
};

// No byte that a terminal acts on but the line ends, no C1 control and no bidirectional control.
bool TerminalWouldShowItAsIs(const std::string &text)
{
    // First pass: any C0 control byte other than LF, and DEL, fails the text, so raw ESC and BEL
    // from the rows must not survive.
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\n') || c == 0x7F)
            return false;
    // Second pass matches UTF-8 sequences: C2 then 80 to 9F encodes U+0080 to U+009F, the C1
    // controls; E2 80 AA to AE encodes U+202A to U+202E, and E2 81 A6 to A9 encodes U+2066 to
    // U+2069, the bidirectional controls.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        if (at(i) == 0xC2 && at(i + 1) >= 0x80 && at(i + 1) <= 0x9F)
            return false;
        // The i + 2 bound keeps an E2 in the last two bytes from reading past the end.
        if (at(i) == 0xE2 && i + 2 < text.size()
            && ((at(i + 1) == 0x80 && at(i + 2) >= 0xAA && at(i + 2) <= 0xAE)
                || (at(i + 1) == 0x81 && at(i + 2) >= 0xA6 && at(i + 2) <= 0xA9)))
            return false;
    }
    return true;
}

class EscapeTable : public HostileSettings, public testing::WithParamInterface<EscapeRow>
{
};

TEST_P(EscapeTable, UsageErrorEscapesWhatCameFromElsewhere)
{
    const EscapeRow &row = GetParam();
    if (!row.config.empty())
        dir.Write("mailreader/mailreader.conf", row.config);
    EXPECT_EQ(Run(row.arguments), 2);
    EXPECT_NE(Reason().find(row.shown), std::string::npos) << Reason();
    // All of stderr is checked, not just the first line, so no later line may carry the raw bytes
    // either.
    EXPECT_TRUE(TerminalWouldShowItAsIs(err.str())) << err.str();
    EXPECT_EQ(server.Finish(), "");
}
INSTANTIATE_TEST_SUITE_P(Cases, EscapeTable, testing::ValuesIn(kEscapes), CaseName());

} // namespace
