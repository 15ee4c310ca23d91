// HTML parts turned into text: an ordinary mail-sized document and the hostile shapes that make an
// HTML parser's work grow faster than its input (end tags that close nothing, deep nesting, tags
// never closed, misplaced body tags, tags with many attributes). Each shape is timed at sizes up to
// about 2 MB; throughput counts the HTML's bytes.
#include "message/HtmlText.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <string>

namespace
{

std::string Repeat(std::string_view piece, std::int64_t count)
{
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i)
        out.append(piece);
    return out;
}

void TimeHtml(benchmark::State &state, const std::string &html)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(HtmlToText(html));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
    state.counters["bytes"] = static_cast<double>(html.size());
}

// A newsletter's table of paragraphs with links, styled spans and entities, about 2 MB.
void BM_HtmlOrdinary(benchmark::State &state)
{
    const std::string row = "<tr><td style=\"padding:4px;font-family:Arial\"><p class=\"x\">Dear reader, the "
                            "<a href=\"https://example.org/item?id=1&amp;ref=mail\">latest item</a> is "
                            "<span style=\"color:#333\"><b>ready</b></span> &mdash; see&nbsp;it.<br>Next line "
                            "of the cell.</p></td><td><img src=\"x.png\" alt=\"\" width=\"1\"></td></tr>\n";
    const std::string html = "<html><head><style>p{margin:0}</style></head><body><table>"
        + Repeat(row, (2 << 20) / static_cast<std::int64_t>(row.size())) + "</table></body></html>";
    TimeHtml(state, html);
}
BENCHMARK(BM_HtmlOrdinary)->Unit(benchmark::kMillisecond);

// "<b>" n times, then "</i>" n times: no end tag closes anything.
void BM_HtmlEndTagsClosingNothing(benchmark::State &state)
{
    TimeHtml(state, Repeat("<b>", state.range(0)) + "text" + Repeat("</i>", state.range(0)));
}
BENCHMARK(BM_HtmlEndTagsClosingNothing)->Arg(25000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

// An element that stops the end tags, then inline elements above it: each "</i>" finds its element
// deep down and may not close it.
void BM_HtmlEndTagsStoppedByABlock(benchmark::State &state)
{
    TimeHtml(state, "<i><div>" + Repeat("<b>", state.range(0)) + "text" + Repeat("</i>", state.range(0)));
}
BENCHMARK(BM_HtmlEndTagsStoppedByABlock)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

// Nested blocks a few hundred thousand deep, closed at the end.
void BM_HtmlDeepNesting(benchmark::State &state)
{
    TimeHtml(state, Repeat("<div><span>", state.range(0)) + "deep" + Repeat("</span></div>", state.range(0)));
}
BENCHMARK(BM_HtmlDeepNesting)->Arg(100000)->Unit(benchmark::kMillisecond);

// Inline elements opened with a word each and never closed.
void BM_HtmlUnclosedTags(benchmark::State &state) { TimeHtml(state, Repeat("<font color=red>word ", state.range(0))); }
BENCHMARK(BM_HtmlUnclosedTags)->Arg(100000)->Unit(benchmark::kMillisecond);

// Body tags deep inside a document: each one is looked for among the open elements and dropped.
void BM_HtmlMisplacedBodyTags(benchmark::State &state)
{
    TimeHtml(state, Repeat("<b>", state.range(0)) + Repeat("<body>", state.range(0)));
}
BENCHMARK(BM_HtmlMisplacedBodyTags)->Arg(200000)->Unit(benchmark::kMillisecond);

// One paragraph tag with hundreds of thousands of distinct attributes.
void BM_HtmlManyAttributes(benchmark::State &state)
{
    std::string html = "<p";
    for (std::int64_t i = 0; i < state.range(0); ++i)
        html += " a" + std::to_string(i) + "=1";
    html += ">text</p>";
    TimeHtml(state, html);
}
BENCHMARK(BM_HtmlManyAttributes)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace
