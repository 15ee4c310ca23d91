// Every byte value through an independent encoder and back, line by line as the part readers feed the
// decoders, for every remainder of the length modulo 3.
#include "DecoderTestSupport.h"
#include "coders/IdCoderMIME.h"
#include "coders/IdCoderQuotedPrintable.h"
#include "coders/IdCoderUUE.h"
#include "coders/IdCoderXXE.h"

#include <gtest/gtest.h>

namespace
{

// The parameter is the data length: 256, 257 and 258 leave remainders 1, 2 and 0 modulo 3, so
// every kind of last group is exercised.
class RoundTrip : public testing::TestWithParam<std::size_t>
{
};

TEST_P(RoundTrip, Base64InLinesOf76)
{
    const std::string data = AllByteValues(GetParam());
    TIdDecoderMIME decoder;
    // 76 is a multiple of 4, so each line ends on a group boundary, which the decoder needs
    // because it carries nothing between calls.
    EXPECT_EQ(DecodePieces(decoder, SplitBySizes(EncodeBase64(data), { 76 })), data);
}

TEST_P(RoundTrip, UUE)
{
    const std::string data = AllByteValues(GetParam());
    // With one byte per line, every line holds a short group, so the padding path runs on each
    // call.
    for (std::size_t perLine : { 45u, 63u, 1u }) {
        for (bool spaceForZero : { true, false }) {
            TIdDecoderUUE decoder;
            EXPECT_EQ(DecodePieces(decoder, EncodeUUELines(data, perLine, spaceForZero)), data)
                << perLine << (spaceForZero ? " spaces" : " graves");
        }
    }
}

TEST_P(RoundTrip, XXE)
{
    const std::string data = AllByteValues(GetParam());
    for (std::size_t perLine : { 45u, 63u, 1u }) {
        TIdDecoderXXE decoder;
        EXPECT_EQ(DecodePieces(decoder, EncodeXXELines(data, perLine)), data) << perLine;
    }
}

TEST_P(RoundTrip, QuotedPrintable)
{
    const std::string data = AllByteValues(GetParam());
    for (bool lowerCaseHex : { false, true }) {
        TIdDecoderQuotedPrintable decoder;
        TMemoryStream stream;
        for (const auto &line : EncodeQuotedPrintableLines(data, lowerCaseHex))
            decoder.DecodeInto(line + "\r\n", stream);
        EXPECT_EQ(stream.DataString(), data) << (lowerCaseHex ? "lower" : "upper");
    }
}

// The name lambda gives readable test names such as bytes_257.
INSTANTIATE_TEST_SUITE_P(Lengths, RoundTrip, testing::Values(256, 257, 258, 1000),
    [](const testing::TestParamInfo<std::size_t> &row) { return "bytes_" + std::to_string(row.param); });

} // namespace
