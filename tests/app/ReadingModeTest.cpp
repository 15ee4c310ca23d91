// The two readings side by side on messages shaped as real mail is: the design's (Big5 bytes, the
// body lines or last text part, the last attachment) and the full one (texts in UTF-8 from every
// charset, the message's own text, every attachment), through the View command.
#include "app/Unit1.h"
#include "os/CodePage.h"
#include "support/MailLines.h"
#include "support/MemoryIOHandler.h"
#include "support/NamedCases.h"
#include "ui/UiTestSupport.h"

#include <memory>

namespace
{

// What View reads back from the window: Edit1, Edit3, the body view's text and every caption in
// the attachment list, in list order.
struct Shown {
    std::string from;
    std::string subject;
    std::string body; // the body view's lines, each with CR LF
    std::vector<std::string> attachments;
};

// Each row holds one message and both expected views, so one test compares the two readings on
// identical bytes.
struct ReadingCase {
    const char *name;
    std::string message; // header and body lines, CR LF each, without the end line
    // Expected under TReading::Design with code page 950: header words left encoded except Big5 B
    // words and the ISO-2022-JP one here, body bytes as sent, the last text-like part, and at most
    // one attachment.
    Shown design;
    // Expected under TReading::Full with code page 65001: every known charset in UTF-8, unknown
    // text read as UTF-8 where valid and as Big5 where not, plain text preferred, HTML turned into
    // lines, and every attachment with names cleaned of paths and control bytes.
    Shown full;
};

// Lists the one message and views it, in the reading asked for. With bars, the progress bar shows
// at once and its text after each command is kept there.
Shown View(const std::string &message, bool full, std::vector<std::string> *bars = nullptr)
{
    // Each call has its own streams, backend and scope, so a box from one call never reaches
    // another.
    std::ostringstream out, err;
    TConsoleBackend backend(out, err);
    TestBackendScope scope(backend);
    // Held for all of View, so the form is created, lists and views under the code page its
    // reading belongs with.
    os::TCodePageScope codePage(full ? 65001 : 950);
    TMemoryIOHandler server;
    auto form = std::make_unique<TForm1>();
    // Only the reading and the code page differ between the two calls; the script and the clicks
    // are the same.
    form->Settings.Reading = full ? TReading::Full : TReading::Design;
    // Every look at the clock finds a second gone.
    std::int64_t now = 0;
    // Only when bars are wanted is the clock replaced, so every other case runs with the form's
    // own clock.
    if (bars)
        form->Progress.Clock = [&] { return now += 1000; };
    // The script Receive and View consume in order: CAPA refused, STAT with one message, LIST
    // refused, a TOP answer with Subject s, LIST 1, then the RETR answer built from message and
    // the end line.
    server.Feed("-ERR\r\n+OK 1 999\r\n-ERR\r\n+OK\r\nSubject: s\r\n\r\n.\r\n+OK 1 100\r\n+OK\r\n" + message + ".\r\n");
    form->IdPOP31.SetIOHandler(&server);
    // Receive reads the listing part of the script; the RETR answer stays queued for View.
    Application().HandleEvent([&] { form->Button2.Click(); });
    // Read right after Receive, before View changes the bar.
    if (bars)
        bars->push_back(form->ProgressBar1.Text());
    // Selects the single listed row, so View asks for message 1.
    form->ListView1.SetItemIndex(0);
    Application().HandleEvent([&] { form->Button4.Click(); });
    if (bars)
        bars->push_back(form->ProgressBar1.Text());
    // Detached before server goes out of scope at return.
    form->IdPOP31.SetIOHandler(nullptr);
    // A box from either command fails the calling test, since no row of the table expects one.
    EXPECT_TRUE(scope.boxes.empty()) << scope.boxes[0].Text;
    // Edit2, the date, is not compared.
    Shown shown { form->Edit1.Text(), form->Edit3.Text(), form->RichEdit1.Lines.Text(), {} };
    for (int i = 0; i < form->ListView2.Items.Count(); ++i)
        shown.attachments.push_back(form->ListView2.Items[i].Caption());
    return shown;
}

// In the design reading an alternative shows its HTML part, a list footer wins over the question,
// and a signature or a returned message can become the body. In the full reading a message/rfc822
// part lists as message.eml, a PGP signature as signature.asc, a delivery status as
// delivery-status.txt and an unnamed PNG as image.png. "..%2Fx" keeps only x, NUL, CR, LF and ESC
// each become _, and ".." becomes attachment.bin. A 10000-letter charset name leaves its word
// undecoded in both readings, and HTML without a MIME charset takes the one in its meta tag.
const ReadingCase kCases[] = {
    { "utf8_subject_with_emoji_and_simplified_chinese_body",
        Lines({ "From: =?utf-8?q?Li_Wei?= <li@example.cn>", "Subject: =?UTF-8?B?SGkg8J+RiyDkvaDlpb0=?=",
            "Content-Type: text/plain; charset=utf-8", "Content-Transfer-Encoding: 8bit", "", "简体中文" }),
        { "=?utf-8?q?Li_Wei?= <li@example.cn>", "=?UTF-8?B?SGkg8J+RiyDkvaDlpb0=?=", "简体中文\r\n", {} },
        { "Li Wei <li@example.cn>", "Hi 👋 你好", "简体中文\r\n", {} } },
    { "big5_words_and_body",
        Lines({ "From: =?big5?B?s6+kaqTl?= <chen@example.tw>",
            "Subject: =?Big5?Q?=B7|=C4=B3?=", "Content-Type: text/plain; charset=big5", "", "\xB7\x7C\xC4\xB3" }),
        { "\xB3\xAF\xA4\x6A\xA4\xE5 <chen@example.tw>", "=?Big5?Q?=B7|=C4=B3?=", "\xB7\x7C\xC4\xB3\r\n", {} },
        { "\"陳大文\" <chen@example.tw>", "會議", "會議\r\n", {} } },
    { "gb2312_quoted_printable_part",
        Lines({ "Subject: =?gb2312?B?vPLM5dbQzsQ=?=", "Content-Type: multipart/mixed; boundary=\"b1\"", "",
            "This is a multi-part message in MIME format.", "--b1", "Content-Type: text/plain; charset=\"gb2312\"",
            "Content-Transfer-Encoding: quoted-printable", "", "=BC=F2=CC=E5=D6=D0=CE=C4", "--b1--" }),
        { "", "=?gb2312?B?vPLM5dbQzsQ=?=", "\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4\r\n", {} },
        { "", "简体中文", "简体中文\r\n", {} } },
    { "raw_8bit_header_bytes",
        Lines({ "From: M\xC3\xBCller <m@example.de>", "Subject: \xB7\x7C\xC4\xB3 notes", "", "body" }),
        { "\"M\xC3\xBCller\" <m@example.de>", "\xB7\x7C\xC4\xB3 notes", "body\r\n", {} },
        { "\"Müller\" <m@example.de>", "會議 notes", "body\r\n", {} } },
    { "words_split_inside_a_character_and_joined_across_blanks",
        Lines({ "Subject: =?UTF-8?B?5aCx?= =?UTF-8?B?5ZGK?= =?utf-8?q?=E5?= =?utf-8?q?=A0=B1?= end", "", "x" }),
        { "", "=?UTF-8?B?5aCx?= =?UTF-8?B?5ZGK?= =?utf-8?q?=E5?= =?utf-8?q?=A0=B1?= end", "x\r\n", {} },
        { "", "報告報 end", "x\r\n", {} } },
    { "alternative_prefers_plain",
        Lines({ "Subject: alt", "Content-Type: multipart/alternative; boundary=\"alt\"", "", "--alt",
            "Content-Type: text/plain; charset=utf-8", "", "plain text", "--alt",
            "Content-Type: text/html; charset=utf-8", "", "<p>html <b>text</b></p>", "--alt--" }),
        { "", "alt", "<p>html <b>text</b></p>\r\n", {} }, { "", "alt", "plain text\r\n", {} } },
    { "alternative_inside_mixed_with_an_attachment",
        Lines({ "Subject: nested", "Content-Type: multipart/mixed; boundary=\"m\"", "", "--m",
            "Content-Type: multipart/alternative; boundary=\"a\"", "", "--a", "Content-Type: text/plain", "", "plain",
            "--a", "Content-Type: text/html", "", "<p>html</p>", "--a--", "", "--m",
            "Content-Type: application/pdf; name=\"p.pdf\"", "Content-Transfer-Encoding: base64", "",
            "JVBERg==", "--m--" }),
        { "", "nested", "<p>html</p>\r\n", { "p.pdf" } }, { "", "nested", "plain\r\n", { "p.pdf" } } },
    { "html_only_becomes_readable_text",
        Lines({ "Subject: news", "Content-Type: text/html; charset=iso-8859-1",
            "Content-Transfer-Encoding: quoted-printable", "",
            "<html><head><title>T</title><style>p{color:red}</style></head><body>",
            "<script>alert(1)</script><h1>Caf=E9 &amp; more</h1><p>first=20",
            "line<br>second line</p><p>last &lt;p&gt;</p></body></html>" }),
        { "", "news",
            "<html><head><title>T</title><style>p{color:red}</style></head><body>\r\n"
            "<script>alert(1)</script><h1>Caf\xE9 &amp; more</h1><p>first \r\nline<br>second line</p><p>last "
            "&lt;p&gt;</p></body></html>\r\n",
            {} },
        { "", "news", "Café & more\r\n\r\nfirst line\r\nsecond line\r\n\r\nlast <p>\r\n", {} } },
    { "html_body_without_a_transfer_encoding_in_big5",
        Lines({ "Subject: html", "Content-Type: text/html; charset=big5", "",
            "<div>\xB7\x7C\xC4\xB3 &gt; <i>now</i></div><div>next</div>" }),
        { "", "html", "<div>\xB7\x7C\xC4\xB3 &gt; <i>now</i></div><div>next</div>\r\n", {} },
        { "", "html", "會議 > now\r\nnext\r\n", {} } },
    { "gb2312_html_without_a_mime_charset_reads_its_meta",
        Lines({ "Subject: html", "Content-Type: text/html", "", "<html><head><title>\xD6\xD0\xCE\xC4</title>",
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"></head>",
            "<body><p>\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4</p></body></html>" }),
        { "", "html",
            "<html><head><title>\xD6\xD0\xCE\xC4</title>\r\n"
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"></head>\r\n"
            "<body><p>\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4</p></body></html>\r\n",
            {} },
        { "", "html", "简体中文\r\n", {} } },
    { "html_part_without_a_charset_reads_its_meta",
        Lines({ "Subject: part", "Content-Type: multipart/alternative; boundary=\"a\"", "", "--a",
            "Content-Type: text/html", "Content-Transfer-Encoding: quoted-printable", "",
            "<meta charset=3Dgb2312><p>=BC=F2=CC=E5=D6=D0=CE=C4</p>", "--a--" }),
        { "", "part", "<meta charset=gb2312><p>\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4</p>\r\n", {} },
        { "", "part", "简体中文\r\n", {} } },
    { "list_footer_after_the_text",
        Lines({ "Subject: [list] question", "Content-Type: multipart/mixed; boundary=\"==x\"", "", "--==x",
            "Content-Type: text/plain; charset=us-ascii", "", "The question.", "--==x",
            "Content-Type: text/plain; charset=\"us-ascii\"", "Content-Disposition: inline", "", "___",
            "list mailing list", "--==x--" }),
        { "", "[list] question", "___\r\nlist mailing list\r\n", {} },
        { "", "[list] question", "The question.\r\n", {} } },
    { "forwarded_message",
        Lines({ "Subject: Fwd: report", "Content-Type: multipart/mixed; boundary=fw", "", "--fw",
            "Content-Type: text/plain", "", "See below.", "--fw", "Content-Type: message/rfc822", "", "Subject: report",
            "", "inner body", "--fw--" }),
        { "", "Fwd: report", "Subject: report\r\n\r\ninner body\r\n", {} },
        { "", "Fwd: report", "See below.\r\n", { "message.eml" } } },
    { "signed_message",
        Lines({ "Subject: signed", "Content-Type: multipart/signed; micalg=pgp-sha256;",
            " protocol=\"application/pgp-signature\"; boundary=\"sig\"", "", "--sig",
            "Content-Type: text/plain; charset=utf-8", "", "Signed text.", "--sig",
            "Content-Type: application/pgp-signature", "", "-----BEGIN PGP SIGNATURE-----", "AAAA",
            "-----END PGP SIGNATURE-----", "--sig--" }),
        { "", "signed", "-----BEGIN PGP SIGNATURE-----\r\nAAAA\r\n-----END PGP SIGNATURE-----\r\n", {} },
        { "", "signed", "Signed text.\r\n", { "signature.asc" } } },
    { "bounce_with_status_and_returned_message",
        Lines({ "Subject: Undelivered Mail Returned to Sender",
            "Content-Type: multipart/report; report-type=delivery-status; boundary=\"rb\"", "", "--rb",
            "Content-Type: text/plain", "", "Your message could not be delivered.", "--rb",
            "Content-Type: message/delivery-status", "", "Status: 5.1.1", "--rb", "Content-Type: message/rfc822", "",
            "Subject: hello", "", "hi", "--rb--" }),
        { "", "Undelivered Mail Returned to Sender", "Subject: hello\r\n\r\nhi\r\n", {} },
        { "", "Undelivered Mail Returned to Sender", "Your message could not be delivered.\r\n",
            { "delivery-status.txt", "message.eml" } } },
    { "every_attachment_with_rfc2231_and_encoded_names",
        Lines({ "Subject: files", "Content-Type: multipart/mixed; boundary=f", "", "--f", "Content-Type: text/plain",
            "", "two files", "--f", "Content-Type: application/pdf",
            "Content-Disposition: attachment; filename*=UTF-8''%E5%A0%B1%E5%91%8A.pdf",
            "Content-Transfer-Encoding: base64", "", "JVBERg==", "--f", "Content-Type: application/pdf",
            "Content-Disposition: attachment;", " filename*0*=big5''%B3%F8; filename*1=\"2026.pdf\"", "", "%PDF", "--f",
            "Content-Type: image/png; name=\"=?big5?B?s/inaSAyMDI2LnBkZg==?=\"", "Content-Transfer-Encoding: base64",
            "", "iVBORw==", "--f", "Content-Type: image/png", "Content-Disposition: attachment",
            "Content-Transfer-Encoding: base64", "", "iVBORw==", "--f--" }),
        { "", "files", "two files\r\n", { "" } },
        { "", "files", "two files\r\n", { "報告.pdf", "報2026.pdf", "報告 2026.pdf", "image.png" } } },
    { "hostile_names_stay_names",
        Lines({ "Subject: names", "Content-Type: multipart/mixed; boundary=h", "", "--h",
            "Content-Type: application/octet-stream", "Content-Disposition: attachment; filename*=utf-8''..%2Fx", "",
            "1", "--h", "Content-Type: application/octet-stream",
            "Content-Disposition: attachment; filename*=utf-8''a%00b%0D%0Ac%1B", "", "2", "--h",
            "Content-Type: application/octet-stream", "Content-Disposition: attachment; filename*=utf-8''..", "", "3",
            "--h--" }),
        { "", "names", "", { "=utf-8''.." } }, { "", "names", "", { "x", "a_b__c_", "attachment.bin" } } },
    { "iso_2022_jp_subject_and_body",
        Lines({ "Subject: =?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=", "Content-Type: text/plain; charset=ISO-2022-JP", "",
            "\x1B$BF|K\\8l\x1B(B" }),
        { "", "\x93\xfa\x96\x7b\x8c\xea", "\x1B$BF|K\\8l\x1B(B\r\n", {} }, { "", "日本語", "日本語\r\n", {} } },
    { "unknown_and_absurd_charsets_read_as_utf8_or_big5",
        Lines({ "Subject: =?x-unknown?Q?caf=C3=A9?= =?" + std::string(10000, 'A') + "?Q?x?=",
            "Content-Type: text/plain; charset=\"" + std::string(10000, 'A') + "\"", "", "\xB7\x7C and more",
            "caf\xC3\xA9" }),
        { "", "=?x-unknown?Q?caf=C3=A9?= =?" + std::string(10000, 'A') + "?Q?x?=",
            "\xB7\x7C and more\r\ncaf\xC3\xA9\r\n", {} },
        { "", "café =?" + std::string(10000, 'A') + "?Q?x?=", "會 and more\r\ncafé\r\n", {} } },
};

// Each row runs twice, once per reading, each time with a fresh form, backend and script.
class ReadingTable : public testing::TestWithParam<ReadingCase>
{
};

// Labels each failure with the reading, since one row checks both in one test.
void ExpectShown(const Shown &actual, const Shown &expected, const char *reading)
{
    EXPECT_EQ(actual.from, expected.from) << reading;
    EXPECT_EQ(actual.subject, expected.subject) << reading;
    EXPECT_EQ(actual.body, expected.body) << reading;
    EXPECT_EQ(actual.attachments, expected.attachments) << reading;
}

TEST_P(ReadingTable, DesignAndFullReadingShowTheirOwnView)
{
    const ReadingCase &row = GetParam();
    ExpectShown(View(row.message, false), row.design, "design");
    ExpectShown(View(row.message, true), row.full, "full");
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadingTable, testing::ValuesIn(kCases), CaseName());

// The progress bar names the command in the program's code page, as its button does: Big5 bytes in
// the design's reading, UTF-8 when read as Unicode.
TEST(ReadingProgress, TheBarNamesTheCommandInTheProgramsCodePage)
{
    for (const bool full : { false, true }) {
        SCOPED_TRACE(full ? "full" : "design");
        // Fresh for each reading, so each View appends exactly its two texts.
        std::vector<std::string> bars;
        View(Lines({ "Subject: s", "", "x" }), full, &bars);
        ASSERT_EQ(bars.size(), 2u);
        // After Receive the bar shows the command's name and "1/1", one message done of one; Big5
        // bytes in the design reading, UTF-8 in the full one.
        EXPECT_EQ(bars[0], full ? "收信 1/1" : "\xA6\xAC\xAB\x48 1/1");
        // After View only the start is fixed, the name and a blank; whatever follows is left
        // unchecked.
        EXPECT_TRUE(bars[1].starts_with(full ? "查閱內容 " : "\xAC\x64\xBE\x5C\xA4\xBA\xAE\x65 ")) << bars[1];
    }
}

} // namespace
