#include "app/Settings.h"

#include "app/CommandLine.h"
#include "common/IdGlobal.h"
#include "os/CharsetDecoder.h"
#include "os/Command.h"
#include "os/File.h"
#include "os/Keyring.h"
#include "os/SecretMemory.h"

#include <algorithm>
#include <filesystem>

namespace
{

// A config or password file is a few lines; anything larger is not one, and is not read into memory.
constexpr std::size_t kConfigFileLimit = 16 * 1024;
constexpr std::size_t kPasswordFileLimit = 4 * 1024;
// An OAuth 2.0 access token is a few kilobytes at the most; the rest of the output is not read.
constexpr std::size_t kPasswordCommandLimit = 64 * 1024;

// Why a file the user named cannot be used.
std::string RefusedFileText(
    os::TSmallFile::Status status, const std::string &what, const std::string &path, std::size_t limit = 0)
{
    const std::string text = "cannot read the " + what + " " + path;
    if (status == os::TSmallFile::NotRegular)
        return text + ": not a regular file";
    if (status == os::TSmallFile::TooLarge)
        return text + ": larger than " + IntToStr(static_cast<std::int64_t>(limit / 1024)) + " KiB";
    return text;
}

// Reads a file the user named for the settings whole, or raises the usage error that says why not.
os::TSmallFile ReadSettingsFile(const std::string &path, const std::string &what, std::size_t limit)
{
    os::TSmallFile file = os::ReadSmallFile(path, limit);
    if (file.status != os::TSmallFile::Read)
        throw EUsageError(RefusedFileText(file.status, what, path, limit));
    return file;
}

TSettingTexts LoadConfig(const TCommandLine &commandLine, const TEnvironment &environment)
{
    std::string path = ConfigPath(commandLine, environment);
    // The default file is optional; a file the user named must be there.
    if (path.empty() || (!commandLine.ConfigFile && !std::filesystem::exists(path)))
        return {};
    return ParseConfigFile(ReadSettingsFile(path, "config file", kConfigFileLimit).Content, path);
}

// The first line of the file, without its line end (a file written by an editor ends with one).
// The file's bytes are wiped once the password is taken out of them.
std::string ReadPasswordFile(const std::string &path, std::vector<std::string> &warnings)
{
    os::TSmallFile file = ReadSettingsFile(path, "password file", kPasswordFileLimit);
    os::TWipeOnExit wipe(file.Content);
    if (file.OthersMayRead)
        warnings.push_back("other users can read the password file " + path + "; make it private (chmod 600)");
    std::string_view password(file.Content);
    password = password.substr(0, password.find('\n'));
    if (password.ends_with('\r'))
        password.remove_suffix(1);
    if (password.empty())
        throw EUsageError("no password in the password file " + path);
    return std::string(password);
}

// Runs password_command and takes the first line of what it printed, without its line end; the
// output's bytes are wiped once the password is taken out of them. Its standard error reaches the
// user as it is: a helper that refreshes a token says there why it could not.
std::string RunPasswordCommand(const std::string &command, const std::function<EUsageError(std::string)> &error)
{
    os::TCommandOutput run = os::RunShellCommand(command, PasswordCommandTimeLimit, kPasswordCommandLimit);
    os::TWipeOnExit wipe(run.Output);
    switch (run.status) {
    case os::TCommandOutput::NotStarted:
        throw error("password_command could not be started");
    case os::TCommandOutput::Failed:
        throw error(run.ExitCode < 0 ? std::string("password_command was ended by a signal")
                                     : "password_command failed with exit status " + IntToStr(run.ExitCode));
    case os::TCommandOutput::TimedOut:
        throw error("password_command did not finish within "
            + (PasswordCommandTimeLimit % 1000 == 0 ? IntToStr(PasswordCommandTimeLimit / 1000) + " seconds"
                                                    : IntToStr(PasswordCommandTimeLimit) + " ms")
            + " and was stopped");
    case os::TCommandOutput::TooLong:
        throw error(
            "password_command printed more than " + IntToStr(std::int64_t(kPasswordCommandLimit / 1024)) + " KiB");
    case os::TCommandOutput::Exited:
        break;
    }
    std::string_view password(run.Output);
    password = password.substr(0, password.find('\n'));
    if (password.ends_with('\r'))
        password.remove_suffix(1);
    if (password.empty())
        throw error("password_command printed no password");
    return std::string(password);
}

// The usage error for a user name or password that would break the command line it goes into;
// it never repeats the value.
EUsageError LoginTextError(const std::string &what)
{
    return EUsageError(what + " must not contain CR, LF or NUL characters");
}

} // namespace

