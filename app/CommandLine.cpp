/*
 * Turns the program's arguments into a TCommandLine and builds the help and version texts.
 * ParseCommandLine reads each argument as "--name" or "--name=value" and sends it to a flag, a
 * string slot or a console mode. A string slot is a fixed field or one of the Settings texts,
 * reached through kSettingNames' member pointers. Anything else raises EUsageError, whose text
 * uses only the option's name. UsageSynopsis and UsageText take their mode lines from
 * ConsoleModes(), so a row added to that table shows up in both.
 */
#include "app/CommandLine.h"

#include "MailreaderVersion.h"
#include "app/ConsoleModes.h"

#include <string_view>

namespace
{

// The option's name as it may be shown: never the part after "=", which may be a secret.
std::string ShownOption(std::string_view argument) { return std::string(argument.substr(0, argument.find('='))); }

} // namespace

// Options may come in any order, and a value option given twice keeps its last value ("--host a
// --host b" gives "b"), because each one overwrites its slot.
TCommandLine ParseCommandLine(const std::vector<std::string> &arguments)
{
    TCommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        // Every argument is an option; a bare word such as a message number is taken only as the
        // value of the option before it.
        if (!argument.starts_with("--"))
            throw EUsageError("unexpected argument");
        std::string_view name = argument.substr(2);
        std::optional<std::string> inlineValue;
        // "--port=995" splits into name "port" and inline value "995". "--help=" also has an
        // inline value, the empty one, so flag() rejects it.
        if (std::size_t eq = name.find('='); eq != std::string_view::npos) {
            inlineValue = std::string(name.substr(eq + 1));
            name = name.substr(0, eq);
        }
        // Takes the option's value from "=value" or from the next argument.
        auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            // When the value is taken from the next argument, i moves past it, so the loop does
            // not read that value again as an option.
            if (i + 1 >= arguments.size())
                throw EUsageError("option --" + std::string(name) + " needs a value");
            return arguments[++i];
        };
        // Called by every option that takes no value, before its field is set, so "--raw=1" fails
        // instead of quietly ignoring "=1".
        auto flag = [&] {
            if (inlineValue)
                throw EUsageError("option --" + std::string(name) + " takes no value");
        };

        if (name == "help") {
            flag();
            line.Help = true;
            continue;
        }
        if (name == "version") {
            flag();
            line.Version = true;
            continue;
        }
        if (name == "raw") {
            flag();
            line.Raw = true;
            continue;
        }
        if (name == "no-cache") {
            flag();
            line.NoCache = true;
            continue;
        }
        // This is refused whether or not a value follows. The error is raised before value() runs,
        // so a password given here is never read or printed.
        if (name == "password")
            throw EUsageError("a password is never given on the command line (other users can read it there); "
                              "use --password-file or MAILREADER_PASSWORD");
        // Points to the optional string that a value option fills. It stays null for names that
        // are not value options, and those names go on to the mode table.
        std::optional<std::string> *target = nullptr;
        if (name == "password-file")
            target = &line.PasswordFile;
        else if (name == "config")
            target = &line.ConfigFile;
        else if (name == "save-attachments")
            target = &line.SaveAttachments;
        // kSettingNames maps an option name to a member pointer into TSettingTexts. One option is
        // enough to add a setting, with no branch here.
        for (const TSettingName &setting : kSettingNames) {
            if (name == setting.Option)
                target = &(line.Settings.*setting.Text);
        }
        if (target) {
            *target = value();
            continue;
        }
        // A mode is asked for by its own option, "--view 3" for example. The table says whether
        // that option takes an argument.
        if (const TConsoleMode *mode = FindConsoleMode(std::string(name))) {
            // Only one mode per run: "--view 1 --list" fails with "choose one of the modes, not
            // --view and --list".
            if (!line.Mode.empty())
                throw EUsageError("choose one of the modes, not --" + line.Mode + " and --" + mode->Option);
            line.Mode = mode->Option;
            if (mode->Argument) {
                line.ModeArgument = value();
                if (mode->ArgumentValid && !mode->ArgumentValid(line.ModeArgument))
                    throw EUsageError("option --" + line.Mode + " needs " + mode->ArgumentExpected);
            } else {
                flag();
            }
            continue;
        }
        // ShownOption keeps the dashes and cuts at "=": "--pasword=x" is reported as "--pasword".
        throw EUsageError("unknown option " + ShownOption(argument));
    }
    // This is checked after the loop because "--save-attachments DIR" may come before "--view N".
    if (line.SaveAttachments && line.Mode != "view")
        throw EUsageError("option --save-attachments goes with --view");
    return line;
}

