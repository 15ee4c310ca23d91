// Base64, UUE and XXE: the exact bytes of every group form, the padding rules, the uneven-size error,
// and that a decoder keeps nothing between calls, so group-aligned pieces decode like the whole.
#include "DecoderTestSupport.h"
#include "coders/IdCoderMIME.h"
#include "coders/IdCoderUUE.h"
#include "coders/IdCoderXXE.h"
#include "common/IdException.h"
#include "support/NamedCases.h"

#include <gtest/gtest.h>

namespace
{

using namespace std::string_literals;

struct DecodeCase {
    const char *name;
    TDecoderKind kind;
    std::string text;
    std::string bytes;
};

const DecodeCase kDecodeCases[] = {
    { "base64_full_group", TDecoderKind::dkMIME, "QUJD", "ABC" },
    { "base64_one_pad", TDecoderKind::dkMIME, "QUI=", "AB" },
    { "base64_two_pads", TDecoderKind::dkMIME, "QQ==", "A" },
    { "base64_pad_in_second_group", TDecoderKind::dkMIME, "QUJDRA==", "ABCD" },
    { "base64_texts_one_after_another", TDecoderKind::dkMIME, "QQ==QUI=", "AAB" },
    { "base64_empty", TDecoderKind::dkMIME, "", "" },
    { "base64_big5", TDecoderKind::dkMIME, "pKSk5Q==", "\xA4\xA4\xA4\xE5" },
    { "base64_all_alphabet", TDecoderKind::dkMIME, "+/+/", "\xFB\xFF\xBF" },
    // A character outside the alphabet counts 255; its two surplus bits land in the field before it.
    { "base64_outside_spills_left", TDecoderKind::dkMIME, "Q===", "\x4F" },
    // Only the third and fourth characters are padding: "=" first is just a character worth 255.
    { "base64_fill_first_is_data", TDecoderKind::dkMIME, "=AAA", "\xFC\0\0"s },
    { "base64_third_fill_ends_group", TDecoderKind::dkMIME, "AB=C", "\0"s },
    { "base64_space_not_skipped", TDecoderKind::dkMIME, "QU J", "A\x7F\xC9" },

    { "uue_cat", TDecoderKind::dkUUE, "#0V%T", "Cat" },
    { "uue_characters_past_count_ignored", TDecoderKind::dkUUE, "#0V%TXX", "Cat" },
    { "uue_one_byte_graves", TDecoderKind::dkUUE, "!00``", "A" },
    { "uue_one_byte_spaces", TDecoderKind::dkUUE, "!00  ", "A" },
    { "uue_two_bytes", TDecoderKind::dkUUE, "\"0V$`", "Ca" },
    { "uue_space_is_zero", TDecoderKind::dkUUE, "#0V% ", "Ca@" },
    { "uue_grave_alone", TDecoderKind::dkUUE, "`", "" },
    { "uue_space_count", TDecoderKind::dkUUE, " 0V%T", "" },
    { "uue_empty_line", TDecoderKind::dkUUE, "", "" },
    // Mail systems strip trailing blanks; the zero bytes they stood for come back.
    { "uue_stripped_trailing_spaces", TDecoderKind::dkUUE, "&04(", "AB\0\0\0\0"s },
    { "uue_count_only", TDecoderKind::dkUUE, "#", "\0\0\0"s },
    // A count character outside the alphabet announces 255 bytes.
    { "uue_count_outside_alphabet", TDecoderKind::dkUUE, "a", std::string(255, '\0') },
    // FillChar inside the data ends its group early: fewer bytes than announced, never more.
    { "uue_fill_in_data", TDecoderKind::dkUUE, "#~~~~", "\xFF" },

    { "xxe_cat", TDecoderKind::dkXXE, "1Eq3o", "Cat" },
    { "xxe_one_byte", TDecoderKind::dkXXE, "-EE++", "A" },
    { "xxe_one_byte_short", TDecoderKind::dkXXE, "-EE", "A" },
    { "xxe_plus_alone", TDecoderKind::dkXXE, "+", "" },
    // In XXE a space is outside the alphabet, not a zero.
    { "xxe_space_is_not_zero", TDecoderKind::dkXXE, "1Eq3 ", "Ca\xFF" },
};

class TableDecoding : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(TableDecoding, GivesExactBytesInOneWrite)
{
    const DecodeCase &c = GetParam();
    ExpectDecodesInOneWrite(*NewDecoder(c.kind), c.text, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, TableDecoding, testing::ValuesIn(kDecodeCases), CaseName());

struct UnevenCase {
    const char *name;
    std::string text;
};

const UnevenCase kUnevenCases[] = {
    { "two_characters", "QQ" },
    { "five_characters", "QUJDR" },
    { "one_character", "=" },
    { "line_with_line_end", "QUJD\r\n" },
    { "line_with_trailing_blank", "QUJDRA== " },
};

class UnevenBase64 : public testing::TestWithParam<UnevenCase>
{
};

TEST_P(UnevenBase64, FailsBeforeWritingAnything)
{
    TIdDecoderMIME decoder;
    TRecordingStream stream;
    stream.WriteString("kept");
    stream.Writes.clear();
    try {
        decoder.DecodeInto(GetParam().text, stream);
        FAIL() << "no exception";
    } catch (const EIdException &e) {
        EXPECT_STREQ(e.what(), "Uneven size in DecodeToStream.");
    }
    EXPECT_TRUE(stream.Writes.empty());
    EXPECT_EQ(stream.DataString(), "kept");
    // The decoder holds no state, so the next text decodes normally.
    decoder.DecodeInto("QUJD", stream);
    EXPECT_EQ(stream.DataString(), "keptABC");
}

INSTANTIATE_TEST_SUITE_P(Cases, UnevenBase64, testing::ValuesIn(kUnevenCases), CaseName());

TEST(TableDecoders, AppendAtTheStreamPosition)
{
    TIdDecoderMIME decoder;
    TMemoryStream stream(std::string("head-tail"));
    stream.SetPosition(5);
    decoder.DecodeInto("QUJD", stream);
    EXPECT_EQ(stream.DataString(), "head-ABCl");
    EXPECT_EQ(stream.Position(), 8);
}

// A base64 text of every length remainder, cut at group boundaries in many ways: the pieces give the
// same bytes as the whole, and lines of 76 characters (how a part carries it) do too.
TEST(TableDecoders, Base64PiecesAtGroupBoundariesMatchTheWhole)
{
    for (std::size_t length : { 0u, 1u, 2u, 3u, 100u, 4001u, 4002u, 4003u }) {
        const std::string data = AllByteValues(length);
        const std::string text = EncodeBase64(data);
        TIdDecoderMIME decoder;
        ASSERT_EQ(decoder.DecodeAsText(text), data) << length;
        for (const std::vector<std::size_t> &sizes :
            std::vector<std::vector<std::size_t>> { { 4 }, { 76 }, { 8, 4, 12, 400 }, { 3000, 4 } })
            EXPECT_EQ(DecodePieces(decoder, SplitBySizes(text, sizes)), data) << length << " first piece " << sizes[0];
    }
}

TEST(TableDecoders, Base64PieceOffGroupBoundaryFails)
{
    TIdDecoderMIME decoder;
    EXPECT_THROW(DecodePieces(decoder, SplitBySizes(EncodeBase64("ABCDEF"), { 3 })), EIdException);
}

// A whole UUE and XXE block fed line by line, as the block reader does: full lines, a short last line,
// then the line that announces no bytes.
TEST(TableDecoders, BlockLineByLine)
{
    const std::string data = AllByteValues(100);
    std::vector<std::string> uue = EncodeUUELines(data, 45, true);
    uue.push_back("`");
    ASSERT_EQ(uue.front()[0], 'M');
    TIdDecoderUUE uueDecoder;
    EXPECT_EQ(DecodePieces(uueDecoder, uue), data);

    std::vector<std::string> xxe = EncodeXXELines(data, 45);
    xxe.push_back("+");
    ASSERT_EQ(xxe.front()[0], 'h');
    TIdDecoderXXE xxeDecoder;
    EXPECT_EQ(DecodePieces(xxeDecoder, xxe), data);
}

TEST(TableDecoders, FillCharIsPerInstance)
{
    TIdDecoderMIME decoder;
    decoder.FillChar = '*';
    EXPECT_EQ(decoder.DecodeAsText("QQ**"), "A");
    // "=" is now an ordinary character outside the alphabet.
    EXPECT_EQ(decoder.DecodeAsText("QQ=="), "A?\xFF");
    // A fresh decoder of the class has the class's default.
    EXPECT_EQ(TIdDecoder::DecodeText<TIdDecoderMIME>("QQ=="), "A");
    EXPECT_EQ(TIdDecoderMIME().FillChar, '=');
    EXPECT_EQ(TIdDecoderUUE().FillChar, '~');
    EXPECT_EQ(TIdDecoderXXE().FillChar, '~');
}

TEST(TableDecoders, DecodeTablesMapTheAlphabets)
{
    const TIdDecodeTable &mime = TIdDecoderMIME().DecodeTable();
    EXPECT_EQ(mime['A'], 0);
    EXPECT_EQ(mime['/'], 63);
    EXPECT_EQ(mime['='], 255);
    const TIdDecodeTable &uue = TIdDecoderUUE().DecodeTable();
    EXPECT_EQ(uue['`'], 0);
    EXPECT_EQ(uue['!'], 1);
    EXPECT_EQ(uue['_'], 63);
    EXPECT_EQ(uue[' '], 255);
    const TIdDecodeTable &xxe = TIdDecoderXXE().DecodeTable();
    EXPECT_EQ(xxe['+'], 0);
    EXPECT_EQ(xxe['z'], 63);
    EXPECT_EQ(xxe['~'], 255);
}

TEST(DecodeText, GivesTheBytesUnconverted)
{
    EXPECT_EQ(TIdDecoder::DecodeText<TIdDecoderMIME>("pKSk5Q=="), "\xA4\xA4\xA4\xE5");
    EXPECT_EQ(TIdDecoder::DecodeText(&TIdDecoder::ClassOf<TIdDecoderMIME>, ""), "");
}

TEST(DecodeText, PassesTheErrorOn)
{
    try {
        TIdDecoder::DecodeText<TIdDecoderMIME>("pKSk5");
        FAIL() << "no exception";
    } catch (const EIdException &e) {
        EXPECT_STREQ(e.what(), "Uneven size in DecodeToStream.");
    }
}

// A stream that refuses every write.
class TBrokenStream : public TMemoryStream
{
public:
    std::int64_t Write(const void *, std::int64_t) override { throw EFileStreamError("disk full"); }
};

TEST(TableDecoders, StreamErrorsPassThrough)
{
    TBrokenStream stream;
    TIdDecoderMIME decoder;
    EXPECT_THROW(decoder.DecodeInto("QUJD", stream), EFileStreamError);
    // Nothing to write, so the stream is not asked.
    EXPECT_NO_THROW(decoder.DecodeInto("", stream));
}

} // namespace
