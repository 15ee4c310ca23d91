// The registry of transfer decoders: which name gives which decoder under each policy, and the
// uuencoded body that only the lenient policy knows.
#include "coders/TransferDecoders.h"

#include "support/NamedCases.h"

#include <gtest/gtest.h>

namespace
{

// One name as a message might give it, and the decoder kind expected from it under the strict
// policy and under the lenient one.
struct NameCase {
    const char *name;
    std::string transfer;
    TTransferKind strict;
    TTransferKind lenient;
};

// The two policies part only where the lenient one knows a name the strict one does not, or
// forgives blanks around it; an empty or unrecognised name copies under both.
const NameCase kNames[] = {
    { "Base64AnyCase", "BASE64", TTransferKind::Base64, TTransferKind::Base64 },
    { "QuotedPrintable", "Quoted-Printable", TTransferKind::QuotedPrintable, TTransferKind::QuotedPrintable },
    // Blanks around the name: the design copies such a part as it stands.
    { "Base64WithBlanks", " base64 ", TTransferKind::Copy, TTransferKind::Base64 },
    { "XUuencode", "x-uuencode", TTransferKind::Copy, TTransferKind::Uuencode },
    { "XUue", "X-UUE", TTransferKind::Copy, TTransferKind::Uuencode },
    { "Uuencode", "uuencode", TTransferKind::Copy, TTransferKind::Uuencode },
    { "SevenBit", "7bit", TTransferKind::Copy, TTransferKind::Copy },
    { "None", "", TTransferKind::Copy, TTransferKind::Copy },
    { "Unknown", "x-gzip64", TTransferKind::Copy, TTransferKind::Copy },
};

class TransferNames : public testing::TestWithParam<NameCase>
{
};

TEST_P(TransferNames, GiveTheirDecoderUnderEachPolicy)
{
    for (const auto policy : { TCodecPolicy::Strict, TCodecPolicy::Lenient }) {
        const TTransferDecoder found = NewTransferDecoder(GetParam().transfer, policy);
        const TTransferKind expected = policy == TCodecPolicy::Strict ? GetParam().strict : GetParam().lenient;
        EXPECT_EQ(found.Kind, expected);
        // A Copy kind comes with no decoder object and every other kind comes with one, under
        // either policy.
        EXPECT_EQ(found.Decoder == nullptr, expected == TTransferKind::Copy);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, TransferNames, testing::ValuesIn(kNames), CaseName());

// Every line goes to the same decoder and into one stream, so whatever the decoder remembers from
// one line to the next, such as a begin line already seen, is put to use.
std::string Decoded(TIdDecoder &decoder, std::initializer_list<std::string_view> lines)
{
    TStringStream out;
    for (std::string_view line : lines)
        decoder.DecodeInto(line, out);
    return out.DataString();
}

TEST(UuencodedBody, DecodesBetweenBeginAndEndOnly)
{
    TIdDecoderUuencodedBody body;
    // Only the data line between "begin" and "end" gives output. The note before, the blank lines
    // and the same data line after "end" add nothing.
    EXPECT_EQ(Decoded(body, { "a note", "", "begin 644 cat.txt", "#0V%T", "", "`", "end", "#0V%T" }), "Cat");
}

TEST(QuotedPrintablePolicy, LenientKeepsAnEqualsSignThatEncodesNothing)
{
    // "=UT" holds no hex escape: the strict decoder drops the equals sign, while the lenient one
    // keeps it.
    EXPECT_EQ(Decoded(*NewTransferDecoder("quoted-printable", TCodecPolicy::Strict).Decoder, { "?ie=UTF8\r\n" }),
        "?ieUTF8\r\n");
    EXPECT_EQ(Decoded(*NewTransferDecoder("quoted-printable", TCodecPolicy::Lenient).Decoder, { "?ie=UTF8\r\n" }),
        "?ie=UTF8\r\n");
}

} // namespace
