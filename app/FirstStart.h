// The window's first start: a program that does not know its mailbox (no host from the command line
// or the config file) asks for it in the account dialog and keeps the answer in the
// config file, so that a start from the desktop's menu, where nobody sees a line on stderr, shows
// what is missing. The password is never written: it is asked for as at every start.
#pragma once

#include "app/Settings.h"

#include <string>
#include <string_view>

struct TCommandLine;
class TAccountDialog;

// Whether the settings name no mail server: nothing is configured yet.
bool AccountMissing(const TSettingTexts &given);

// The account dialog with its captions and check, its fields filled in from given.
void PrepareAccountDialog(TAccountDialog &dialog, const TSettingTexts &given);

// Why the dialog's values will not do as settings, empty when they will.
std::string CheckAccount(const TAccountDialog &dialog);

// The settings the accepted dialog holds, as the config file's texts.
TSettingTexts AccountSettings(const TAccountDialog &dialog);

// A config file's text with the account's settings: the existing text's comments and other settings
// kept in their places, its lines for the account's keys dropped, and the account's lines added at
// the end.
std::string ConfigWithAccount(std::string_view existing, const TSettingTexts &account);

// Asks for the account in the dialog. On OK the values become commandLine's settings (for this run,
// as options would) and are written into the config file at configPath (made 0600 in a 0700 folder,
// or replaced whole with its other lines kept); one that cannot be written is reported in a box
// and the values still hold for this run. False when the user cancelled.
bool AskAccount(TCommandLine &commandLine, const TSettingTexts &given, const std::string &configPath);

// Writes "reading = " reading into the config file at configPath, its other lines kept; false when
// it could not (a file that cannot be read or parsed is left as it is).
bool WriteReading(const std::string &configPath, const std::string &reading);

// The dialog's server, port, user and security (as AskAccount leaves them in the command line's
// settings) taken into resolved settings, for the next Connect; a value that does not parse leaves
// the setting as it was, a missing port is the security's usual one.
void ApplyAccount(TMailSettings &settings, const TSettingTexts &account);
