// The charset an HTML part declares in its <meta>, for parts whose MIME type names none, and the
// lines of a text part converted with it.
#include "message/HtmlCharset.h"

#include "support/NamedCases.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{

struct DeclaredRow {
    const char *name;
    std::string html;
    std::string charset;
};

// The first declaration wins, and http-equiv values other than Content-Type are skipped. Inside
// the body only the first 1024 bytes are searched, while a head is searched up to
// kHtmlCharsetReach. Meta tags inside comments do not count, and blanks around the value are
// trimmed.
const DeclaredRow kDeclared[] = {
    { "http_equiv", "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">", "gb2312" },
    { "charset_attribute", "<meta charset='GBK'><p>x</p>", "GBK" },
    { "upper_case_unquoted_and_spaced", "<META HTTP-EQUIV=content-type CONTENT=\"text/html; Charset = big5 \">",
        "big5" },
    { "after_bytes_of_that_charset", "<head><title>\xD6\xD0\xCE\xC4</title><meta charset=gb2312></head>", "gb2312" },
    { "the_first_of_two", "<meta charset=utf-8><meta charset=big5>", "utf-8" },
    { "other_http_equiv_ignored", "<meta http-equiv=refresh content=\"0; charset=big5\"><meta charset=gb2312>",
        "gb2312" },
    { "in_the_body_near_the_start", "<body><meta charset=gb2312>", "gb2312" },
    { "in_the_body_after_1024_bytes", "<body>" + std::string(1100, 'x') + "<meta charset=gb2312>", "" },
    { "in_a_long_head", "<head><style>" + std::string(5000, ' ') + "</style><meta charset=gb2312>", "gb2312" },
    { "beyond_the_reach", "<head><style>" + std::string(kHtmlCharsetReach, ' ') + "</style><meta charset=gb2312>", "" },
    { "in_a_comment", "<!-- <meta charset=gb2312> -->", "" },
    { "none", "<p>plain</p>", "" },
    { "empty", "", "" },
};

class DeclaredTable : public testing::TestWithParam<DeclaredRow>
{
};

TEST_P(DeclaredTable, IsFoundAsABrowserFindsIt) { EXPECT_EQ(HtmlDeclaredCharset(GetParam().html), GetParam().charset); }

INSTANTIATE_TEST_SUITE_P(Rows, DeclaredTable, testing::ValuesIn(kDeclared), CaseName());

// Lines go through TTextPartLines, and each line it emits is collected into out.
std::vector<std::string> Convert(std::string_view contentType, std::string_view charset,
    const std::vector<std::string> &lines, std::size_t *heldBack = nullptr)
{
    std::vector<std::string> out;
    TTextPartLines text(contentType, charset, [&](std::string_view line) { out.emplace_back(line); });
    for (const std::string &line : lines)
        text.Add(line);
    // Measured before Finish: lines fed minus lines emitted is the count still buffered while the
    // charset is undecided. Finish then releases them.
    if (heldBack)
        *heldBack = lines.size() - out.size();
    text.Finish();
    return out;
}

const std::vector<std::string> kGb2312Html
    = { "<html><head><meta http-equiv=Content-Type content=\"text/html; charset=gb2312\">", "</head><body>",
          "<p>\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4</p>", "</body></html>" };

TEST(TextPartLines, HtmlWithoutACharsetIsReadInTheOneItsMetaDeclares)
{
    std::size_t heldBack = 0;
    const std::vector<std::string> lines = Convert("text/html", "", kGb2312Html, &heldBack);
    // Every line is expected to be held until Finish, even though the meta is on the first line.
    EXPECT_EQ(heldBack, kGb2312Html.size());
    ASSERT_EQ(lines.size(), kGb2312Html.size());
    EXPECT_EQ(lines[2], "<p>简体中文</p>");
}

TEST(TextPartLines, TheMimeCharsetGoesBeforeTheMeta)
{
    // heldBack starts at 1, so the expected 0 proves Convert wrote it. With the MIME charset
    // given, nothing waits for the meta.
    std::size_t heldBack = 1;
    EXPECT_EQ(Convert("Text/HTML; charset=\"big5\"", "big5", kGb2312Html, &heldBack)[2],
        os::CharsetToUtf8("big5", kGb2312Html[2]));
    EXPECT_EQ(heldBack, 0u);
}

TEST(TextPartLines, PlainTextIsNeverHeldBack)
{
    std::size_t heldBack = 1;
    EXPECT_EQ(Convert("text/plain", "", { "caf\xC3\xA9", "\xB7\x7C\xC4\xB3" }, &heldBack),
        (std::vector<std::string> { "café", "會議" }));
    EXPECT_EQ(heldBack, 0u);
}

TEST(TextPartLines, ALongPartIsHeldBackOnlyUntilItsReach)
{
    std::vector<std::string> html = kGb2312Html;
    // The test adds 2000 lines of 77 bytes each, taking the part far past kHtmlCharsetReach. The
    // bound below requires buffering to stop within one line of the reach, yet the final GB2312
    // line is still converted by the meta.
    html.insert(html.end() - 1, 2000, "<p>" + std::string(70, 'x') + "</p>");
    html.insert(html.end() - 1, "<p>\xD6\xD0\xCE\xC4</p>");
    std::size_t heldBack = 0;
    const std::vector<std::string> lines = Convert("text/html", "", html, &heldBack);
    EXPECT_LT(heldBack * 77, kHtmlCharsetReach + 80);
    ASSERT_EQ(lines.size(), html.size());
    EXPECT_EQ(lines[lines.size() - 2], "<p>中文</p>");
}

} // namespace
