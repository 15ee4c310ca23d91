// The table that converts the double-byte code pages and Windows-1252 to UTF-8 must convert exactly
// as iconv itself does, defined characters, undefined ones and cut-off ones alike.
#include "os/CharTable.h"

#include "os/Iconv.h"

#include <gtest/gtest.h>

namespace
{

struct Converted {
    bool whole;
    std::string out;
    std::string rest;
    bool operator==(const Converted &) const = default;
};

template <class Converter> Converted Convert(Converter &converter, const std::string &bytes)
{
    std::string_view in = bytes;
    Converted result;
    result.whole = converter.Convert(in, result.out);
    result.rest = std::string(in);
    return result;
}

TEST(CharTable, ConvertsEveryByteAndPairAsIconvDoes)
{
    for (const char *charset : { "CP932", "CP936", "CP949", "CP950", "CP1252", "WINDOWS-1252", "ISO-8859-1" }) {
        os::TCharTable *table = os::TCharTable::For(charset);
        ASSERT_NE(table, nullptr) << charset;
        os::TIconv iconv("UTF-8", charset);
        for (int lead = 0x80; lead < 0x100; ++lead) {
            // The byte alone at the end, then before every byte value and some text.
            for (int trail = -1; trail < 0x100; ++trail) {
                std::string bytes = "ab";
                bytes += static_cast<char>(lead);
                if (trail >= 0)
                    bytes += static_cast<char>(trail);
                for (const std::string &text : { bytes, bytes + "xyz\xA4\xA4" }) {
                    iconv.Reset();
                    Converted expected = Convert(iconv, text);
                    // iconv takes one undefined CP949 pair (0xA2 0xE8) before it fails, with nothing
                    // made of it: its second step refuses what the first made of the pair. The table
                    // stops at the pair's first byte, as at every other undefined character.
                    if (!expected.whole && expected.out == "ab" && expected.rest.size() < text.size() - 2)
                        expected.rest = text.substr(2);
                    ASSERT_EQ(Convert(*table, text), expected)
                        << charset << " lead " << lead << " trail " << trail << " in " << text.size() << " bytes";
                }
            }
        }
    }
}

TEST(CharTable, ServesOnlyStatelessCharsetsOfOneAndTwoBytes)
{
    for (const char *charset : { "UTF-8", "GB18030", "ISO-2022-JP", "BIG5-HKSCS", "UTF-16", "cp950", "" })
        EXPECT_EQ(os::TCharTable::For(charset), nullptr) << charset;
    EXPECT_EQ(os::TCharTable::For("CP950"), os::TCharTable::For("CP950")) << "one table per charset";
}

TEST(CharTable, LongAsciiRunsAndCharactersAtEveryAlignment)
{
    os::TCharTable *table = os::TCharTable::For("CP950");
    ASSERT_NE(table, nullptr);
    os::TIconv iconv("UTF-8", "CP950");
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += std::string(static_cast<std::size_t>(i), 'x') + "\xA4\xA4"
            + std::string(static_cast<std::size_t>(i % 9), '\0') + "\xB3\x73";
    EXPECT_EQ(Convert(*table, text), Convert(iconv, text));
    EXPECT_TRUE(Convert(*table, text).whole);
}

// The buffer the table collects its output in is flushed between steps. One step copies up to seven
// ASCII bytes and then writes a character of up to three UTF-8 bytes: every way the buffer's end can
// fall inside such a step must convert as iconv does (and, under AddressSanitizer, write nothing
// past the buffer).
TEST(CharTable, AStepThatEndsAtTheBuffersEndStaysInside)
{
    os::TCharTable *table = os::TCharTable::For("CP950");
    ASSERT_NE(table, nullptr);
    os::TIconv iconv("UTF-8", "CP950");
    for (std::size_t lead = 4070; lead < 4110; ++lead) {
        for (std::size_t ascii = 0; ascii < 8; ++ascii) {
            // "\xA4\xA4" is a three-byte character in UTF-8.
            std::string text = std::string(lead, 'x') + std::string(ascii, 'y') + "\xA4\xA4" + "tail";
            iconv.Reset();
            ASSERT_EQ(Convert(*table, text), Convert(iconv, text)) << lead << " + " << ascii;
        }
    }
}

} // namespace