bool BreaksCommandLine(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

TSettingTexts ParseConfigFile(std::string_view text, const std::string &fileName)
{
    TSettingTexts values;
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        std::size_t end = text.find('\n');
        std::string_view line = TrimView(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        const std::string place = fileName + ":" + IntToStr(lineNumber);
        const std::string where = place + ": ";
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            throw EUsageError(where + "expected \"key = value\"");
        std::string key(TrimView(line.substr(0, eq)));
        std::string value(TrimView(line.substr(eq + 1)));
        const TSettingName *setting
            = std::ranges::find_if(kSettingNames, [&](const TSettingName &name) { return key == name.Key; });
        if (setting != std::end(kSettingNames)) {
            values.*setting->Text = value;
            values.Places[key] = place;
        } else if (key == "password")
            throw EUsageError(where
                + "the password is not read from the config file; "
                  "use password_command, --password-file or MAILREADER_PASSWORD");
        else
            throw EUsageError(where + "unknown setting \"" + key + "\"");
    }
    return values;
}

namespace
{

// The program's folder under an XDG base folder: $variable/mailreader when set and not empty, else
// $HOME/underHome/mailreader; empty when neither is set.
std::string XdgFolder(const TEnvironment &environment, const char *variable, const char *underHome)
{
    std::optional<std::string> xdg = environment(variable);
    if (xdg && !xdg->empty())
        return *xdg + "/mailreader";
    std::optional<std::string> home = environment("HOME");
    if (home && !home->empty())
        return *home + "/" + underHome + "/mailreader";
    return {};
}

} // namespace

std::string DefaultConfigPath(const TEnvironment &environment)
{
    const std::string folder = XdgFolder(environment, "XDG_CONFIG_HOME", ".config");
    return folder.empty() ? folder : folder + "/mailreader.conf";
}

std::string DefaultCacheFolder(const TEnvironment &environment)
{
    return XdgFolder(environment, "XDG_CACHE_HOME", ".cache");
}

namespace
{

// Decimal digits for a number from least to most, surrounding blanks allowed.
std::optional<std::int32_t> ParseDecimal(std::string_view text, std::int32_t least, std::int32_t most)
{
    text = TrimView(text);
    if (text.empty() || text.size() > std::to_string(most).size())
        return std::nullopt;
    std::int64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + (c - '0');
    }
    if (number < least || number > most)
        return std::nullopt;
    return static_cast<std::int32_t>(number);
}

} // namespace

std::optional<std::int32_t> ParsePort(std::string_view text) { return ParseDecimal(text, 1, 65535); }

std::optional<std::int32_t> ParseTimeout(std::string_view text) { return ParseDecimal(text, 0, 2147483); }

std::optional<std::int32_t> ParseMessageLimit(std::string_view text) { return ParseDecimal(text, 1, 1 << 20); }

std::int32_t PasswordCommandTimeLimit = 30000;

os::TKeyringAccount KeyringAccount(const TMailSettings &settings)
{
    return { settings.MailHost, settings.MailPort, settings.MailUser };
}

std::optional<TIdPOP3Auth> ParseAuth(std::string_view text)
{
    text = TrimView(text);
    for (auto [name, auth] : { std::pair { "auto", paAuto }, { "user", paUser }, { "apop", paAPOP } }) {
        if (SameText(text, name))
            return auth;
    }
    for (TIdPOP3Auth auth : { paPlain, paLogin, paCramMD5, paScramSHA1, paScramSHA256, paXOAuth2, paOAuthBearer }) {
        if (SameText(text, SASLMechanismName(auth)))
            return auth;
    }
    return std::nullopt;
}

std::optional<TIdPOP3Security> ParseSecurity(std::string_view text)
{
    text = TrimView(text);
    for (auto [name, security] : { std::pair { "none", psNone }, { "stls", psSTLS }, { "tls", psTLS } }) {
        if (SameText(text, name))
            return security;
    }
    return std::nullopt;
}

namespace
{

// The settings the first source gives, and for the rest those the second gives.
TSettingTexts Overlay(const TSettingTexts &over, const TSettingTexts &under)
{
    TSettingTexts texts = under;
    for (const TSettingName &setting : kSettingNames) {
        if (over.*setting.Text) {
            texts.*setting.Text = over.*setting.Text;
            texts.Places.erase(setting.Key);
            if (auto place = over.Places.find(setting.Key); place != over.Places.end())
                texts.Places.insert(*place);
        }
    }
    return texts;
}

// The usage error for a setting's value: prefixed with the config file's "FILE:LINE: " when the
// file gave it, so that the user finds the line to mend.
EUsageError SettingError(const TSettingTexts &given, std::string_view key, const std::string &text)
{
    auto place = given.Places.find(key);
    return EUsageError(place == given.Places.end() ? text : place->second + ": " + text);
}

// The setting's text parsed, or the usage error that says what it must be.
template <typename Parse>
auto Parsed(
    const TSettingTexts &given, std::string_view key, const std::string &text, Parse parse, const char *expected)
{
    auto value = parse(text);
    if (!value)
        throw SettingError(given, key, expected);
    return *value;
}

// A setting of two words, in any case and with surrounding blanks: true for the second, false for
// the first, the usage error for anything else.
bool Choice(const TSettingTexts &given, std::string_view key, const std::string &text, std::string_view no,
    std::string_view yes, const char *expected)
{
    const std::string_view word = TrimView(text);
    if (!SameText(word, no) && !SameText(word, yes))
        throw SettingError(given, key, expected);
    return SameText(word, yes);
}

} // namespace

TSettingTexts GivenSettings(const TCommandLine &commandLine, const TEnvironment &environment)
{
    return Overlay(commandLine.Settings, LoadConfig(commandLine, environment));
}

std::string ConfigPath(const TCommandLine &commandLine, const TEnvironment &environment)
{
    return commandLine.ConfigFile ? *commandLine.ConfigFile : DefaultConfigPath(environment);
}

