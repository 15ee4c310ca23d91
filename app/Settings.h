// The connection settings and where they come from: the command line, the config file, and for the
// password a file, the environment or a prompt. The password is never read from the config file
// or an option, and nothing here writes it anywhere.
#pragma once

#include "app/CommandLine.h"
#include "pop3/IdPOP3.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TMailSettings {
    std::string Host;
    std::int32_t Port = 110;
    std::string User;
    std::string Password;
    TIdPOP3Security Security = psNone;
    // A CA file trusted besides the system's store; empty for none.
    std::string CAFile;
    // What the user should know but that does not stop the program (a password file others can
    // read), each a sentence without line end.
    std::vector<std::string> Warnings;
    // How long the console modes wait for the server at any one point, in seconds; 0 for ever.
    std::int32_t Timeout = 180;
    // Where the headers of listed messages are kept between runs; empty for no cache.
    std::string CacheFolder;
};

// The values a config file gives; absent keys stay empty.
struct TConfigValues {
    std::optional<std::string> Host;
    std::optional<std::string> Port;
    std::optional<std::string> User;
    std::optional<std::string> Security;
    std::optional<std::string> CAFile;
    std::optional<std::string> Timeout;
    std::optional<std::string> Cache;
};

// Looks up an environment variable; nothing when it is not set.
using TEnvironment = std::function<std::optional<std::string>(const std::string &name)>;

// Parses a config file's text: "key = value" lines, blank lines and "#" comments. Raises
// EUsageError naming the file and line, never the line's text.
TConfigValues ParseConfigFile(std::string_view text, const std::string &fileName);

// $XDG_CONFIG_HOME/mailreader/mailreader.conf, else $HOME/.config/mailreader/mailreader.conf;
// empty when neither variable is set.
std::string DefaultConfigPath(const TEnvironment &environment);

// $XDG_CACHE_HOME/mailreader, else $HOME/.cache/mailreader; empty when neither variable is set.
std::string DefaultCacheFolder(const TEnvironment &environment);

// Whether the text holds CR, LF or NUL. A user name or password that does would end the POP3 command
// it goes into early and send the rest to the server as commands of its own ("DELE 1").
bool BreaksCommandLine(std::string_view text);

// A port number: decimal digits for a number from 1 to 65535, surrounding blanks allowed.
std::optional<std::int32_t> ParsePort(std::string_view text);

// A time-out in seconds: decimal digits for a number from 0 to 2147483 (the most milliseconds a
// wait can count), surrounding blanks allowed.
std::optional<std::int32_t> ParseTimeout(std::string_view text);

// "none", "stls" or "tls" in any letter case, surrounding blanks allowed.
std::optional<TIdPOP3Security> ParseSecurity(std::string_view text);

// The settings the command line, the config file and the password sources give together. Options
// override the file. Without a port, the port is the security setting's usual one (110, or 995 for
// tls). A CA file must be a regular file that can be opened; it is not read here. The password
// comes from --password-file (its first line, which must not be empty), else MAILREADER_PASSWORD,
// else askPassword, which is only asked once everything else is valid and is given the settings so
// far (host, port and user) for its prompt. The config and password files must be regular files of
// a few kilobytes at most.
// Raises EUsageError for a missing host, user or password, a bad port, security or time-out
// setting, or an unreadable file; in a console mode also for a user name or password that BreaksCommandLine (the
// window refuses those at Connect, in a box its user sees).
using TPasswordPrompt = std::function<std::optional<std::string>(const TMailSettings &soFar)>;
TMailSettings ResolveSettings(
    const TCommandLine &commandLine, const TEnvironment &environment, const TPasswordPrompt &askPassword);
