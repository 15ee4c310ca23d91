// What the command-line backend prints: CR LF as line ends, other control bytes escaped.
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

} // namespace
