// A long text part as the reader holds and shows it: decoded bytes split into the part's lines,
// and Big5 text converted to UTF-8, in the window's batches and a line at a time. The text is
// lines of words with every sixth one a Big5 word, as the benchmark's 5 MB message has them.
// Throughput counts the Big5 text.
#include "common/Streams.h"
#include "common/StringList.h"
#include "os/Charset.h"
#include "os/CharsetDecoder.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr std::size_t kMegabyte = 1 << 20;

// Lines of about 70 bytes with CR LF.
std::string Big5Text(std::size_t bytes)
{
    static const char *const kWords[] = { "dog", "test,", "mail", "lazy", "2026", "value;", "fox", "reader" };
    static const char *const kBig5[]
        = { "\xA4\xA4\xA4\xE5", "\xB4\xFA\xB8\xD5", "\xB6\x6C\xA5\xF3", "\xA4\xBA\xAE\x65" };
    std::mt19937 random(4);
    std::string text;
    std::string line;
    while (text.size() < bytes) {
        const bool big5 = random() % 6 == 0;
        line += big5 ? kBig5[random() % 4] : kWords[random() % 8];
        line += ' ';
        if (line.size() >= 68) {
            text += line + "\r\n";
            line.clear();
        }
    }
    return text;
}

// The text written in pieces of a line or less, as the quoted-printable decoder writes it, into the
// part's lines.
void BM_DecodedTextToLines(benchmark::State &state)
{
    const std::string text = Big5Text(kMegabyte);
    for (auto _ : state) {
        TStringList lines;
        TLineSplitStream stream([&](std::string_view line) { lines.Add(line); });
        for (std::size_t at = 0; at < text.size(); at += 60)
            stream.WriteString(std::string_view(text).substr(at, 60));
        stream.Finish();
        benchmark::DoNotOptimize(lines.Count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodedTextToLines);

// The console's batches of 64 KB, from the code page (Big5) to UTF-8.
void BM_CodePageToUtf8Batches(benchmark::State &state)
{
    const std::string text = Big5Text(kMegabyte);
    for (auto _ : state)
        for (std::size_t at = 0; at < text.size(); at += 1 << 16)
            benchmark::DoNotOptimize(os::CodePageToUtf8(std::string_view(text).substr(at, 1 << 16)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CodePageToUtf8Batches);

// A Big5 part's lines converted one by one, as the reading mode that keeps texts in Unicode does.
void BM_Big5LinesToUtf8(benchmark::State &state)
{
    TStringList lines;
    lines.SetText(Big5Text(kMegabyte));
    os::TCharsetDecoder decoder("big5");
    std::string converted;
    for (auto _ : state) {
        for (std::string_view line : lines) {
            converted.clear();
            decoder.AppendUtf8(line, converted);
            benchmark::DoNotOptimize(converted.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMegabyte));
}
BENCHMARK(BM_Big5LinesToUtf8);

} // namespace
