/*
 * Tests the settings layer. The parsers for a single value (port, time-out, security, auth) return
 * an empty optional for bad text, while failures in the config file or in resolving throw
 * EUsageError. ResolveSettings lays the command-line options over the config file, fills in
 * defaults and then looks for a password. ResolveTest runs it with a fake environment whose
 * XDG_CONFIG_HOME points into a temporary folder, and with a prompt callback that counts its
 * calls, keeps the settings it was shown and returns typed. Through this, tests show where the
 * password came from and that bad settings are refused before any prompt.
 */
#include "AppTestSupport.h"
#include "support/NamedCases.h"

#include <gtest/gtest.h>

namespace
{

const TPasswordPrompt kNoPrompt = [](const TMailSettings &) { return std::optional<std::string>(); };

struct PortRow {
    const char *name;
    const char *text;
    std::optional<std::int32_t> port;
};

// Only plain decimal digits, with optional blanks around them, are accepted. A sign, either
// hexadecimal form and trailing letters are refused, as are 0 and anything above 65535.
// "99999999999" does not fit in an int32, so it checks that an overflowing number is refused
// rather than wrapped.
const PortRow kPorts[] = {
    { "default_pop3", "110", 110 },
    { "lowest", "1", 1 },
    { "highest", "65535", 65535 },
    { "blanks_around", " 995 ", 995 },
    { "leading_zeros", "00110", 110 },
    { "zero", "0", std::nullopt },
    { "above_range", "65536", std::nullopt },
    { "huge", "99999999999", std::nullopt },
    { "negative", "-1", std::nullopt },
    { "plus_sign", "+110", std::nullopt },
    { "hexadecimal", "0x6E", std::nullopt },
    { "dollar_hexadecimal", "$6E", std::nullopt },
    { "letters", "pop3", std::nullopt },
    { "trailing_garbage", "110x", std::nullopt },
    { "empty", "", std::nullopt },
};

class PortTable : public testing::TestWithParam<PortRow>
{
};

TEST_P(PortTable, DecimalFrom1To65535) { EXPECT_EQ(ParsePort(GetParam().text), GetParam().port); }
INSTANTIATE_TEST_SUITE_P(Cases, PortTable, testing::ValuesIn(kPorts), CaseName());

struct TimeoutRow {
    const char *name;
    const char *text;
    std::optional<std::int32_t> seconds;
};

// Worked numbers for the highest row: 2147483 s × 1000 = 2147483000 ms, which fits below the int32
// maximum of 2147483647; 2147484 s × 1000 = 2147484000 ms does not.
const TimeoutRow kTimeouts[] = {
    { "none", "0", 0 },
    { "default", "180", 180 },
    { "blanks_around", " 30 ", 30 },
    // The most seconds whose milliseconds a wait can count.
    { "highest", "2147483", 2147483 },
    { "above_range", "2147484", std::nullopt },
    { "huge", "99999999999", std::nullopt },
    { "negative", "-1", std::nullopt },
    { "fraction", "1.5", std::nullopt },
    { "with_unit", "30s", std::nullopt },
    { "empty", "", std::nullopt },
};

class TimeoutTable : public testing::TestWithParam<TimeoutRow>
{
};

TEST_P(TimeoutTable, WholeSecondsFrom0) { EXPECT_EQ(ParseTimeout(GetParam().text), GetParam().seconds); }
INSTANTIATE_TEST_SUITE_P(Cases, TimeoutTable, testing::ValuesIn(kTimeouts), CaseName());

struct SecurityRow {
    const char *name;
    const char *text;
    std::optional<TIdPOP3Security> security;
};

// Blanks are trimmed and case is ignored, but only the three whole words count: a prefix such as
// "tl", and other names such as ssl or starttls, are refused.
const SecurityRow kSecurities[] = {
    { "none", "none", psNone },
    { "stls", "stls", psSTLS },
    { "tls", "tls", psTLS },
    { "upper_case", "TLS", psTLS },
    { "blanks_around", " Stls ", psSTLS },
    { "empty", "", std::nullopt },
    { "ssl", "ssl", std::nullopt },
    { "starttls", "starttls", std::nullopt },
    { "prefix_only", "tl", std::nullopt },
};

class SecurityTable : public testing::TestWithParam<SecurityRow>
{
};

TEST_P(SecurityTable, NoneStlsOrTls) { EXPECT_EQ(ParseSecurity(GetParam().text), GetParam().security); }
INSTANTIATE_TEST_SUITE_P(Cases, SecurityTable, testing::ValuesIn(kSecurities), CaseName());

// CRLF and LF line ends are both accepted, comment and blank lines are skipped, blanks around key
// and value are trimmed, and a repeated key takes its last value. Security and CAFile stay unset
// when their keys are absent.
TEST(ConfigFile, KeysValuesCommentsAndBlanks)
{
    TSettingTexts values = ParseConfigFile("# my mailbox\r\n"
                                           "host = pop.example.org\r\n"
                                           "\n"
                                           "  port=995  \n"
                                           "user =  someone@example.org\n"
                                           "user = later wins",
        "f.conf");
    EXPECT_EQ(values.Host, "pop.example.org");
    EXPECT_EQ(values.Port, "995");
    EXPECT_EQ(values.User, "later wins");
    EXPECT_FALSE(values.Security);
    EXPECT_FALSE(values.CAFile);

    values = ParseConfigFile("security = stls\nca_file = /etc/ssl/private-ca.pem\n", "f.conf");
    EXPECT_EQ(values.Security, "stls");
    EXPECT_EQ(values.CAFile, "/etc/ssl/private-ca.pem");
}

// Only the first "=" splits key from value. The value ends with a Big5 character whose second byte
// is 0x5C, the byte of a backslash, and it must pass through unchanged.
TEST(ConfigFile, ValueMayContainEqualsAndBig5)
{
    TSettingTexts values = ParseConfigFile("user = a=b\xA5\x5C\n", "f.conf");
    EXPECT_EQ(values.User, "a=b\xA5\x5C");
}

struct BadConfigRow {
    const char *name;
    const char *text;
    const char *message;
};

const BadConfigRow kBadConfigs[] = {
    { "no_equals", "host pop.example.org\n", "f.conf:1: expected \"key = value\"" },
    { "unknown_key_on_line_3", "\n# x\nserver = a\n", "f.conf:3: unknown setting \"server\"" },
    { "password_key", "password = hunter2\n",
        "f.conf:1: the password is not read from the config file; use password_command, --password-file or "
        "MAILREADER_PASSWORD" },
    { "keys_are_case_sensitive", "Host = a\n", "f.conf:1: unknown setting \"Host\"" },
};

class BadConfigTable : public testing::TestWithParam<BadConfigRow>
{
};

// The second check makes sure the password text from the password_key row never appears in the
// message.
TEST_P(BadConfigTable, NamesFileAndLineNeverTheText)
{
    try {
        ParseConfigFile(GetParam().text, "f.conf");
        FAIL() << "no error";
    } catch (const EUsageError &error) {
        EXPECT_EQ(error.Message(), GetParam().message);
        EXPECT_EQ(error.Message().find("hunter2"), std::string::npos);
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, BadConfigTable, testing::ValuesIn(kBadConfigs), CaseName());

// An empty XDG_CONFIG_HOME counts as unset and falls back to HOME/.config; with neither variable
// set, the path is empty.
TEST(DefaultConfigPath, XdgFirstThenHome)
{
    EXPECT_EQ(DefaultConfigPath(FakeEnvironment({ { "XDG_CONFIG_HOME", "/x" }, { "HOME", "/h" } })),
        "/x/mailreader/mailreader.conf");
    EXPECT_EQ(DefaultConfigPath(FakeEnvironment({ { "XDG_CONFIG_HOME", "" }, { "HOME", "/h" } })),
        "/h/.config/mailreader/mailreader.conf");
    EXPECT_EQ(DefaultConfigPath(FakeEnvironment({})), "");
}

class ResolveTest : public testing::Test
{
protected:
    TempDir dir;
    TCommandLine line;
    std::map<std::string, std::string> variables;
    int prompts = 0;
    std::optional<std::string> typed;
    TMailSettings promptSaw;
    std::vector<std::string> warnings;

    // Sets XDG_CONFIG_HOME on every call, and keeps the other variables the test has set. Each
    // call reads the files again, so a test can rewrite the config between two calls.
    TMailSettings Resolve()
    {
        variables["XDG_CONFIG_HOME"] = dir.Path() + "/config";
        return ResolveSettings(
            line, FakeEnvironment(variables),
            [this](const TMailSettings &soFar) {
                ++prompts;
                promptSaw = soFar;
                return typed;
            },
            warnings);
    }
    // Returns "no error" when Resolve succeeds, so a test that expects a message fails and shows
    // this text.
    std::string ResolveError()
    {
        try {
            Resolve();
        } catch (const EUsageError &error) {
            return error.Message();
        }
        return "no error";
    }
};

// The first call takes everything from the file; the second sets the same three keys as options,
// and every one of them wins.
TEST_F(ResolveTest, OptionsOverrideTheDefaultConfigFile)
{
    dir.Write("config/mailreader/mailreader.conf", "host = file.example\nport = 2110\nuser = fileuser\n");
    variables["MAILREADER_PASSWORD"] = "pw";
    TMailSettings fromFile = Resolve();
    EXPECT_EQ(fromFile.MailHost, "file.example");
    EXPECT_EQ(fromFile.MailPort, 2110);
    EXPECT_EQ(fromFile.MailUser, "fileuser");

    line.Settings.Host = "option.example";
    line.Settings.User = "optionuser";
    line.Settings.Port = "995";
    TMailSettings fromOptions = Resolve();
    EXPECT_EQ(fromOptions.MailHost, "option.example");
    EXPECT_EQ(fromOptions.MailPort, 995);
    EXPECT_EQ(fromOptions.MailUser, "optionuser");
}

// --config replaces the default file entirely instead of adding to it; neither file gives a port,
// so the default of 110 applies.
TEST_F(ResolveTest, ConfigOptionNamesAnotherFileAndPortDefaultsTo110)
{
    dir.Write("config/mailreader/mailreader.conf", "host = default.example\nuser = d\n");
    line.ConfigFile = dir.Write("other.conf", "host = other.example\nuser = o\n");
    variables["MAILREADER_PASSWORD"] = "pw";
    TMailSettings settings = Resolve();
    EXPECT_EQ(settings.MailHost, "other.example");
    EXPECT_EQ(settings.MailPort, 110);
}

// The default port follows the security: 995 for tls, and 110 for none and for stls. A port that
// is given wins over either default.
TEST_F(ResolveTest, TLSWithoutAPortGoesTo995)
{
    line.Settings.Host = "h";
    line.Settings.User = "u";
    variables["MAILREADER_PASSWORD"] = "pw";
    EXPECT_EQ(Resolve().MailSecurity, psNone);
    EXPECT_EQ(Resolve().MailPort, 110);
    line.Settings.Security = "tls";
    EXPECT_EQ(Resolve().MailSecurity, psTLS);
    EXPECT_EQ(Resolve().MailPort, 995);
    line.Settings.Port = "1995";
    EXPECT_EQ(Resolve().MailPort, 1995);
    line.Settings.Port.reset();
    line.Settings.Security = "stls";
    EXPECT_EQ(Resolve().MailSecurity, psSTLS);
    EXPECT_EQ(Resolve().MailPort, 110);
}

// The CA file must be readable, so it is written before Resolve is called. When the option turns
// security to none, the port falls back to 110, because the file gives no port.
TEST_F(ResolveTest, SecurityAndCAFileFromTheConfigFileAndOptionsOverThem)
{
    std::string ca = dir.Write("ca.pem", "-----BEGIN CERTIFICATE-----\n");
    dir.Write("config/mailreader/mailreader.conf", "host = h\nuser = u\nsecurity = tls\nca_file = " + ca + "\n");
    variables["MAILREADER_PASSWORD"] = "pw";
    TMailSettings fromFile = Resolve();
    EXPECT_EQ(fromFile.MailSecurity, psTLS);
    EXPECT_EQ(fromFile.MailPort, 995);
    EXPECT_EQ(fromFile.MailCAFile, ca);

    line.Settings.Security = "none";
    line.Settings.CAFile = dir.Write("other-ca.pem", "x");
    TMailSettings fromOptions = Resolve();
    EXPECT_EQ(fromOptions.MailSecurity, psNone);
    EXPECT_EQ(fromOptions.MailPort, 110);
    EXPECT_EQ(fromOptions.MailCAFile, *line.Settings.CAFile);
}

// A bad time-out from the command line is reported without a file or line.
TEST_F(ResolveTest, TimeoutIs180UnlessTheConfigFileOrAnOptionSaysOtherwise)
{
    dir.Write("config/mailreader/mailreader.conf", "host = h\nuser = u\n");
    variables["MAILREADER_PASSWORD"] = "pw";
    EXPECT_EQ(Resolve().Timeout, 180);
    dir.Write("config/mailreader/mailreader.conf", "host = h\nuser = u\ntimeout = 20\n");
    EXPECT_EQ(Resolve().Timeout, 20);
    line.Settings.Timeout = "0";
    EXPECT_EQ(Resolve().Timeout, 0);
    line.Settings.Timeout = "soon";
    EXPECT_EQ(ResolveError(), "the time-out must be a number of seconds from 0 to 2147483");
}

// The reading from an option is matched without regard to case ("Design").
TEST_F(ResolveTest, ReadingIsDesignUnlessTheConfigFileOrAnOptionSaysFull)
{
    dir.Write("config/mailreader/mailreader.conf", "host = h\nuser = u\n");
    variables["MAILREADER_PASSWORD"] = "pw";
    EXPECT_EQ(Resolve().Reading, TReading::Design);
    dir.Write("config/mailreader/mailreader.conf", "host = h\nuser = u\nreading = full\n");
    EXPECT_EQ(Resolve().Reading, TReading::Full);
    line.Settings.Reading = "Design";
    EXPECT_EQ(Resolve().Reading, TReading::Design);
    line.Settings.Reading = "unicode";
    EXPECT_EQ(ResolveError(), "the reading must be design or full");
}

// window = modern makes full the default reading, but a reading given in the file still wins, and
// an option can set the window back to design.
TEST_F(ResolveTest, TheModernWindowReadsInFullUnlessTheReadingIsGiven)
{
    dir.Write("config/mailreader/mailreader.conf", "host = h\nuser = u\nwindow = modern\n");
    variables["MAILREADER_PASSWORD"] = "pw";
    EXPECT_EQ(Resolve().Window, TWindowLayout::Modern);
    EXPECT_EQ(Resolve().Reading, TReading::Full);
    dir.Write("config/mailreader/mailreader.conf", "host = h\nuser = u\nwindow = modern\nreading = design\n");
    EXPECT_EQ(Resolve().Reading, TReading::Design);
    line.Settings.Window = "design";
    EXPECT_EQ(Resolve().Window, TWindowLayout::Design);
}

// XDG_CACHE_HOME wins over HOME/.cache. The cache value ignores case ("OFF"), and NoCache
// overrides cache = on.
TEST_F(ResolveTest, CacheIsOnInTheXdgCacheFolderUnlessTheConfigFileOrNoCacheSaysOff)
{
    dir.Write("config/mailreader/mailreader.conf", "host = h\nuser = u\n");
    variables["MAILREADER_PASSWORD"] = "pw";
    variables["HOME"] = "/h";
    EXPECT_EQ(Resolve().CacheFolder, "/h/.cache/mailreader");
    variables["XDG_CACHE_HOME"] = "/x";
    EXPECT_EQ(Resolve().CacheFolder, "/x/mailreader");
    dir.Write("config/mailreader/mailreader.conf", "host = h\nuser = u\ncache = OFF\n");
    EXPECT_EQ(Resolve().CacheFolder, "");
    dir.Write("config/mailreader/mailreader.conf", "host = h\nuser = u\ncache = on\n");
    EXPECT_EQ(Resolve().CacheFolder, "/x/mailreader");
    line.NoCache = true;
    EXPECT_EQ(Resolve().CacheFolder, "");
    const std::string file = dir.Write("config/mailreader/mailreader.conf", "host = h\nuser = u\ncache = sometimes\n");
    EXPECT_EQ(ResolveError(), file + ":3: the cache must be on or off");
}

// A bad value in the config file is reported as an unknown key is, by file and line, so that the
// user finds the line to mend; never with the value.
struct BadConfigValueRow {
    const char *name;
    const char *line; // the config file's third line
    const char *message;
};

const BadConfigValueRow kBadConfigValues[] = {
    { "Security", "security = ssl", "the security must be none, stls or tls" },
    { "Port", "port = 99999", "the port must be a number from 1 to 65535" },
    { "Timeout", "timeout = soon", "the time-out must be a number of seconds from 0 to 2147483" },
    { "Reading", "reading = unicode", "the reading must be design or full" },
    { "Cache", "cache = sometimes", "the cache must be on or off" },
    { "PasswordStore", "password_store = file", "the password store must be keyring or none" },
    { "Window", "window = classic", "the window must be design or modern" },
    { "Auth", "auth = digest-md5",
        "the auth must be auto, user, apop, plain, login, cram-md5, scram-sha-1, scram-sha-256, xoauth2 or "
        "oauthbearer" },
    { "EmptyHost", "host =", "no host: give --host or \"host = ...\" in the config file" },
    { "MissingCAFile", "ca_file = /nonexistent/ca.pem", "cannot read the CA file /nonexistent/ca.pem" },
};

// Joins ResolveTest's helpers to a parameter row.
class BadConfigValues : public ResolveTest, public testing::WithParamInterface<BadConfigValueRow>
{
};

TEST_P(BadConfigValues, AreReportedWithTheFileAndLine)
{
    variables["MAILREADER_PASSWORD"] = "pw";
    const std::string file
        = dir.Write("config/mailreader/mailreader.conf", "host = h\nuser = u\n" + std::string(GetParam().line) + "\n");
    EXPECT_EQ(ResolveError(), file + ":3: " + GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadConfigValues, testing::ValuesIn(kBadConfigValues), CaseName());

TEST_F(ResolveTest, ABadValueOnTheCommandLineNamesNoFileAndOneOverABadFileValueHides)
{
    variables["MAILREADER_PASSWORD"] = "pw";
    const std::string file = dir.Write("config/mailreader/mailreader.conf", "host = h\nuser = u\nsecurity = ssl\n");
    line.Settings.Security = "starttls";
    EXPECT_EQ(ResolveError(), "the security must be none, stls or tls");
    line.Settings.Security = "stls";
    EXPECT_EQ(Resolve().MailSecurity, psSTLS);
    // A --config file names itself as given.
    line.Settings.Security.reset();
    line.ConfigFile = dir.Write("other.conf", "# mine\nhost = h\nuser = u\n\nport = http\n");
    EXPECT_EQ(ResolveError(), *line.ConfigFile + ":5: the port must be a number from 1 to 65535");
}

// typed holds a password, so a prompt would succeed; prompts staying 0 shows that a bad security,
// a missing CA file and a folder given as the CA file are all refused before the prompt.
TEST_F(ResolveTest, BadSecurityOrCAFileIsRefusedBeforeThePrompt)
{
    line.Settings.Host = "h";
    line.Settings.User = "u";
    typed = "typed";
    line.Settings.Security = "ssl";
    EXPECT_EQ(ResolveError(), "the security must be none, stls or tls");
    line.Settings.Security = "tls";
    line.Settings.CAFile = dir.Path() + "/missing.pem";
    EXPECT_EQ(ResolveError(), "cannot read the CA file " + *line.Settings.CAFile);
    line.Settings.CAFile = dir.Path();
    EXPECT_EQ(ResolveError(), "cannot read the CA file " + dir.Path());
    EXPECT_EQ(prompts, 0);
}

// The order of sources is password file, then environment, then prompt. Only the file's first line
// is taken, without its CRLF. An empty MAILREADER_PASSWORD counts as unset. The prompt is shown
// host and user, with the password still empty.
TEST_F(ResolveTest, PasswordFromFileThenEnvironmentThenPrompt)
{
    line.Settings.Host = "h";
    line.Settings.User = "u";
    line.PasswordFile = dir.Write("pw", "from file\r\nsecond line\n");
    variables["MAILREADER_PASSWORD"] = "from environment";
    typed = "typed";
    EXPECT_EQ(Resolve().MailPassword, "from file");

    line.PasswordFile.reset();
    EXPECT_EQ(Resolve().MailPassword, "from environment");
    EXPECT_EQ(prompts, 0);

    variables["MAILREADER_PASSWORD"] = "";
    EXPECT_EQ(Resolve().MailPassword, "typed");
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(promptSaw.MailHost, "h");
    EXPECT_EQ(promptSaw.MailUser, "u");
    EXPECT_EQ(promptSaw.MailPassword, "");
}

// Auth names are trimmed and ignore case, an option wins over the file, and no auth key means
// auto; ParseAuth accepts exactly the ten names and refuses a longer one or an empty one.
TEST_F(ResolveTest, AuthIsAutoUnlessTheConfigFileOrAnOptionNamesAWay)
{
    variables["MAILREADER_PASSWORD"] = "pw";
    dir.Write("config/mailreader/mailreader.conf", "host = h\nuser = u\nauth = SCRAM-SHA-256\n");
    EXPECT_EQ(Resolve().MailAuth, paScramSHA256);
    line.Settings.Auth = " xoauth2 ";
    EXPECT_EQ(Resolve().MailAuth, paXOAuth2);
    dir.Write("config/mailreader/mailreader.conf", "host = h\nuser = u\n");
    line.Settings.Auth.reset();
    EXPECT_EQ(Resolve().MailAuth, paAuto);
    const std::pair<const char *, TIdPOP3Auth> names[] = { { "auto", paAuto }, { "user", paUser }, { "apop", paAPOP },
        { "plain", paPlain }, { "login", paLogin }, { "cram-md5", paCramMD5 }, { "scram-sha-1", paScramSHA1 },
        { "scram-sha-256", paScramSHA256 }, { "xoauth2", paXOAuth2 }, { "oauthbearer", paOAuthBearer } };
    for (auto [name, auth] : names)
        EXPECT_EQ(ParseAuth(name), auth) << name;
    EXPECT_EQ(ParseAuth("scram-sha-256-plus"), std::nullopt);
    EXPECT_EQ(ParseAuth(""), std::nullopt);
}

// password_command: the first line of its output, before the environment and the prompt; the
// password file still comes first. A failure names the setting and its place, never the output.
class PasswordCommandTest : public ResolveTest
{
protected:
    // The environment and the prompt both hold a password, so a result taken from the command
    // shows that the command came before them.
    void SetUp() override
    {
        line.Settings.Host = "h";
        line.Settings.User = "u";
        variables["MAILREADER_PASSWORD"] = "from environment";
        typed = "typed";
    }
    // PasswordCommandTimeLimit is shared state that one test lowers, so it is restored to 30000 ms
    // after each test to keep later tests from running with the short limit.
    void TearDown() override { PasswordCommandTimeLimit = 30000; }
    std::string Config(const std::string &command)
    {
        return dir.Write("config/mailreader/mailreader.conf", "# account\npassword_command = " + command + "\n");
    }
};

TEST_F(PasswordCommandTest, TheFirstLineOfItsOutputIsThePassword)
{
    // Of the output, the CRLF and the second line are dropped and the inner blank is kept; what
    // goes to stderr is ignored. A password file set afterwards wins over the command.
    Config("printf 'tok en\\r\\nsecond\\n'; echo to-stderr >&2");
    EXPECT_EQ(Resolve().MailPassword, "tok en");
    EXPECT_EQ(prompts, 0);
    line.PasswordFile = dir.Write("pw", "from file\n");
    EXPECT_EQ(Resolve().MailPassword, "from file");
}

// The fails row prints secret-output before it exits, and only the exit status may reach the
// message. A command that is not found shows up as the shell's status 127.
TEST_F(PasswordCommandTest, FailuresNameTheSettingAndItsLine)
{
    const struct {
        const char *name;
        const char *command;
        const char *message;
    } rows[] = {
        { "fails", "echo secret-output; exit 3", "password_command failed with exit status 3" },
        { "prints_nothing", "true", "password_command printed no password" },
        { "prints_an_empty_line", "echo", "password_command printed no password" },
        { "killed", "kill -9 $$", "password_command was ended by a signal" },
        { "not_found", "/nonexistent/helper", "password_command failed with exit status 127" },
    };
    for (const auto &row : rows) {
        const std::string file = Config(row.command);
        EXPECT_EQ(ResolveError(), file + ":2: " + row.message) << row.name;
    }
    EXPECT_EQ(prompts, 0);
}

// The limit is shortened for the test: the command would sleep for a minute, with a child of its
// own that holds the output open; both are stopped.
TEST_F(PasswordCommandTest, OneThatHangsIsStoppedAtTheTimeLimit)
{
    // Both commands keep running past the limit: in the first, sleep holds the pipe open so cat
    // never ends; the second has already printed a line when it turns into sleep. Both calls write
    // the same file, so the first path serves for both messages.
    PasswordCommandTimeLimit = 300;
    const std::string file = Config("sleep 60 | cat; echo late");
    EXPECT_EQ(ResolveError(), file + ":2: password_command did not finish within 300 ms and was stopped");
    Config("echo early; exec sleep 60");
    EXPECT_EQ(ResolveError(), file + ":2: password_command did not finish within 300 ms and was stopped");
}

TEST_F(ResolveTest, PasswordFileWithoutLineEndAndEmptyFile)
{
    line.Settings.Host = "h";
    line.Settings.User = "u";
    // A file with no line end is taken whole as the password.
    line.PasswordFile = dir.Write("pw", "exact");
    EXPECT_EQ(Resolve().MailPassword, "exact");
    // An empty password file is refused like an empty password, not sent as one.
    line.PasswordFile = dir.Write("empty", "");
    EXPECT_EQ(ResolveError(), "no password in the password file " + *line.PasswordFile);
}

struct BadSettingsRow {
    const char *name;
    const char *host;
    const char *user;
    const char *port;
    const char *message;
};

// A missing host and an empty host get the same message.
const BadSettingsRow kBadSettings[] = {
    { "missing_host", nullptr, "u", nullptr, "no host: give --host or \"host = ...\" in the config file" },
    { "empty_host", "", "u", nullptr, "no host: give --host or \"host = ...\" in the config file" },
    { "missing_user", "h", nullptr, nullptr, "no user: give --user or \"user = ...\" in the config file" },
    { "port_zero", "h", "u", "0", "the port must be a number from 1 to 65535" },
    { "port_not_a_number", "h", "u", "pop3", "the port must be a number from 1 to 65535" },
};

class BadSettingsTable : public ResolveTest, public testing::WithParamInterface<BadSettingsRow>
{
};

// typed holds a password, so a prompt would succeed; prompts staying 0 shows that the refusal
// comes first.
TEST_P(BadSettingsTable, RefusedBeforeAskingForThePassword)
{
    const BadSettingsRow &row = GetParam();
    if (row.host)
        line.Settings.Host = row.host;
    if (row.user)
        line.Settings.User = row.user;
    if (row.port)
        line.Settings.Port = row.port;
    typed = "typed";
    EXPECT_EQ(ResolveError(), row.message);
    EXPECT_EQ(prompts, 0);
}
INSTANTIATE_TEST_SUITE_P(Cases, BadSettingsTable, testing::ValuesIn(kBadSettings), CaseName());

// A missing file and a folder are both reported as files that cannot be read, whether they are
// given as the password file or as the config file.
TEST_F(ResolveTest, UnreadableFilesAreBadSettings)
{
    line.Settings.Host = "h";
    line.Settings.User = "u";
    line.PasswordFile = dir.Path() + "/missing";
    EXPECT_EQ(ResolveError(), "cannot read the password file " + dir.Path() + "/missing");
    line.PasswordFile = dir.Path();
    EXPECT_EQ(ResolveError(), "cannot read the password file " + dir.Path());
    line.PasswordFile.reset();
    line.ConfigFile = dir.Path() + "/missing.conf";
    EXPECT_EQ(ResolveError(), "cannot read the config file " + dir.Path() + "/missing.conf");
}

TEST_F(ResolveTest, FilesUpToTheirLimitsAreRead)
{
    line.Settings.User = "u";
    // "host = h\n" is 9 bytes, so the config file is exactly 16 × 1024 = 16384 bytes and the
    // password file exactly 4096 bytes; files of exactly these sizes are read.
    line.ConfigFile = dir.Write("full.conf", "host = h\n" + std::string(16 * 1024 - 9, '#'));
    line.PasswordFile = dir.Write("pw", std::string(4 * 1024, 'p'));
    TMailSettings settings = Resolve();
    EXPECT_EQ(settings.MailHost, "h");
    EXPECT_EQ(settings.MailPassword, std::string(4 * 1024, 'p'));
}

// The console refuses them here, with exit 2; the window at Connect, in a box its user sees.
TEST_F(ResolveTest, ATypedPasswordWithALineBreakIsRefusedInConsoleModes)
{
    line.Settings.Host = "h";
    line.Settings.User = "u";
    // With no mode set, a typed password that holds CR and LF is returned unchanged; once the mode
    // is check, it is refused.
    typed = "secret\r\nDELE 1";
    EXPECT_EQ(Resolve().MailPassword, *typed);
    line.Mode = "check";
    EXPECT_EQ(ResolveError(), "the password from the prompt must not contain CR, LF or NUL characters");
}

TEST_F(ResolveTest, NoPasswordAnywhere)
{
    line.Settings.Host = "h";
    line.Settings.User = "u";
    // typed is empty, so the prompt is asked once and gives nothing before the error is raised.
    EXPECT_EQ(ResolveError(),
        "no password: give --password-file or password_command, set MAILREADER_PASSWORD, or type it at the prompt");
    EXPECT_EQ(prompts, 1);
}

TEST_F(ResolveTest, NothingIsWrittenToTheConfigFile)
{
    // After a typed password is resolved, the file's content and modification time are unchanged,
    // and the folder still holds only this one entry.
    std::string config = dir.Write("config/mailreader/mailreader.conf", "host = h\nuser = u\n");
    auto before = std::filesystem::last_write_time(config);
    typed = "s3cret-typed";
    Resolve();
    std::ifstream file(config);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "host = h\nuser = u\n");
    EXPECT_EQ(std::filesystem::last_write_time(config), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path() + "/config/mailreader"), {}), 1);
}

} // namespace