std::string UsageSynopsis()
{
    std::string text = "usage: mailreader [--host H] [--port P] [--user U] [--password-file FILE] [--config FILE]\n"
                       "                  [--security none|stls|tls] [--ca-file FILE] [--auth MECHANISM]\n"
                       "                  [--timeout SECONDS] [--reading design|full] [--window design|modern]\n"
                       "                  [--no-cache] [--raw]";
    // Each mode from the table adds " [--option ARG]". An argument name appears only where
    // Argument is not null.
    for (const TConsoleMode &mode : ConsoleModes()) {
        text += " [--";
        text += mode.Option;
        if (mode.Argument) {
            text += ' ';
            text += mode.Argument;
        }
        // Placed inside view's brackets, so the synopsis shows that --save-attachments goes only
        // with --view.
        if (std::string_view(mode.Option) == "view")
            text += " [--save-attachments DIR]";
        text += ']';
    }
    return text + "\n                  | --version | --help\n";
}

std::string UsageText()
{
    std::string text = UsageSynopsis();
    text += "\n"
            "Without a mode it opens the window. A mode runs the window's commands and prints what the\n"
            "window would show:\n";
    for (const TConsoleMode &mode : ConsoleModes()) {
        std::string option
            = std::string("  --") + mode.Option + (mode.Argument ? std::string(" ") + mode.Argument : "");
        // Pads the option column to at least 18 characters and leaves at least two spaces before
        // the help text. "  --view N" (10 characters) becomes 18, and a 17-character option
        // becomes 19.
        option.resize(std::max<std::size_t>(option.size() + 2, 18), ' ');
        text += option + mode.Help + "\n";
    }
    text += "  --save-attachments DIR\n"
            "                  with --view: also save every attachment of the message into DIR, which\n"
            "                  must exist, under its own name made safe (never replacing a file: \" (1)\"\n"
            "                  and so on go before the extension); each saved file's path goes to stderr\n";
    text += "\n"
            "Settings come from the options, else from the config file ($XDG_CONFIG_HOME/mailreader/\n"
            "mailreader.conf, else ~/.config/mailreader/mailreader.conf, or the file --config names), with\n"
            "lines \"key = value\" for host, port, user, security, ca_file, auth, timeout, reading, cache,\n"
            "message_limit, password_command, password_store and window.\n"
            "Security: none (plaintext, the default), stls (TLS after STLS on the plaintext port) or tls\n"
            "(TLS from the start). The port defaults to 110, or to 995 with tls. The server's certificate\n"
            "must come from a CA the system trusts, or from the one --ca-file names, and be valid for the\n"
            "host name.\n"
            "Cache: on (the default) keeps the headers of the listed messages in $XDG_CACHE_HOME/\n"
            "mailreader/ (else ~/.cache/mailreader/), so that a list fetches only those of new mail; off, or\n"
            "--no-cache, fetches every header each time.\n"
            "Auth: auto (the default) takes the strongest SASL mechanism the server announces in CAPA\n"
            "(SCRAM-SHA-256, SCRAM-SHA-1, CRAM-MD5, PLAIN, LOGIN), else USER and PASS; user, apop, plain,\n"
            "login, cram-md5, scram-sha-1, scram-sha-256, xoauth2 and oauthbearer name one way. With\n"
            "xoauth2 and oauthbearer the password is an OAuth 2.0 access token.\n"
            "The password comes from --password-file, else the first line that password_command (a\n"
            "command line run with /bin/sh -c, for at most 30 seconds) prints, else MAILREADER_PASSWORD,\n"
            "else the desktop's keyring, else a prompt. password_store = keyring (the default where a\n"
            "Secret Service runs on the session bus) lets the window's password dialog remember the\n"
            "password there; none turns the keyring off.\n"
            "Timeout: a mode gives up on a server that sends nothing for that many seconds (180 unless\n"
            "given; 0 waits for ever). The window waits as long as the server keeps the connection.\n"
            "Reading: design (the default) reads mail as the program always has, in Big5; full reads\n"
            "texts as Unicode: every charset, the message's own text (HTML as text), every attachment.\n"
            "Window: design (the default) opens the window as it has always been; modern opens a\n"
            "resizable one: the list above the message, the attachments beside it, a menu, a tool bar\n"
            "and a status bar. It reads in full unless the reading is given.\n"
            "Texts are printed in UTF-8, or with --raw as the code page's bytes; control bytes inside a\n"
            "field are printed as \\xNN, and in UTF-8 the C1 controls and the bidirectional overrides\n"
            "and isolates as \\uNNNN (--raw leaves those as they are).\n"
            "\n"
            "Exit status: 0 done, 1 an error the window would have shown or output that could not be\n"
            "written, 2 bad usage or settings.\n";
    return text;
}

std::string VersionText() { return std::string("mailreader ") + kMailreaderVersion + "\n"; }
