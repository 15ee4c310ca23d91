// HTML parts as readable text, through the HTML parser: tags gone, entities decoded, paragraphs and
// line breaks kept, scripts and styles dropped; hostile documents end in a defined text.
#include "message/HtmlText.h"

#include "message/HtmlInput.h"
#include "message/MessageView.h"
#include "support/NamedCases.h"

#include <gtest/gtest.h>

namespace
{

// One row: name labels the case, and text is the exact string HtmlToText must return for html, so
// any extra leading or trailing line break fails the row.
struct HtmlRow {
    const char *name;
    std::string html;
    std::string text;
};

// In the first row a br gives one line break and the end of a paragraph gives a blank line, so the
// output is one\ntwo\n\nthree; &nbsp; becomes the two UTF-8 bytes C2 A0 rather than a plain blank,
// so whitespace collapsing leaves it in place.
const HtmlRow kHtml[] = {
    { "paragraphs_and_breaks", "<p>one<br>two</p><p>three</p>", "one\ntwo\n\nthree" },
    { "entities", "<p>&lt;b&gt; &amp; &eacute; &#x1F44B; &nbsp;x</p>", "<b> & é 👋 \xC2\xA0x" },
    { "scripts_styles_and_head_dropped",
        "<html><head><title>t</title><style>p{}</style></head><body><script>x()</script>text</body></html>", "text" },
    { "whitespace_collapsed", "<div>  a\n\n   b\t c </div>", "a b c" },
    { "preformatted_kept", "<pre>a\n  b</pre>after", "a\n  b\n\nafter" },
    { "list_items", "<ul><li>one</li><li>two</li></ul>", "* one\n* two" },
    { "table_cells_apart", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a b\nc" },
    { "unclosed_and_broken_tags", "<p>a<b>b<p>c</i></div>d", "ab\n\ncd" },
    { "meta_charset_does_not_change_utf8", "<meta charset=\"big5\"><p>會議</p>", "會議" },
    { "comments_dropped", "a<!-- hidden -->b", "ab" },
    { "empty", "", "" },
    { "text_without_tags", "just text", "just text" },
    // Names are known in their own letter case and only with ";" after them; others stay as written.
    { "unknown_and_unterminated_references", "<p>&zz; &amp &AMP; &notin; &not;in &a1; &amp;lt;</p>",
        "&zz; &amp &AMP; \u2209 \u00ACin &a1; &lt;" },
    { "blank_lines_and_trailing_blanks_tidied", "<pre>\n\n a  \n\n\n\nb \t\n\n</pre>", " a\n\nb" },
};

class HtmlTable : public testing::TestWithParam<HtmlRow>
{
};

TEST_P(HtmlTable, ReadsAsText) { EXPECT_EQ(HtmlToText(GetParam().html), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Rows, HtmlTable, testing::ValuesIn(kHtml), CaseName());

TEST(HtmlText, BlocksAreTheElementsThatBreakTheLine)
{
    for (std::string_view block : { "address", "article", "aside", "blockquote", "center", "dd", "div", "dl", "dt",
             "fieldset", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "li", "main",
             "nav", "ol", "p", "pre", "section", "table", "tbody", "thead", "tfoot", "tr", "ul" })
        EXPECT_TRUE(IsHtmlBlock(block)) << block;
    // Names must match whole: h0, h7, hr2, tab and tables are no blocks even though they start
    // like one. td and body do not break the line either; table cells are set apart by a blank, as
    // the table_cells_apart row shows.
    for (std::string_view inline_ : { "", "a", "b", "h", "h0", "h7", "hr2", "span", "tab", "tables", "td", "body" })
        EXPECT_FALSE(IsHtmlBlock(inline_)) << inline_;
}

TEST(HtmlText, NestingAHundredThousandDeepKeepsItsText)
{
    // None of the 100000 div and span pairs is ever closed, so the text sits under 200000 open
    // elements; elements still open at the end add no line breaks after it.
    std::string html;
    for (int i = 0; i < 100000; ++i)
        html += "<div><span>";
    html += "deep";
    EXPECT_EQ(HtmlToText(html), "deep");
}

// Joins count copies of piece; a count of zero or less gives the empty string.
std::string Repeat(std::string_view piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out.append(piece);
    return out;
}

// Tail appended after each hostile prefix. It checks that paragraphs, br, dropped script and
// style, list items, entities and a bare < still read right once the costly part is over. In the
// rows read flat, the list item loses its * marker and the blank line after it.
const std::string kAfterwards = "<p>one</p><p>two<br>three</p><script>hidden()</script><style>p{}</style>"
                                "<ul><li>item</ul>after &lt;x&gt; 1 < 2";

// One p tag carrying the 100000 attributes a0=1 to a99999=1. Attributes never reach the text, so
// only its text and the fully structured tail remain.
std::string ManyAttributes()
{
    std::string html = "<p";
    for (int i = 0; i < 100000; ++i)
        html += " a" + std::to_string(i) + "=1";
    return html + ">text</p>" + kAfterwards;
}

// Shapes that make the parser's work grow with the square of their size (timed in bench/). Where the
// work would pass its budget the rest is read flat: text, line breaks, no scripts or styles.
const HtmlRow kHostile[] = {
    { "end_tags_closing_nothing", Repeat("<b>", 100000) + "text" + Repeat("</i>", 100000) + kAfterwards,
        "text\n\none\n\ntwo\nthree\n\n* item\n\nafter <x> 1 < 2" },
    { "end_tags_stopped_by_a_block_go_flat",
        "<i><div>" + Repeat("<b>", 2000) + "before" + Repeat("</i>", 2000) + kAfterwards,
        "before\none\n\ntwo\nthree\n\nitem\nafter <x> 1 < 2" },
    { "paragraph_ends_closing_nothing_go_flat", Repeat("<b>", 3000) + "before" + Repeat("</p>", 3000) + kAfterwards,
        "before\n\none\n\ntwo\nthree\n\nitem\nafter <x> 1 < 2" },
    { "many_attributes", ManyAttributes(), "text\n\none\n\ntwo\nthree\n\n* item\n\nafter <x> 1 < 2" },
};

class HostileHtmlTable : public testing::TestWithParam<HtmlRow>
{
};

TEST_P(HostileHtmlTable, KeepsItsText) { EXPECT_EQ(HtmlToText(GetParam().html), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Rows, HostileHtmlTable, testing::ValuesIn(kHostile), CaseName());

TEST(HtmlText, FiftyMegabytesOfHtmlGiveTheirText)
{
    std::string html;
    // Each paragraph is 3 + 90 + 4 + 1 = 98 bytes; whole paragraphs are appended until the text
    // reaches 50 << 20 bytes.
    const std::string paragraph = "<p>" + std::string(90, 'x') + "</p>\n";
    while (html.size() < (std::size_t(50) << 20))
        html += paragraph;
    const std::string text = HtmlToText(html);
    // Exact, because html holds only whole paragraphs.
    const std::size_t paragraphs = html.size() / paragraph.size();
    // Each paragraph gives its 90 x's, and each gap between two paragraphs gives a blank line of
    // two newlines; the source newline adds nothing. Three paragraphs would give 270 + 4 = 274
    // bytes.
    EXPECT_EQ(text.size(), paragraphs * 90 + (paragraphs - 1) * 2);
}

} // namespace
