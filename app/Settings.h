// The program's settings and where they come from: the command line and the config file, and for
// the password a file, the environment or a prompt. The password is never read from the config file
// or an option, and nothing here writes it anywhere.
//
// Both sources fill the same TSettingTexts, each setting as the text the user wrote; ResolveSettings
// lays the command line over the config file, parses each text and fills in the defaults, giving
// the TMailSettings the form holds. To add a setting:
//   - a field in TSettingTexts and its row in kSettingNames (its option without "--" and its config
//     key): the command line and the config file then both take it, the option over the file;
//   - a field in TMailSettings with its default, and the line in ResolveSettings that parses the
//     text into it (a bad text raises EUsageError, which never repeats the value);
//   - its line in the --help text.
#pragma once

#include "common/IdException.h"
#include "message/Reading.h"
#include "os/Keyring.h"
#include "pop3/IdPOP3.h"
#include "ui/MailWindow.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Bad usage or bad settings: the program prints the message and the usage text, and exits with 2.
class EUsageError : public Exception
{
    using Exception::Exception;
};

// The settings one source gives, as their texts; a setting the source does not give stays empty.
// Checked only when resolved, so that a bad one does not stop --help.
struct TSettingTexts {
    std::optional<std::string> Host;
    std::optional<std::string> Port;
    std::optional<std::string> User;
    // "none", "stls" or "tls".
    std::optional<std::string> Security;
    std::optional<std::string> CAFile;
    // Seconds.
    std::optional<std::string> Timeout;
    // "design" or "full".
    std::optional<std::string> Reading;
    // "on" or "off"; the command line has --no-cache instead.
    std::optional<std::string> Cache;
    // Where the config file gave a setting, "FILE:LINE", by its key: an error in its value names
    // that place. The command line's settings have none.
    std::map<std::string, std::string, std::less<>> Places;
    // Mebibytes.
    std::optional<std::string> MessageLimit;
    // "auto", "user", "apop" or a SASL mechanism's name in lower case.
    std::optional<std::string> Auth;
    // A command line whose output's first line is the password or the OAuth 2.0 token.
    std::optional<std::string> PasswordCommand;
    // "keyring" or "none".
    std::optional<std::string> PasswordStore;
    // "design" or "modern".
    std::optional<std::string> Window;
};

// What a setting is called on the command line and in the config file.
struct TSettingName {
    const char *Option;
    const char *Key;
    std::optional<std::string> TSettingTexts::*Text;
};

inline constexpr TSettingName kSettingNames[] = {
    { "host", "host", &TSettingTexts::Host },
    { "port", "port", &TSettingTexts::Port },
    { "user", "user", &TSettingTexts::User },
    { "security", "security", &TSettingTexts::Security },
    { "ca-file", "ca_file", &TSettingTexts::CAFile },
    { "timeout", "timeout", &TSettingTexts::Timeout },
    { "reading", "reading", &TSettingTexts::Reading },
    // The config file's alone: the command line turns the cache off with --no-cache.
    { "", "cache", &TSettingTexts::Cache },
    // The config file's alone too: only someone who really has such mail needs it.
    { "", "message_limit", &TSettingTexts::MessageLimit },
    { "auth", "auth", &TSettingTexts::Auth },
    // The config file's alone: a command line is where other users can read it, and the file is
    // where the user keeps their own commands.
    { "", "password_command", &TSettingTexts::PasswordCommand },
    { "", "password_store", &TSettingTexts::PasswordStore },
    { "window", "window", &TSettingTexts::Window },
};

// Where a password the user typed may be remembered: nowhere, or the desktop's keyring (see
// os/Keyring.h), where the window remembers it when asked to and every mode reads it.
enum class TPasswordStore { None, Keyring };

// The settings resolved, as the program uses them. The Mail fields are the connection the window's
// Connect opens.
struct TMailSettings {
    std::string MailHost;
    std::int32_t MailPort = 110;
    std::string MailUser;
    // Moved, never copied, from where it was read; whoever holds it last wipes it.
    std::string MailPassword;
    TIdPOP3Security MailSecurity = psNone;
    // How Connect logs in.
    TIdPOP3Auth MailAuth = paAuto;
    // A CA file trusted besides the system's store; empty for none.
    std::string MailCAFile;
    // How long the console modes wait for the server at any one point, in seconds; 0 for ever.
    std::int32_t Timeout = 180;
    // reading = full: texts as Unicode, the message's own text and every attachment.
    // Design unless given; full when the modern window is chosen and the reading is not given.
    TReading Reading = TReading::Design;
    // window = modern: the resizable window instead of the design's fixed one.
    TWindowLayout Window = TWindowLayout::Design;
    // The most mebibytes a View reads of one message, whatever size the server listed for it.
    std::int32_t MessageLimit = 1024;
    // The keyring where password_store asks for it (by default) and a Secret Service runs.
    TPasswordStore PasswordStore = TPasswordStore::None;
    // Whether MailPassword came from the keyring: a login that refuses it removes it there.
    bool PasswordFromKeyring = false;
    // Where Receive keeps the headers it fetched, by server, port, user and unique id, to fetch
    // only those of new mail the next time; empty for no cache.
    std::string CacheFolder;
};

struct TCommandLine;

// Looks up an environment variable; nothing when it is not set.
using TEnvironment = std::function<std::optional<std::string>(const std::string &name)>;

// Parses a config file's text: "key = value" lines, blank lines and "#" comments. Raises
// EUsageError naming the file and line, never the line's text.
TSettingTexts ParseConfigFile(std::string_view text, const std::string &fileName);

// $XDG_CONFIG_HOME/mailreader/mailreader.conf, else $HOME/.config/mailreader/mailreader.conf;
// empty when neither variable is set.
std::string DefaultConfigPath(const TEnvironment &environment);

// $XDG_CACHE_HOME/mailreader, else $HOME/.cache/mailreader; empty when neither variable is set.
std::string DefaultCacheFolder(const TEnvironment &environment);

// The config file the program reads: --config's, else DefaultConfigPath.
std::string ConfigPath(const TCommandLine &commandLine, const TEnvironment &environment);

// The settings the command line and the config file give together, options over the file, as
// texts; nothing is checked yet. Raises EUsageError for a config file that cannot be read.
TSettingTexts GivenSettings(const TCommandLine &commandLine, const TEnvironment &environment);

// Whether the text holds CR, LF or NUL. A user name or password that does would end the POP3 command
// it goes into early and send the rest to the server as commands of its own ("DELE 1").
bool BreaksCommandLine(std::string_view text);

// A port number: decimal digits for a number from 1 to 65535, surrounding blanks allowed.
std::optional<std::int32_t> ParsePort(std::string_view text);

// A time-out in seconds: decimal digits for a number from 0 to 2147483 (the most milliseconds a
// wait can count), surrounding blanks allowed.
std::optional<std::int32_t> ParseTimeout(std::string_view text);

// A message limit in mebibytes: decimal digits for a number from 1 to 1048576 (a tebibyte).
std::optional<std::int32_t> ParseMessageLimit(std::string_view text);

// "none", "stls" or "tls" in any letter case, surrounding blanks allowed.
std::optional<TIdPOP3Security> ParseSecurity(std::string_view text);

// "auto", "user", "apop", "plain", "login", "cram-md5", "scram-sha-1", "scram-sha-256", "xoauth2" or
// "oauthbearer" in any letter case, surrounding blanks allowed.
std::optional<TIdPOP3Auth> ParseAuth(std::string_view text);

// The account whose password the keyring keeps for these settings.
os::TKeyringAccount KeyringAccount(const TMailSettings &settings);

// How long password_command may run, in milliseconds; a test makes it short.
extern std::int32_t PasswordCommandTimeLimit;

// The settings the command line, the config file and the password sources give together. Options
// override the file. Without a port, the port is the security setting's usual one (110, or 995 for
// tls). A CA file must be a regular file that can be opened; it is not read here. The password
// comes from --password-file (its first line, which must not be empty), else MAILREADER_PASSWORD,
// else askPassword, which is only asked once everything else is valid and is given the settings so
// far (host, port and user) for its prompt. Before the prompt comes the keyring, where password_store
// asks for it (the default) and the environment names a session bus on which a Secret Service runs;
// otherwise the store is none, silently unless password_store = keyring was given. The config and password files must
// be regular files of a few kilobytes at most. password_command, when the config file gives it, comes between the
// password file and the environment: its output's first line is the password, and a command that fails, takes longer
// than PasswordCommandTimeLimit or prints nothing is a usage error naming the setting. What the user should know but
// that does not stop the program (a password file others can read) is added to warnings, each a sentence without line
// end. Raises EUsageError for a missing host, user or password, a bad port, security or time-out setting, or an
// unreadable file; in a console mode also for a user name or password that BreaksCommandLine (the window refuses those
// at Connect, in a box its user sees). An error in a setting the config file gave begins with the file and line,
// "FILE:LINE: ".
using TPasswordPrompt = std::function<std::optional<std::string>(const TMailSettings &soFar)>;
TMailSettings ResolveSettings(const TCommandLine &commandLine, const TEnvironment &environment,
    const TPasswordPrompt &askPassword, std::vector<std::string> &warnings);

// The password prompt for these settings, in the running code page: "請輸入密碼 (user@host)", with
// ", STLS" or ", TLS" after the host when the password travels protected.
std::string PasswordPrompt(const TMailSettings &settings);
