/*
 * Tests string helpers that depend on the process-wide system code page. TextPos and TextPosNoCase
 * are checked from a table under Big5 (950) and a single-byte page (1252), and then against a
 * plain character walk on random double-byte text. CodePageScope sets the code page for one block
 * and restores it on leaving, so no test leaves it changed. Further tables cover CutToken on
 * strings and views, integer parsing and its error message, trimming, ASCII-only case changes,
 * placeholder filling and the temporary files NewTempFile makes.
 */
#include "common/IdGlobal.h"

#include "common/IdException.h"
#include "common/Streams.h"
#include "os/CodePage.h"
#include "os/TempFiles.h"
#include "support/NamedCases.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace
{

// Saves the current code page, sets the given one, and restores the saved one when the scope ends,
// including when a failing ASSERT returns from the test early.
struct CodePageScope {
    explicit CodePageScope(int cp)
        : saved(os::SystemCodePage())
    {
        os::SetSystemCodePage(cp);
    }
    ~CodePageScope() { os::SetSystemCodePage(saved); }
    int saved;
};

// Positions count from 1, and 0 means not found.
struct PosCase {
    const char *name;
    std::string needle;
    std::string text;
    int from;
    int big5; // expected under code page 950
    int plain; // expected under a single-byte code page
};

// Under 950 a lead byte and the byte after it are one character, so a needle never matches at that
// second byte, and a NUL ends the text. The single-byte mode reads on past a NUL: "nul_ends_text"
// gives 0 under 950 and 3 under 1252.
const PosCase kPosCases[] = {
    { "found_at_start", "ab", "abc", 1, 1, 1 },
    { "absent", "x", "abc", 1, 0, 0 },
    { "empty_needle", "", "abc", 1, 0, 0 },
    { "needle_longer", "abcd", "abc", 1, 0, 0 },
    { "at_end", "c", "abc", 1, 3, 3 },
    { "from_skips_earlier", "a", "aXa", 2, 3, 3 },
    { "from_past_end", "a", "a", 3, 0, 0 },
    // 0xA4 0x40 is one Big5 character whose trail byte is "@": no match inside it.
    { "trail_byte_not_matched", "@", "\xA4@x@", 1, 4, 2 },
    { "lead_byte_then_ascii", "x", "\xA4@x", 1, 3, 3 },
    { "nul_ends_text", "b", std::string("a\0b", 3), 1, 0, 3 },
    { "lone_lead_byte_at_end", "\xA4", "a\xA4", 1, 2, 2 },
    { "nul_before_from_ends_text", "b", std::string("a\0bb", 4), 3, 0, 3 },
    { "lead_byte_before_nul", "b", std::string("\xA4\0b", 3), 1, 0, 3 },
    // A lead byte takes the next byte along whatever it is, even a colon.
    { "lead_byte_swallows_colon", ":", "\xA4:x:", 1, 4, 2 },
    { "after_several_characters", "x", "\xA4@\xA4@\xA4x", 1, 0, 6 },
    { "after_several_characters_then_ascii", "x", "\xA4@\xA4@x", 1, 5, 5 },
};

class TextPosTable : public testing::TestWithParam<PosCase>
{
};

TEST_P(TextPosTable, Big5AndSingleByteModes)
{
    const PosCase &c = GetParam();
    {
        CodePageScope cp(950);
        EXPECT_EQ(TextPos(c.needle, c.text, c.from), c.big5);
    }
    {
        CodePageScope cp(1252);
        EXPECT_EQ(TextPos(c.needle, c.text, c.from), c.plain);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TextPosTable, testing::ValuesIn(kPosCases), CaseName());

// The double-byte search as a plain walk, character by character: the rule TextPos keeps however
// it finds its matches.
int WalkingPos(std::string_view needle, std::string_view text, int from, bool matchCase)
{
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    // An empty needle, a start below 1 or a needle holding a NUL never matches.
    if (needle.empty() || from < 1 || needle.find('\0') != std::string_view::npos)
        return 0;
    auto i = static_cast<std::size_t>(from - 1);
    // A NUL before the start position ends the text before the search begins.
    if (i > text.size() || text.substr(0, i).find('\0') != std::string_view::npos)
        return 0;
    for (; i + needle.size() <= text.size(); ++i) {
        if (text[i] == '\0')
            return 0;
        bool equal = true;
        for (std::size_t k = 0; k < needle.size() && equal; ++k)
            equal = matchCase ? text[i + k] == needle[k] : upper(text[i + k]) == upper(needle[k]);
        if (equal)
            return static_cast<int>(i + 1);
        // Skipping a lead byte's partner keeps the next comparison on a character boundary. A lead
        // byte followed by NUL or by the end stays a single byte, so that NUL is still reached and
        // ends the text.
        if (os::IsLeadByte(static_cast<std::uint8_t>(text[i])) && i + 1 < text.size() && text[i + 1] != '\0')
            ++i;
    }
    return 0;
}

TEST(TextPos, AgreesWithTheCharacterWalkOnRandomDoubleByteText)
{
    // The explicit length of 15 keeps the final NUL in the alphabet; ":", " " and "\xA4" appear
    // twice, so they are drawn twice as often.
    const std::string alphabet("::  aA@\xA4\xA4\x81\xE0\x40;x\0", 15);
    const std::vector<std::string> needles = { ":", " ", ";", "a", "A", "@", "\xA4", "a:", ":\xA4", "x" };
    // A fixed seed draws the same 20000 texts on every run, so a failure repeats.
    std::mt19937 random(5);
    for (int codePage : { 950, 932 }) {
        CodePageScope cp(codePage);
        for (int round = 0; round < 20000; ++round) {
            std::string text(random() % 14, ' ');
            for (char &c : text)
                c = alphabet[random() % alphabet.size()];
            const std::string &needle = needles[random() % needles.size()];
            // Starts run from the refused 0 through size + 1, the empty tail just past the last
            // byte.
            const int from = static_cast<int>(random() % (text.size() + 2));
            ASSERT_EQ(TextPos(needle, text, from), WalkingPos(needle, text, from, true))
                << codePage << " " << testing::PrintToString(text) << " " << needle << " " << from;
            ASSERT_EQ(TextPosNoCase(needle, text, from), WalkingPos(needle, text, from, false))
                << codePage << " " << testing::PrintToString(text) << " " << needle << " " << from;
        }
    }
}

TEST(TextPosNoCase, IgnoresAsciiCaseOnly)
{
    // "multipart; " is 11 bytes, so the match begins at position 12.
    EXPECT_EQ(TextPosNoCase("boundary=", "multipart; BOUNDARY=x"), 12);
    EXPECT_EQ(TextPosNoCase("\xA4\xA4", "\xA4\xA4"), 1);
    // Only ASCII letters fold, so these two bytes stay different.
    EXPECT_EQ(TextPosNoCase("\xA4\xA4", "\xA4\xC4"), 0);
}

struct CutCase {
    const char *name;
    std::string source;
    std::string delimiter;
    bool remove;
    bool matchCase;
    std::string result;
    std::string rest;
};

// The result is the text before the first delimiter, or all of the source when there is none. With
// remove, the source keeps what follows the delimiter, or becomes empty when none was found;
// without remove, it is left as it was.
const CutCase kCutCases[] = {
    { "found", "a b c", " ", true, true, "a", "b c" },
    { "absent_takes_all", "abc", ",", true, true, "abc", "" },
    { "absent_keep", "abc", ",", false, true, "abc", "abc" },
    { "found_keep", "a,b", ",", false, true, "a", "a,b" },
    { "long_delimiter", "a\r\nb", "\r\n", true, true, "a", "b" },
    { "delimiter_first", ",b", ",", true, true, "", "b" },
    { "case_insensitive", "xBoUnDaRy=abc", "boundary=", true, false, "x", "abc" },
    { "case_sensitive_misses", "xBOUNDARY=abc", "boundary=", true, true, "xBOUNDARY=abc", "" },
    { "empty_source", "", " ", true, true, "", "" },
};

class CutTokenTable : public testing::TestWithParam<CutCase>
{
};

TEST_P(CutTokenTable, StringAndViewAgree)
{
    const CutCase &c = GetParam();
    std::string s = c.source;
    // The std::string and std::string_view overloads must give the same result and leave the same
    // rest.
    EXPECT_EQ(CutToken(s, c.delimiter, c.remove, c.matchCase), c.result);
    EXPECT_EQ(s, c.rest);
    std::string_view v = c.source;
    EXPECT_EQ(CutToken(v, c.delimiter, c.remove, c.matchCase), c.result);
    EXPECT_EQ(v, c.rest);
}

INSTANTIATE_TEST_SUITE_P(Cases, CutTokenTable, testing::ValuesIn(kCutCases), CaseName());

TEST(Trim, RemovesControlBytesAndSpaceOnly)
{
    // The literal is 10 bytes, ending in a NUL; control bytes, space and NUL go from both ends,
    // while a byte above 0x7F such as "\xA4" stays.
    EXPECT_EQ(Trim(std::string("\t \x01 a b\r\n\0", 10)), "a b");
    EXPECT_EQ(TrimLeft("  a "), "a ");
    EXPECT_EQ(TrimRight("  a "), "  a");
    EXPECT_EQ(Trim("\xA4\xA4 "), "\xA4\xA4");
    EXPECT_EQ(Trim("   "), "");
}

TEST(CaseChanges, TouchAsciiLettersOnly)
{
    EXPECT_EQ(UpperCase("abz\xE5\xA4"), "ABZ\xE5\xA4");
    EXPECT_EQ(LowerCase("=?BIG5?B?"), "=?big5?b?");
    EXPECT_TRUE(SameText("Content-Type", "CONTENT-type"));
    EXPECT_FALSE(SameText("a", "ab"));
}

struct IntCase {
    const char *name;
    std::string text;
    bool ok;
    std::int32_t value;
};

// Accepted: leading spaces, a sign, hex after "$", "x", "X" or "0x", and the full int32 range.
// Refused: trailing spaces, overflow, an empty text, a sign or "$" alone, and any character that
// is not a digit of the chosen base.
const IntCase kIntCases[] = {
    { "decimal", "42", true, 42 },
    { "leading_spaces", "   7", true, 7 },
    { "plus", "+5", true, 5 },
    { "minus", "-5", true, -5 },
    { "dollar_hex", "$1F", true, 31 },
    { "x_hex", "xff", true, 255 },
    { "X_hex", "XFF", true, 255 },
    { "zero_x_hex", "0x10", true, 16 },
    { "negative_hex", "-$10", true, -16 },
    { "max", "2147483647", true, 2147483647 },
    { "min", "-2147483648", true, -2147483647 - 1 },
    { "overflow", "2147483648", false, 0 },
    { "far_overflow", "4294967296", false, 0 },
    { "trailing_space", "5 ", false, 0 },
    { "empty", "", false, 0 },
    { "sign_only", "-", false, 0 },
    { "dollar_only", "$", false, 0 },
    { "words", "2 320", false, 0 },
    { "hex_letters_in_decimal", "1a", false, 0 },
    { "zz", "$ZZ", false, 0 },
};

class IntTable : public testing::TestWithParam<IntCase>
{
};

TEST_P(IntTable, Converts)
{
    const IntCase &c = GetParam();
    std::int32_t v = 0;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok);
    if (c.ok) {
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(StrToInt(c.text), c.value);
    } else {
        // Any text TryStrToInt refuses gives the default instead.
        EXPECT_EQ(StrToIntDef(c.text, -9), -9);
        try {
            StrToInt(c.text);
            FAIL() << "no exception";
        } catch (const EConvertError &e) {
            // The message quotes the text exactly as given.
            EXPECT_EQ(e.Message(), "'" + c.text + "' is not a valid integer value");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, IntTable, testing::ValuesIn(kIntCases), CaseName());

TEST(FormatText, FillsPlaceholdersInOrder)
{
    // Placeholders take the arguments in order; an unused argument is ignored and a placeholder
    // with none left gives empty text.
    EXPECT_EQ(FormatText("Resolving hostname %s.", { "mail" }), "Resolving hostname mail.");
    EXPECT_EQ(FormatText("Connected.", { "mail" }), "Connected.");
    EXPECT_EQ(FormatText("%s", {}), "");
    EXPECT_EQ(FormatText("Socket Error # %d", { "10061" }), "Socket Error # 10061");
}

TEST(NewTempFile, MakesDistinctPrivateFilesNamedMail)
{
    std::unique_ptr<TFileStream> a = NewTempFile();
    std::unique_ptr<TFileStream> b = NewTempFile();
    EXPECT_NE(a->Path(), b->Path());
    const std::filesystem::path path(a->Path());
    EXPECT_EQ(path.parent_path(), std::filesystem::path(os::TempDirectory()));
    // rfind from position 0 can only match at the start, so this checks the file name begins with
    // "Mail".
    EXPECT_EQ(path.filename().string().rfind("Mail", 0), 0u);
    // Only the owner may read and write the new file, and it starts empty.
    EXPECT_EQ(std::filesystem::status(path).permissions(),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

// A file is kept once its stream has closed it; one whose stream goes before that, because an
// error cut the writing short or the disk refused the bytes, is removed with it.
TEST(NewTempFile, StaysOnlyOnceClosed)
{
    std::string kept, dropped;
    {
        std::unique_ptr<TFileStream> complete = NewTempFile();
        // This stream is never closed, so it stands for writing cut short.
        std::unique_ptr<TFileStream> cutOff = NewTempFile();
        kept = complete->Path();
        dropped = cutOff->Path();
        complete->WriteString("whole");
        cutOff->WriteString("half");
        complete->Close();
    }
    std::ifstream in(kept, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "whole");
    // Destroying the unclosed stream removed its file along with the bytes already written.
    EXPECT_FALSE(std::filesystem::exists(dropped));
    // The kept file outlives its stream, so the test removes it itself.
    std::filesystem::remove(kept);
}

} // namespace
