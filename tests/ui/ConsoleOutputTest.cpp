// What the command-line backend prints: CR LF as line ends, other control bytes escaped.
#include "os/CodePage.h"
#include "support/NamedCases.h"
#include "ui/ConsoleBackend.h"

#include <gtest/gtest.h>
#include <sstream>

namespace
{

struct OutputRow {
    const char *name;
    std::string text;
    std::string printed; // with RawOutput, so that the bytes are compared as they are
};

const OutputRow kOutputs[] = {
    { "crlf_lines", "a\r\nb", "a\nb\n" },
    { "line_end_kept_once", "a\r\n", "a\n" },
    { "empty_lines", "\r\n\r\n", "\n\n" },
    { "empty_text", "", "\n" },
    { "lone_cr_escaped", "a\r\r\nb\r", "a\\x0D\nb\\x0D\n" },
    { "lf_alone_is_a_line_end", "a\nb", "a\nb\n" },
    { "tab_kept", "a\tb", "a\tb\n" },
    { "esc_del_and_nul_escaped", std::string("\x1B[2J\x7F\0x", 7), "\\x1B[2J\\x7F\\x00x\n" },
    { "big5_trail_bytes_pass", "\xA5\x5C\xA4\x40\r\n", "\xA5\x5C\xA4\x40\n" },
};

class ConsoleOutputTable : public testing::TestWithParam<OutputRow>
{
};

TEST_P(ConsoleOutputTable, PrintsOneLineEndPerLine)
{
    std::ostringstream out;
    std::ostringstream err;
    TConsoleBackend console(out, err);
    console.RawOutput = true;
    console.WriteLine(GetParam().text);
    EXPECT_EQ(out.str(), GetParam().printed);
    EXPECT_EQ(err.str(), "");
}
INSTANTIATE_TEST_SUITE_P(Cases, ConsoleOutputTable, testing::ValuesIn(kOutputs), CaseName());

// Converted to UTF-8, the characters a terminal acts on or that reorder a line are escaped too: a
// server's subject must not be able to start a terminal command (U+009B is CSI) or make the line
// read otherwise than it is. --raw prints the bytes as they are.
struct UnicodeRow {
    const char *name;
    int codePage;
    bool raw;
    std::string text;
    std::string printed;
};

const UnicodeRow kUnicodeOutputs[] = {
    { "big5_byte_80_is_c1_padding", 950, false, "a\x80z", "a\\u0080z\n" },
    { "csi_c1", 65001, false,
        "a\xC2\x9B"
        "2Jz",
        "a\\u009B2Jz\n" },
    { "next_line_c1", 65001, false, "a\xC2\x85z", "a\\u0085z\n" },
    { "right_to_left_override", 65001, false,
        "invoice\xE2\x80\xAE"
        "fdp.exe",
        "invoice\\u202Efdp.exe\n" },
    { "left_to_right_embedding", 65001, false,
        "\xE2\x80\xAA"
        "x",
        "\\u202Ax\n" },
    { "isolates", 65001, false,
        "\xE2\x81\xA6"
        "x\xE2\x81\xA9",
        "\\u2066x\\u2069\n" },
    { "no_break_space_after_c1_passes", 65001, false, "a\xC2\xA0z", "a\xC2\xA0z\n" },
    { "paragraph_separator_before_overrides_passes", 65001, false, "\xE2\x80\xA9", "\xE2\x80\xA9\n" },
    { "after_isolates_passes", 65001, false, "\xE2\x81\xAA", "\xE2\x81\xAA\n" },
    { "chinese_passes", 950, false, "\xA4\xA4\xA4\xE5", "\xE4\xB8\xAD\xE6\x96\x87\n" },
    { "invalid_big5_lead_keeps_the_next_letter", 950, false, "M\xFCller", "M\xEF\xBF\xBDller\n" },
    { "raw_keeps_c1", 65001, true,
        "a\xC2\x9B"
        "2Jz",
        "a\xC2\x9B"
        "2Jz\n" },
    { "raw_keeps_override", 65001, true, "\xE2\x80\xAE", "\xE2\x80\xAE\n" },
};

class UnicodeOutputTable : public testing::TestWithParam<UnicodeRow>
{
protected:
    ~UnicodeOutputTable() override { os::SetSystemCodePage(950); }
};

TEST_P(UnicodeOutputTable, EscapesWhatDrivesOrReordersTheTerminal)
{
    os::SetSystemCodePage(GetParam().codePage);
    std::ostringstream out;
    std::ostringstream err;
    TConsoleBackend console(out, err);
    console.RawOutput = GetParam().raw;
    console.WriteLine(GetParam().text);
    EXPECT_EQ(out.str(), GetParam().printed);
}
INSTANTIATE_TEST_SUITE_P(Cases, UnicodeOutputTable, testing::ValuesIn(kUnicodeOutputs), CaseName());

// The password typed at the prompt is sent as typed, as MAILREADER_PASSWORD or a password file
// would give it: not converted to the code page, where what Big5 lacks would become "?".
struct TypedRow {
    const char *name;
    std::string typed;
};

const TypedRow kTyped[] = {
    { "ascii", "hunter2" },
    { "latin_and_euro_outside_big5", "p\xC3\xA4ssw\xC3\xB6rd-\xE2\x82\xAC" },
    { "chinese_inside_big5", "\xE5\xAF\x86\xE7\xA2\xBC" },
};

class TypedPasswordTable : public testing::TestWithParam<TypedRow>
{
};

TEST_P(TypedPasswordTable, IsTheBytesTyped)
{
    std::ostringstream out;
    std::ostringstream err;
    TConsoleBackend console(out, err);
    console.PasswordReader = [](const std::string &) { return std::optional<std::string>(GetParam().typed); };
    EXPECT_EQ(console.InputPassword("mailreader", "\xBD\xD0"), GetParam().typed);
}
INSTANTIATE_TEST_SUITE_P(Cases, TypedPasswordTable, testing::ValuesIn(kTyped), CaseName());

// The prompt names the user and the host from the settings, which may come from a config file
// from elsewhere.
TEST(ConsolePrompt, EscapesTheUserAndHost)
{
    std::ostringstream out;
    std::ostringstream err;
    TConsoleBackend console(out, err);
    std::string shown;
    console.PasswordReader = [&](const std::string &prompt) {
        shown = prompt;
        return std::optional<std::string>("pw");
    };
    console.InputPassword("mailreader", "\xBD\xD0 (bob\x1B]0;owned\x07@h\x9B)");
    EXPECT_EQ(shown, "\xE8\xAB\x8B (bob\\x1B]0;owned\\x07@h\xEF\xBF\xBD): ");
}

} // namespace