TMailSettings ResolveSettings(const TCommandLine &commandLine, const TEnvironment &environment,
    const TPasswordPrompt &askPassword, std::vector<std::string> &warnings)
{
    const TSettingTexts given = GivenSettings(commandLine, environment);
    TMailSettings settings;

    if (!given.Host || given.Host->empty())
        throw SettingError(given, "host", "no host: give --host or \"host = ...\" in the config file");
    settings.MailHost = *given.Host;

    if (!given.User || given.User->empty())
        throw SettingError(given, "user", "no user: give --user or \"user = ...\" in the config file");
    settings.MailUser = *given.User;
    // The window checks at Connect instead, where its user sees the box.
    const bool consoleMode = !commandLine.Mode.empty();
    if (consoleMode && BreaksCommandLine(settings.MailUser))
        throw SettingError(given, "user", LoginTextError("the user name").Message());

    if (given.Security)
        settings.MailSecurity
            = Parsed(given, "security", *given.Security, ParseSecurity, "the security must be none, stls or tls");

    settings.MailPort = given.Port
        ? Parsed(given, "port", *given.Port, ParsePort, "the port must be a number from 1 to 65535")
        : TIdPOP3::DefaultPort(settings.MailSecurity);

    // Only opened: TLS reads it when it connects. A device or FIFO would never end there.
    if (given.CAFile) {
        if (os::TSmallFile::Status status = os::CheckReadableFile(*given.CAFile); status != os::TSmallFile::Read)
            throw SettingError(given, "ca_file", RefusedFileText(status, "CA file", *given.CAFile));
        settings.MailCAFile = *given.CAFile;
    }

    if (given.Timeout)
        settings.Timeout = Parsed(given, "timeout", *given.Timeout, ParseTimeout,
            "the time-out must be a number of seconds from 0 to 2147483");

    if (given.MessageLimit)
        settings.MessageLimit = Parsed(given, "message_limit", *given.MessageLimit, ParseMessageLimit,
            "the message limit must be a number of mebibytes from 1 to 1048576");

    if (given.Auth)
        settings.MailAuth = Parsed(given, "auth", *given.Auth, ParseAuth,
            "the auth must be auto, user, apop, plain, login, cram-md5, scram-sha-1, scram-sha-256, xoauth2 or "
            "oauthbearer");

    if (given.Window)
        settings.Window
            = Choice(given, "window", *given.Window, "design", "modern", "the window must be design or modern")
            ? TWindowLayout::Modern
            : TWindowLayout::Design;
    // The modern window is made for today's mail, which the full reading reads.
    if (settings.Window == TWindowLayout::Modern)
        settings.Reading = TReading::Full;
    if (given.Reading)
        settings.Reading
            = Choice(given, "reading", *given.Reading, "design", "full", "the reading must be design or full")
            ? TReading::Full
            : TReading::Design;

    const bool cache = !given.Cache || Choice(given, "cache", *given.Cache, "off", "on", "the cache must be on or off");
    if (cache && !commandLine.NoCache)
        settings.CacheFolder = DefaultCacheFolder(environment);

    // The keyring is looked for only where the environment names a session bus, so that a program
    // started without one (a cron job, a test's fixed environment) never reaches for the user's.
    const bool keyringWanted = !given.PasswordStore
        || Choice(given, "password_store", *given.PasswordStore, "none", "keyring",
            "the password store must be keyring or none");
    if (keyringWanted) {
        const std::optional<std::string> bus = environment("DBUS_SESSION_BUS_ADDRESS");
        if (bus && !bus->empty() && os::KeyringRunning())
            settings.PasswordStore = TPasswordStore::Keyring;
        else if (given.PasswordStore)
            warnings.push_back("password_store = keyring, but no keyring (Secret Service) runs on the session bus; "
                               "no password is remembered");
    }

    // Each source's string is moved, never copied, so that no stray copy of the password is left.
    std::string source;
    if (commandLine.PasswordFile) {
        settings.MailPassword = ReadPasswordFile(*commandLine.PasswordFile, warnings);
        source = "the password file";
    } else if (given.PasswordCommand && !TrimView(*given.PasswordCommand).empty()) {
        settings.MailPassword = RunPasswordCommand(
            *given.PasswordCommand, [&](std::string text) { return SettingError(given, "password_command", text); });
        source = "password_command";
    } else if (std::optional<std::string> fromEnvironment = environment("MAILREADER_PASSWORD");
               fromEnvironment && !fromEnvironment->empty()) {
        settings.MailPassword = std::move(*fromEnvironment);
        source = "MAILREADER_PASSWORD";
    } else if (std::optional<std::string> kept = settings.PasswordStore == TPasswordStore::Keyring
            ? os::KeyringLookup(KeyringAccount(settings))
            : std::nullopt) {
        settings.MailPassword = std::move(*kept);
        os::WipeString(*kept);
        settings.PasswordFromKeyring = true;
        source = "the keyring";
    } else if (std::optional<std::string> typed = askPassword(settings)) {
        settings.MailPassword = std::move(*typed);
        source = "the prompt";
    } else {
        throw EUsageError("no password: give --password-file or password_command, set MAILREADER_PASSWORD, or "
                          "type it at the prompt");
    }
    if (consoleMode && BreaksCommandLine(settings.MailPassword)) {
        os::WipeString(settings.MailPassword);
        throw LoginTextError("the password from " + source);
    }
    return settings;
}

std::string PasswordPrompt(const TMailSettings &settings)
{
    static const char kPrompt[] = "\xBD\xD0\xBF\xE9\xA4\x4A\xB1\x4B\xBD\x58"; // 請輸入密碼 (enter the password)
    std::string note;
    if (settings.MailSecurity == psSTLS)
        note = ", STLS";
    else if (settings.MailSecurity == psTLS)
        note = ", TLS";
    return os::Big5ToCodePage(kPrompt) + " (" + settings.MailUser + "@" + settings.MailHost + note + ")";
}
