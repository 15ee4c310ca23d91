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

struct TMailSettings {
    std::string Host;
    std::int32_t Port = 110;
    std::string User;
    std::string Password;
    TIdPOP3Security Security = psNone;
    // A CA file trusted besides the system's store; empty for none.
    std::string CAFile;
    // How long the console modes wait for the server at any one point, in seconds; 0 for ever.
    std::int32_t Timeout = 180;
};

// The values a config file gives; absent keys stay empty.
struct TConfigValues {
    std::optional<std::string> Host;
    std::optional<std::string> Port;
    std::optional<std::string> User;
    std::optional<std::string> Security;
    std::optional<std::string> CAFile;
    std::optional<std::string> Timeout;
};

// Looks up an environment variable; nothing when it is not set.
using TEnvironment = std::function<std::optional<std::string>(const std::string &name)>;

// Parses a config file's text: "key = value" lines, blank lines and "#" comments. Raises
// EUsageError naming the file and line, never the line's text.
TConfigValues ParseConfigFile(std::string_view text, const std::string &fileName);

// $XDG_CONFIG_HOME/mailreader/mailreader.conf, else $HOME/.config/mailreader/mailreader.conf;
// empty when neither variable is set.
std::string DefaultConfigPath(const TEnvironment &environment);

// A port number: decimal digits for a number from 1 to 65535, surrounding blanks allowed.
std::optional<std::int32_t> ParsePort(std::string_view text);

// A time-out in seconds: decimal digits for a number from 0 to 2147483 (the most milliseconds a
// wait can count), surrounding blanks allowed.
std::optional<std::int32_t> ParseTimeout(std::string_view text);

// "none", "stls" or "tls" in any letter case, surrounding blanks allowed.
std::optional<TIdPOP3Security> ParseSecurity(std::string_view text);

// The settings the command line, the config file and the password sources give together. Options
// override the file. Without a port, the port is the security setting's usual one (110, or 995 for
// tls). A CA file must be readable. The password comes from --password-file (its first line), else
// MAILREADER_PASSWORD, else askPassword, which is only asked once everything else is valid and is
// given the settings so far (host, port and user) for its prompt.
// Raises EUsageError for a missing host, user or password, a bad port, security or time-out
// setting, or an unreadable file.
using TPasswordPrompt = std::function<std::optional<std::string>(const TMailSettings &soFar)>;
TMailSettings ResolveSettings(
    const TCommandLine &commandLine, const TEnvironment &environment, const TPasswordPrompt &askPassword);
