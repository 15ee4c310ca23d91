#include "app/CommandLine.h"

#include "MailreaderVersion.h"
#include "app/ConsoleModes.h"

#include <string_view>

namespace
{

// The option's name as it may be shown: never the part after "=", which may be a secret.
std::string ShownOption(std::string_view argument) { return std::string(argument.substr(0, argument.find('='))); }

} // namespace

TCommandLine ParseCommandLine(const std::vector<std::string> &arguments)
{
    TCommandLine line;
    struct ValueOption {
        const char *name;
        std::optional<std::string> TCommandLine::*member;
    };
    const ValueOption valueOptions[] = {
        { "host", &TCommandLine::Host },
        { "port", &TCommandLine::Port },
        { "user", &TCommandLine::User },
        { "password-file", &TCommandLine::PasswordFile },
        { "config", &TCommandLine::ConfigFile },
        { "security", &TCommandLine::Security },
        { "ca-file", &TCommandLine::CAFile },
        { "timeout", &TCommandLine::Timeout },
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        if (!argument.starts_with("--"))
            throw EUsageError("unexpected argument");
        std::string_view name = argument.substr(2);
        std::optional<std::string> inlineValue;
        if (std::size_t eq = name.find('='); eq != std::string_view::npos) {
            inlineValue = std::string(name.substr(eq + 1));
            name = name.substr(0, eq);
        }
        // Takes the option's value from "=value" or from the next argument.
        auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= arguments.size())
                throw EUsageError("option --" + std::string(name) + " needs a value");
            return arguments[++i];
        };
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
        if (name == "password")
            throw EUsageError("a password is never given on the command line (other users can read it there); "
                              "use --password-file or MAILREADER_PASSWORD");
        bool matched = false;
        for (const ValueOption &option : valueOptions) {
            if (name == option.name) {
                line.*option.member = value();
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        if (const TConsoleMode *mode = FindConsoleMode(std::string(name))) {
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
        throw EUsageError("unknown option " + ShownOption(argument));
    }
    return line;
}

std::string UsageSynopsis()
{
    std::string text = "usage: mailreader [--host H] [--port P] [--user U] [--password-file FILE] [--config FILE]\n"
                       "                  [--security none|stls|tls] [--ca-file FILE] [--timeout SECONDS] [--raw]\n"
                       "                  [--no-cache]";
    for (const TConsoleMode &mode : ConsoleModes()) {
        text += " [--";
        text += mode.Option;
        if (mode.Argument) {
            text += ' ';
            text += mode.Argument;
        }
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
        option.resize(std::max<std::size_t>(option.size() + 2, 18), ' ');
        text += option + mode.Help + "\n";
    }
    text += "\n"
            "Settings come from the options, else from the config file ($XDG_CONFIG_HOME/mailreader/\n"
            "mailreader.conf, else ~/.config/mailreader/mailreader.conf, or the file --config names), with\n"
            "lines \"key = value\" for host, port, user, security, ca_file, timeout and cache.\n"
            "Security: none (plaintext, the default), stls (TLS after STLS on the plaintext port) or tls\n"
            "(TLS from the start). The port defaults to 110, or to 995 with tls. The server's certificate\n"
            "must come from a CA the system trusts, or from the one --ca-file names, and be valid for the\n"
            "host name.\n"
            "Cache: on (the default) keeps the headers of the listed messages in $XDG_CACHE_HOME/\n"
            "mailreader/ (else ~/.cache/mailreader/), so that a list fetches only those of new mail; off, or\n"
            "--no-cache, fetches every header each time.\n"
            "The password comes from --password-file, else MAILREADER_PASSWORD, else a prompt.\n"
            "Timeout: a mode gives up on a server that sends nothing for that many seconds (180 unless\n"
            "given; 0 waits for ever). The window waits as long as the server keeps the connection.\n"
            "Texts are printed in UTF-8, or with --raw as the code page's bytes; control bytes inside a\n"
            "field are printed as \\xNN, and in UTF-8 the C1 controls and the bidirectional overrides\n"
            "and isolates as \\uNNNN (--raw leaves those as they are).\n"
            "\n"
            "Exit status: 0 done, 1 an error the window would have shown or output that could not be\n"
            "written, 2 bad usage or settings.\n";
    return text;
}

std::string VersionText() { return std::string("mailreader ") + kMailreaderVersion + "\n"; }
