#include "app/FirstStart.h"

#include "app/CommandLine.h"
#include "common/IdGlobal.h"
#include "os/CharsetDecoder.h"
#include "os/File.h"
#include "ui/AccountDialog.h"
#include "ui/Application.h"

#include <algorithm>
#include <filesystem>

namespace
{

// The dialog's texts are Big5 bytes, as all of the window's; each field names its config key too.
const char kTitle[] = "\xB3\x5D\xA9\x77\xAB\x48\xBD\x63"; // 設定信箱 (set up the mailbox)
const char kHost[] = "\xA6\xF8\xAA\x41\xBE\xB9"; // 伺服器 (server)
const char kPort[] = "\xB3\x73\xB1\xB5\xB0\xF0"; // 連接埠 (port)
const char kSecurity[] = "\xA5\x5B\xB1\x4B"; // 加密 (encryption)
const char kUser[] = "\xA8\xCF\xA5\xCE\xAA\xCC\xA6\x57\xBA\xD9"; // 使用者名稱 (user name)
const char kReading[] = "\xC5\xAA\xAB\x48\xA4\xE8\xA6\xA1"; // 讀信方式 (how mail is read)

// The choices as the config file writes them, in the order of the dialog's lists.
constexpr const char *kSecurities[] = { "none", "stls", "tls" };
constexpr const char *kReadings[] = { "design", "full" };

// The keys the dialog sets.
constexpr std::string_view kAccountKeys[] = { "host", "port", "user", "security", "reading" };

std::string Caption(const char *big5, const char *key) { return os::Big5ToCodePage(big5) + " (" + key + ")"; }

// The position of text among choices, else 0.
template <std::size_t N> int ChoiceIndex(const std::optional<std::string> &text, const char *const (&choices)[N])
{
    if (text)
        for (std::size_t i = 0; i < N; ++i)
            if (SameText(TrimView(*text), choices[i]))
                return static_cast<int>(i);
    return 0;
}

// Whether the text holds a byte that a config line or a command line cannot carry: a control byte
// (a line end would start a setting of its own) or, where blank is true, a blank.
bool HasBadByte(std::string_view text, bool blank)
{
    return std::ranges::any_of(text, [blank](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || (blank && byte == ' ');
    });
}

} // namespace

bool AccountMissing(const TSettingTexts &given) { return !given.Host || given.Host->empty(); }

void PrepareAccountDialog(TAccountDialog &dialog, const TSettingTexts &given)
{
    dialog.Title = os::Big5ToCodePage(kTitle);
    dialog.HostCaption = Caption(kHost, "host");
    dialog.PortCaption = Caption(kPort, "port");
    dialog.SecurityCaption = Caption(kSecurity, "security");
    dialog.UserCaption = Caption(kUser, "user");
    dialog.ReadingCaption = Caption(kReading, "reading");
    dialog.SecurityChoices = { "none", "STLS", "TLS" };
    dialog.ReadingChoices = { "design", "full" };
    dialog.Host = given.Host.value_or("");
    dialog.Port = given.Port.value_or("");
    dialog.User = given.User.value_or("");
    dialog.Security = ChoiceIndex(given.Security, kSecurities);
    dialog.Reading = ChoiceIndex(given.Reading, kReadings);
    dialog.OnCheck = CheckAccount;
}

std::string CheckAccount(const TAccountDialog &dialog)
{
    if (TrimView(dialog.Host).empty())
        return "Enter the name or address of the mail server.";
    if (HasBadByte(TrimView(dialog.Host), true))
        return "The server's name must not contain blanks or control characters.";
    if (!TrimView(dialog.Port).empty() && !ParsePort(dialog.Port))
        return "The port must be a number from 1 to 65535, or empty for the usual one.";
    if (TrimView(dialog.User).empty())
        return "Enter the user name.";
    if (HasBadByte(dialog.User, false))
        return "The user name must not contain control characters.";
    if (dialog.Security < 0 || dialog.Security >= static_cast<int>(std::size(kSecurities)) || dialog.Reading < 0
        || dialog.Reading >= static_cast<int>(std::size(kReadings)))
        return "Choose the security and the reading.";
    return {};
}

