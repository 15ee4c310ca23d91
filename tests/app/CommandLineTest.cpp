/*
 * Checks that ParseCommandLine turns an argument vector into a TCommandLine: connection settings,
 * password and config file paths, the mode and its argument, and the flags. It also checks that
 * each misuse throws an EUsageError with a fixed message, and that the usage text lists the
 * options. Password-like values ("hunter2") are used to prove that no message repeats what the
 * user typed.
 */
#include "app/CommandLine.h"

#include "support/NamedCases.h"

#include <gtest/gtest.h>

namespace
{

TEST(CommandLine, OptionsWithSeparateAndInlineValues)
{
    // Options take their value either as the next argument or after "="; "--check" takes none and
    // sets Mode to "check".
    TCommandLine line = ParseCommandLine(
        { "--host", "pop.example", "--port=995", "--user", "me", "--password-file", "/p", "--config=/c", "--check" });
    EXPECT_EQ(line.Settings.Host, "pop.example");
    EXPECT_EQ(line.Settings.Port, "995");
    EXPECT_EQ(line.Settings.User, "me");
    EXPECT_EQ(line.PasswordFile, "/p");
    EXPECT_EQ(line.ConfigFile, "/c");
    EXPECT_EQ(line.Mode, "check");
    EXPECT_FALSE(line.Help);
}

TEST(CommandLine, SecurityAndCAFile)
{
    TCommandLine line = ParseCommandLine({ "--security", "tls", "--ca-file=/etc/ca.pem" });
    EXPECT_EQ(line.Settings.Security, "tls");
    EXPECT_EQ(line.Settings.CAFile, "/etc/ca.pem");
    // An option that was not given compares false, unlike one given an empty value.
    EXPECT_FALSE(ParseCommandLine({}).Settings.Security);
}

TEST(CommandLine, Reading)
{
    EXPECT_EQ(ParseCommandLine({ "--reading", "full", "--list" }).Settings.Reading, "full");
    EXPECT_EQ(ParseCommandLine({ "--reading=design" }).Settings.Reading, "design");
    EXPECT_FALSE(ParseCommandLine({}).Settings.Reading);
    EXPECT_NE(UsageText().find("[--reading design|full]"), std::string::npos);
    EXPECT_EQ(ParseCommandLine({ "--window", "modern" }).Settings.Window, "modern");
    EXPECT_NE(UsageText().find("[--window design|modern]"), std::string::npos);
}

TEST(CommandLine, NoModeMeansTheWindow)
{
    TCommandLine line = ParseCommandLine({ "--host", "h" });
    EXPECT_EQ(line.Mode, "");
    EXPECT_TRUE(ParseCommandLine({ "--help" }).Help);
    // "--user=" is an empty value given inline, while "--host" with nothing after it is the "needs
    // a value" error in the bad-usage table.
    EXPECT_EQ(ParseCommandLine({ "--user=" }).Settings.User, "");
    EXPECT_FALSE(ParseCommandLine({}).NoCache);
    EXPECT_TRUE(ParseCommandLine({ "--no-cache", "--list" }).NoCache);
}

struct BadUsageRow {
    const char *name;
    std::vector<std::string> arguments;
    const char *message;
};

// Each row names its case, gives the arguments and the exact message expected. Every message is
// also checked not to contain "hunter2", so an unknown option is named without its value, and a
// password option is refused before its value is read.
const BadUsageRow kBadUsage[] = {
    { "unknown_option", { "--hots", "h" }, "unknown option --hots" },
    { "unknown_option_value_not_echoed", { "--secret=hunter2" }, "unknown option --secret" },
    { "password_option_refused", { "--password", "hunter2" },
        "a password is never given on the command line (other users can read it there); "
        "use --password-file or MAILREADER_PASSWORD" },
    { "password_option_inline_refused", { "--password=hunter2" },
        "a password is never given on the command line (other users can read it there); "
        "use --password-file or MAILREADER_PASSWORD" },
    { "missing_value", { "--host" }, "option --host needs a value" },
    { "positional_argument", { "hunter2" }, "unexpected argument" },
    { "single_dash", { "-h" }, "unexpected argument" },
    { "flag_with_value", { "--check=hunter2" }, "option --check takes no value" },
    { "no_cache_with_value", { "--no-cache=yes" }, "option --no-cache takes no value" },
    { "two_modes", { "--check", "--check" }, "choose one of the modes, not --check and --check" },
    { "view_hexadecimal", { "--view", "0x1" }, "option --view needs a message number in decimal digits" },
    { "view_dollar_hexadecimal", { "--view=$1" }, "option --view needs a message number in decimal digits" },
    { "view_plus_sign", { "--view", "+1" }, "option --view needs a message number in decimal digits" },
    { "view_minus_sign", { "--view", "-1" }, "option --view needs a message number in decimal digits" },
    { "view_leading_blank", { "--view", " 1" }, "option --view needs a message number in decimal digits" },
    { "view_empty", { "--view=" }, "option --view needs a message number in decimal digits" },
};

class BadUsageTable : public testing::TestWithParam<BadUsageRow>
{
};

// FAIL is reached only when nothing was thrown. Any exception other than EUsageError leaves the
// test as an error.
TEST_P(BadUsageTable, ExplainsWithoutRepeatingValues)
{
    try {
        ParseCommandLine(GetParam().arguments);
        FAIL() << "no error";
    } catch (const EUsageError &error) {
        EXPECT_EQ(error.Message(), GetParam().message);
        EXPECT_EQ(error.Message().find("hunter2"), std::string::npos);
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, BadUsageTable, testing::ValuesIn(kBadUsage), CaseName());

TEST(CommandLine, ViewTakesDecimalDigits)
{
    // The mode argument keeps the digits as given, so leading zeros stay: "007" stays "007".
    EXPECT_EQ(ParseCommandLine({ "--view", "12" }).ModeArgument, "12");
    EXPECT_EQ(ParseCommandLine({ "--view=007" }).ModeArgument, "007");
}

TEST(CommandLine, UsageListsTheModes)
{
    EXPECT_NE(UsageText().find("[--check]"), std::string::npos);
    EXPECT_NE(UsageSynopsis().find("--password-file FILE"), std::string::npos);
}

} // namespace
