// The content decoders as the part readers drive them: one body line per call into one stream. The
// inputs need no encoder: any run of alphabet characters is valid base64 or UUE, so they are drawn at
// random from the alphabets with a fixed seed. Throughput counts the encoded input.
#include "coders/IdCoderMIME.h"
#include "coders/IdCoderQuotedPrintable.h"
#include "coders/IdCoderUUE.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr std::size_t kMegabyte = 1 << 20;

std::string RandomText(std::mt19937 &random, std::string_view alphabet, std::size_t length)
{
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string text(length, '\0');
    for (auto &c : text)
        c = alphabet[pick(random)];
    return text;
}

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Lines of 76 characters (57 bytes each), the usual width of a base64 attachment.
std::vector<std::string> Base64Lines(std::size_t encodedBytes)
{
    std::mt19937 random(1);
    std::vector<std::string> lines;
    for (std::size_t total = 0; total < encodedBytes; total += 76)
        lines.push_back(RandomText(random, kBase64Alphabet, 76));
    return lines;
}

// Full UUE lines: the count "M" (45 bytes) and 60 characters from "!" to "_" and the grave accent.
std::vector<std::string> UUELines(std::size_t encodedBytes)
{
    std::string alphabet = "`";
    for (char c = 0x21; c <= 0x5F; ++c)
        alphabet += c;
    std::mt19937 random(2);
    std::vector<std::string> lines;
    for (std::size_t total = 0; total < encodedBytes; total += 61)
        lines.push_back("M" + RandomText(random, alphabet, 60));
    return lines;
}

// Mostly plain text with the odd escaped accent and soft breaks, CR LF appended as the part reader does.
std::vector<std::string> TypicalQPLines(std::size_t encodedBytes)
{
    const std::vector<std::string> pattern = {
        "The quick brown fox jumps over the lazy dog; caf=E9 au lait, na=EFve r=C3=A9sum=\r\n",
        "=E9 and a trailing blank or two at the end of this line of text.   \r\n",
        "Plain line without any escape at all, just words and punctuation, 72 ch\r\n",
        "\r\n",
    };
    std::vector<std::string> lines;
    for (std::size_t total = 0; total < encodedBytes; total += lines.back().size())
        lines.push_back(pattern[lines.size() % pattern.size()]);
    return lines;
}

// Every byte escaped, as Big5 or UTF-8 text in quoted-printable looks: 25 escapes and a soft break.
std::vector<std::string> EscapedQPLines(std::size_t encodedBytes)
{
    std::mt19937 random(3);
    std::uniform_int_distribution<int> byte(0x80, 0xFF);
    const char *hex = "0123456789ABCDEF";
    std::vector<std::string> lines;
    for (std::size_t total = 0; total < encodedBytes; total += lines.back().size()) {
        std::string line;
        for (int i = 0; i < 25; ++i) {
            int value = byte(random);
            line += { '=', hex[value >> 4], hex[value & 15] };
        }
        lines.push_back(line + "=\r\n");
    }
    return lines;
}

std::size_t TotalSize(const std::vector<std::string> &lines)
{
    std::size_t total = 0;
    for (const auto &line : lines)
        total += line.size();
    return total;
}

// Decodes all lines into one memory stream per iteration; the stream is rewound, not freed, so the
// figure is the decoder's and not the allocator's.
void DecodeLines(benchmark::State &state, TIdDecoder &decoder, const std::vector<std::string> &lines)
{
    TMemoryStream stream;
    for (auto _ : state) {
        stream.SetPosition(0);
        for (const auto &line : lines)
            decoder.DecodeInto(line, stream);
        benchmark::DoNotOptimize(stream.Memory());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TotalSize(lines)));
}

void BM_DecodeLines(benchmark::State &state, TIdDecoderClass decoderClass,
    std::vector<std::string> (*makeLines)(std::size_t), std::size_t encodedBytes)
{
    auto decoder = decoderClass();
    DecodeLines(state, *decoder, makeLines(encodedBytes));
}
BENCHMARK_CAPTURE(BM_DecodeLines, base64_one_line, &TIdDecoder::ClassOf<TIdDecoderMIME>, &Base64Lines, 76);
BENCHMARK_CAPTURE(BM_DecodeLines, base64_1MB_in_lines, &TIdDecoder::ClassOf<TIdDecoderMIME>, &Base64Lines, kMegabyte);
BENCHMARK_CAPTURE(
    BM_DecodeLines, qp_typical_1MB, &TIdDecoder::ClassOf<TIdDecoderQuotedPrintable>, &TypicalQPLines, kMegabyte);
BENCHMARK_CAPTURE(
    BM_DecodeLines, qp_escaped_1MB, &TIdDecoder::ClassOf<TIdDecoderQuotedPrintable>, &EscapedQPLines, kMegabyte);
BENCHMARK_CAPTURE(BM_DecodeLines, uue_1MB_in_lines, &TIdDecoder::ClassOf<TIdDecoderUUE>, &UUELines, kMegabyte);

// One long text in one call, as DecodeText gets it: the output space comes from the heap.
void BM_Base64Whole1MB(benchmark::State &state)
{
    std::string text;
    for (const auto &line : Base64Lines(kMegabyte))
        text += line;
    TIdDecoderMIME decoder;
    DecodeLines(state, decoder, { text });
}
BENCHMARK(BM_Base64Whole1MB);

// A short encoded word through a fresh decoder each time, as the window decodes subjects.
void BM_Base64DecodeTextWord(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TIdDecoder::DecodeText<TIdDecoderMIME>("pKSk5aSkpOU="));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 12));
}
BENCHMARK(BM_Base64DecodeTextWord);

} // namespace
