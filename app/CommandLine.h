// The program's command line: which settings it gives and which mode it asks for.
#pragma once

#include "app/Settings.h"

#include <optional>
#include <string>
#include <vector>

struct TCommandLine {
    // The settings the options give; they override the config file's.
    TSettingTexts Settings;
    std::optional<std::string> PasswordFile;
    std::optional<std::string> ConfigFile;
    // With --view: the folder every attachment of the message is saved into.
    std::optional<std::string> SaveAttachments;
    // The console mode's option without its dashes ("check"), empty for the window.
    std::string Mode;
    std::string ModeArgument;
    bool Help = false;
    bool Version = false;
    // Print the code page's bytes as they are instead of converting them to UTF-8.
    bool Raw = false;
    // Fetch every header afresh, whatever the config file says of the cache.
    bool NoCache = false;
};

// Parses the arguments after the program name. Options take their value as the next argument or
// after "=". Raises EUsageError; its message never repeats an option's value, so that a password
// typed by mistake on the command line is not printed back.
TCommandLine ParseCommandLine(const std::vector<std::string> &arguments);

// The synopsis line, and the whole text --help prints.
std::string UsageSynopsis();
std::string UsageText();

// What --version prints: the program's name and its version.
std::string VersionText();