TSettingTexts AccountSettings(const TAccountDialog &dialog)
{
    TSettingTexts account;
    account.Host = std::string(TrimView(dialog.Host));
    if (!TrimView(dialog.Port).empty())
        account.Port = std::string(TrimView(dialog.Port));
    account.User = std::string(TrimView(dialog.User));
    account.Security = kSecurities[dialog.Security];
    account.Reading = kReadings[dialog.Reading];
    return account;
}

std::string ConfigWithAccount(std::string_view existing, const TSettingTexts &account)
{
    std::string text;
    while (!existing.empty()) {
        const std::size_t end = existing.find('\n');
        const std::string_view line = existing.substr(0, end);
        existing.remove_prefix(end == std::string_view::npos ? existing.size() : end + 1);
        const std::string_view trimmed = TrimView(line);
        const std::size_t eq = trimmed.find('=');
        const bool accountLine = !trimmed.starts_with('#') && eq != std::string_view::npos
            && std::ranges::find(kAccountKeys, TrimView(trimmed.substr(0, eq))) != std::end(kAccountKeys);
        if (!accountLine)
            text.append(line).append("\n");
    }
    for (const TSettingName &setting : kSettingNames) {
        if (account.*setting.Text
            && std::ranges::find(kAccountKeys, std::string_view(setting.Key)) != std::end(kAccountKeys))
            text.append(setting.Key).append(" = ").append(*(account.*setting.Text)).append("\n");
    }
    return text;
}

namespace
{

// Writes the config file whole, beside the old one first, private to the user; false when it
// could not be done (the old file is then as it was).
bool WriteConfig(const std::string &path, const TSettingTexts &account)
{
    std::string existing;
    if (std::error_code ignored; std::filesystem::exists(path, ignored)) {
        os::TSmallFile file = os::ReadSmallFile(path, 16 * 1024);
        if (file.status != os::TSmallFile::Read)
            return false;
        existing = std::move(file.Content);
    }
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (!folder.empty() && !os::MakePrivateFolder(folder))
        return false;
    std::unique_ptr<os::TFileReplacement> file = os::TFileReplacement::Begin(path);
    return file && file->Write(ConfigWithAccount(existing, account)) && file->Commit();
}

} // namespace

bool AskAccount(TCommandLine &commandLine, const TSettingTexts &given, const std::string &configPath)
{
    TAccountDialog dialog;
    PrepareAccountDialog(dialog, given);
    if (!dialog.Execute())
        return false;
    const TSettingTexts account = AccountSettings(dialog);
    for (const TSettingName &setting : kSettingNames)
        if (account.*setting.Text)
            commandLine.Settings.*setting.Text = account.*setting.Text;
    if (!WriteConfig(configPath, account))
        Application().MessageBox(
            "The settings could not be saved in " + configPath + "; they hold until the program ends.",
            Application().Title, TMsgBoxIcon::Warning);
    return true;
}

bool WriteReading(const std::string &configPath, const std::string &reading)
{
    // The file's own account lines are written back as they were, with the reading changed.
    TSettingTexts texts;
    if (std::error_code ignored; std::filesystem::exists(configPath, ignored)) {
        os::TSmallFile file = os::ReadSmallFile(configPath, 16 * 1024);
        if (file.status != os::TSmallFile::Read)
            return false;
        try {
            texts = ParseConfigFile(file.Content, configPath);
        } catch (const EUsageError &) {
            return false;
        }
    }
    texts.Reading = reading;
    return WriteConfig(configPath, texts);
}

void ApplyAccount(TMailSettings &settings, const TSettingTexts &account)
{
    if (account.Host)
        settings.MailHost = *account.Host;
    if (account.User)
        settings.MailUser = *account.User;
    if (account.Security)
        if (std::optional<TIdPOP3Security> security = ParseSecurity(*account.Security))
            settings.MailSecurity = *security;
    std::optional<std::int32_t> port = account.Port ? ParsePort(*account.Port) : std::nullopt;
    settings.MailPort = port ? *port : TIdPOP3::DefaultPort(settings.MailSecurity);
}
