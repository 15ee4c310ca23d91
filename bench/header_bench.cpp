// Header values come from the server and are untrusted: every parser must stay linear on long ones.
// Each benchmark feeds about 1 MB built from one repeated piece (100 000 commas, quotes, encoded
// words, ...); a quadratic step would show as seconds instead of milliseconds.
#include "coders/IdCoderHeader.h"
#include "message/IdEMailAddress.h"
#include "message/IdHeaderList.h"
#include "message/IdInternetDate.h"
#include "support/StepwiseHeaderDecoder.h"

#include <benchmark/benchmark.h>
#include <string>

namespace
{

constexpr std::size_t kMegabyte = 1 << 20;

// Appends whole copies of piece until the size reaches bytes, so the result may pass bytes by up
// to one piece less a byte. The 10-byte comma piece gives 104 858 copies, 1 048 580 bytes.
std::string Repeat(const std::string &piece, std::size_t bytes = kMegabyte)
{
    std::string s;
    // The final size stays below bytes plus one piece, so this reserve lets the loop run without
    // reallocating.
    s.reserve(bytes + piece.size());
    while (s.size() < bytes)
        s += piece;
    return s;
}

void SetBytes(benchmark::State &state, const std::string &value)
{
    // Called after the loop, when iterations() is final. Throughput then counts input bytes handed
    // to the parser, whatever it produced.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * value.size()));
}

void AddressList(benchmark::State &state, const std::string &piece)
{
    const std::string value = Repeat(piece);
    for (auto _ : state) {
        // A fresh list each pass, so every parse starts empty and growth left by earlier passes is
        // not timed.
        TIdEMailAddressList list;
        // Many pieces make the whole value invalid. The time to reach the parse error is what gets
        // measured, so the error is swallowed and the count is still read.
        try {
            ParseAddressList(list, value);
        } catch (const EIdEmailParseError &) {
        }
        benchmark::DoNotOptimize(list.Count());
    }
    SetBytes(state, value);
}
BENCHMARK_CAPTURE(AddressList, commas, std::string("ab@cd.efg,"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AddressList, quoted_names, std::string("\"a, b\" <c@d>, "))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AddressList, quotes_only, std::string("\""))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AddressList, blank_semicolons, std::string(" ;"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AddressList, nested_comments, std::string("(a"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AddressList, escapes_in_quotes, std::string("\"\\\\\\\""))->Unit(benchmark::kMillisecond);

void AddressItem(benchmark::State &state, const std::string &piece)
{
    const std::string value = Repeat(piece);
    for (auto _ : state) {
        TIdEMailAddressItem item;
        try {
            // A malformed value throws, and the time up to the throw is what this case measures.
            item.SetText(value);
        } catch (const EIdEmailParseError &) {
        }
        benchmark::DoNotOptimize(item.Text());
    }
    SetBytes(state, value);
}
BENCHMARK_CAPTURE(AddressItem, brackets_after_names, std::string("<>x "))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AddressItem, words, std::string("word "))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AddressItem, quoted_pairs, std::string("\"a\" "))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AddressItem, domain_dots, std::string("a@b.c.d.e.f"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AddressItem, big5_name, std::string("\xA4\xA4\xA4\xE5 "))->Unit(benchmark::kMillisecond);

void InternetDate(benchmark::State &state, const std::string &piece)
{
    // A valid day and date come first, so the repeated piece stands where the time of day belongs.
    const std::string value = "Tue, 15 Dec 2026 " + Repeat(piece);
    for (auto _ : state)
        benchmark::DoNotOptimize(InternetDateToLocal(value));
    SetBytes(state, value);
}
BENCHMARK_CAPTURE(InternetDate, digits, std::string("1"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InternetDate, colons, std::string("1:"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InternetDate, dashes_and_blanks, std::string("- "))->Unit(benchmark::kMillisecond);

void DecodeWords(benchmark::State &state, const std::string &piece)
{
    const std::string value = Repeat(piece);
    for (auto _ : state) {
        try {
            // Malformed encoded words may throw EConvertError. The catch keeps such cases timed up
            // to the throw.
            benchmark::DoNotOptimize(DecodeHeaderValue(value));
        } catch (const EConvertError &) {
        }
    }
    SetBytes(state, value);
}
BENCHMARK_CAPTURE(DecodeWords, iso_words, std::string("=?ISO?Q?a?="))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeWords, base64_words_padded, std::string("=?ISO-8859-1?B?QQ==?= "))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeWords, windows_then_iso, std::string("=?WINDOWS?Q?a?= =?ISO?Q?b?= "))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeWords, malformed_iso, std::string("=?ISO"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeWords, malformed_iso_between_windows, std::string("=?ISO? =?WINDOWS?Q?a?= "))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeWords, malformed_both, std::string("=?ISO?x =?WINDOWS "))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeWords, questions, std::string("?"))->Unit(benchmark::kMillisecond);

// The rules step by step on a flat string, for comparison: each replacement copies the rest.
void DecodeWordsStepwise(benchmark::State &state)
{
    // range(0) is the byte count here, so the three Args time the same piece at growing sizes. The
    // ratios between their times show how the cost grows.
    const std::string value = Repeat("=?ISO?Q?a?=", static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeHeaderValueStepwise(value));
    SetBytes(state, value);
}
BENCHMARK(DecodeWordsStepwise)->Arg(10000)->Arg(100000)->Arg(kMegabyte)->Unit(benchmark::kMillisecond);

void WrapHeader(benchmark::State &state, const std::string &piece)
{
    // The field name makes the value a full header line for wrapping.
    const std::string value = "Subject: " + Repeat(piece);
    for (auto _ : state)
        benchmark::DoNotOptimize(TIdHeaderList::WrapHeaderLine(value));
    SetBytes(state, value);
}
BENCHMARK_CAPTURE(WrapHeader, words, std::string("abcdefghi "))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WrapHeader, commas, std::string("a,"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WrapHeader, quoted, std::string("\"a b\" "))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WrapHeader, existing_breaks, std::string("a\r\n "))->Unit(benchmark::kMillisecond);

// A field of 100 000 continuation lines: read, replaced, then removed, with lines after it.
void HeaderField(benchmark::State &state)
{
    // Built once outside the timed loop: one field of 100 001 lines, with 1000 single-line fields
    // after it.
    TIdHeaderList original;
    original.Add("Subject: start");
    for (int i = 0; i < 100000; ++i)
        original.Add(" continued");
    for (int i = 0; i < 1000; ++i)
        original.Add("X-After: x");
    const std::string value = Repeat("abcdefghi ");
    for (auto _ : state) {
        // Each pass copies the list, since StoreHeader changes it. The copy is inside the timed
        // loop and so part of every figure.
        TIdHeaderList h(original);
        benchmark::DoNotOptimize(h.HeaderValue("subject"));
        // Replaces the long field with about 1 MB of words, then stores an empty value for it.
        h.StoreHeader("Subject", value);
        h.StoreHeader("Subject", "");
        benchmark::DoNotOptimize(h.Count());
    }
}
BENCHMARK(HeaderField)->Unit(benchmark::kMillisecond);

} // namespace
