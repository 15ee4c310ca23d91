// Reading whole messages through RETR: header, body lines, MIME parts, whole-body encodings, UUE/XXE
// blocks and attachments written to temporary files. Every message is read whole, byte by byte and
// in odd chunks, and must come out the same.
#include "common/IdGlobal.h"
#include "message/IdMessage.h"
#include "message/StreamLines.h"
#include "os/System.h"
#include "os/TempFiles.h"
#include "pop3/IdPOP3.h"
#include "support/MailLines.h"
#include "support/MemoryIOHandler.h"
#include "support/NamedCases.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>

namespace
{

// Binary mode returns the file's bytes unchanged, including CR, LF and NUL.
std::string FileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A POP3 client already logged in, whose server answers from a script of bytes.
struct Session {
    // The handler plays serverBytes back to the client. When chunks are given, they are the sizes
    // the bytes are handed out in.
    explicit Session(std::string serverBytes, std::vector<std::size_t> chunks = {})
        : handler(std::move(serverBytes), std::move(chunks))
    {
        // The client keeps only a pointer to the handler, which is a member of the same Session.
        client.SetIOHandler(&handler);
    }
    // Members are destroyed in reverse order, so the client would go before the handler; detaching
    // first leaves the client never pointing at a handler being torn down.
    ~Session() { client.SetIOHandler(nullptr); }
    TMemoryIOHandler handler;
    TIdPOP3 client;
    TIdMessage message;
};

// The defaulted == compares both vectors element by element, so a whole fetch result can be
// checked against another chunking's in one comparison.
struct Snapshot {
    std::vector<std::string> body;
    std::vector<std::string> parts; // class, content type, name, and the text or file bytes
    bool operator==(const Snapshot &) const = default;
};

// Builds one row per part in order. Text parts contribute their joined lines, with a CRLF after
// each. Attachments contribute their name and the bytes of the file they were stored in.
Snapshot Take(TIdMessage &message)
{
    Snapshot s;
    s.body = message.Body.Lines();
    for (int i = 0; i < message.Parts.Count(); ++i) {
        TIdMessagePart &part = message.Parts.Items(i);
        std::string row = std::string(part.ClassName()) + "|" + part.ContentType() + "|";
        if (auto *text = dynamic_cast<TIdText *>(&part)) {
            row += text->TextLines.Text();
        } else {
            // The reference form of dynamic_cast throws std::bad_cast, so a part that is neither
            // class stops the test rather than being skipped.
            auto &attachment = dynamic_cast<TIdAttachment &>(part);
            row += attachment.AttachmentName + "|" + FileBytes(attachment.StoredPath);
        }
        s.parts.push_back(row);
    }
    return s;
}

// Fetches message 1 whose RETR answer is `answer` (the lines after "+OK", ending with "."), in every
// chunking, checks they all agree, and returns the message read whole.
Snapshot FetchEverywhere(const std::string &answer, TIdMessage *keep = nullptr)
{
    // The first chunking's result becomes the reference; each later chunking must equal it
    // exactly.
    std::optional<Snapshot> first;
    for (const TChunking &chunking : StandardChunkings()) {
        // The extra "+OK next" reply after the answer lets the NOOP below prove the reader stopped
        // exactly at the end line.
        Session session("+OK message follows\r\n" + answer + "+OK next\r\n", chunking.sizes);
        EXPECT_TRUE(session.client.FetchMessage(1, session.message)) << chunking.name;
        // The whole answer was consumed: the next reply is read as the next reply.
        EXPECT_EQ(session.client.SendCommand("NOOP", 1), 1) << chunking.name;
        Snapshot s = Take(session.message);
        if (!first)
            first = s;
        else
            EXPECT_EQ(s, *first) << "chunking " << chunking.name << " differs";
    }
    // A separate fetch, without chunk sizes, fills the caller's message, so tests can inspect part
    // fields Take does not record.
    if (keep) {
        Session session("+OK\r\n" + answer);
        session.client.FetchMessage(1, *keep);
    }
    // Dereferencing assumes StandardChunkings() returned at least one chunking; with none, first
    // would be empty.
    return *first;
}

// The command goes out as "RETR 7" with CRLF. "..two dots" loses one leading dot, while ". dot
// space" is kept whole because only a lone "." ends the answer. Without a Content-Type the lines
// go to Body and no parts are made.
TEST(FetchMessage, SendsRetrAndReadsPlainBodyWithDotsUndone)
{
    Session session("+OK\r\n" + Lines({ "Subject: hi", "", "..two dots", "plain", ". dot space", "." }));
    EXPECT_TRUE(session.client.FetchMessage(7, session.message));
    EXPECT_EQ(session.handler.Sent, "RETR 7\r\n");
    EXPECT_EQ(session.message.Subject, "hi");
    EXPECT_EQ(session.message.Body.Lines(), (std::vector<std::string> { ".two dots", "plain", ". dot space" }));
    EXPECT_EQ(session.message.Parts.Count(), 0);
}

// On -ERR the fetch returns false and reads no header. The following "+OK next" is still unread,
// so NOOP receives it.
TEST(FetchMessage, RefusedRetrReadsNothingAndReturnsFalse)
{
    Session session("-ERR no such message\r\n+OK next\r\n");
    EXPECT_FALSE(session.client.FetchMessage(9, session.message));
    EXPECT_EQ(session.message.RawHeaders.Count(), 0);
    EXPECT_EQ(session.client.SendCommand("NOOP", 1), 1);
}

// When the end line comes straight after the headers, with no blank line, two headers are read and
// Body keeps what it held before the fetch.
TEST(FetchMessage, HeaderEndingAtTheEndLineReadsNoBody)
{
    Session session("+OK\r\n" + Lines({ "Subject: only a header", "From: a@b", "." }) + "+OK next\r\n");
    session.message.Body.Add("kept");
    EXPECT_TRUE(session.client.FetchMessage(1, session.message));
    EXPECT_EQ(session.message.RawHeaders.Count(), 2);
    EXPECT_EQ(session.message.Body.Lines(), std::vector<std::string> { "kept" });
    EXPECT_EQ(session.client.SendCommand("NOOP", 1), 1);
}

// TOP n 0 asks for the header only. Every line up to "." lands in RawHeaders: the folded "\tb"
// stays its own line, the blank line is dropped, and body lines are kept. Subject comes from the
// first Subject line.
TEST(FetchHeader, ReadsToTheEndLineKeepingBodyLinesAServerSendsAnyway)
{
    Session session("+OK\r\n"
        + Lines({ "Subject: first", "X-Folded: a", "\tb", "", "body line", "Subject: second", "." }) + "+OK next\r\n");
    EXPECT_TRUE(session.client.FetchHeader(3, session.message));
    EXPECT_EQ(session.handler.Sent, "TOP 3 0\r\n");
    EXPECT_EQ(session.message.RawHeaders.Lines(),
        (std::vector<std::string> { "Subject: first", "X-Folded: a", "\tb", "body line", "Subject: second" }));
    EXPECT_EQ(session.message.Subject, "first");
    EXPECT_EQ(session.client.SendCommand("NOOP", 1), 1);
}

// Unlike FetchMessage, a refused FetchHeader raises. Its message is the reply after "-ERR",
// leading space and CRLF included.
TEST(FetchHeader, RefusalRaisesTheServerTextAndReadsNothing)
{
    Session session("-ERR no such message\r\n");
    try {
        session.client.FetchHeader(4, session.message);
        FAIL();
    } catch (const EIdProtocolReplyError &e) {
        EXPECT_EQ(e.Message(), " no such message\r\n");
    }
}

// "--XYZ" closes the text part although the boundary is "xyz", so boundary lines are matched
// regardless of case. The preamble goes to Body. The text part keeps its CRLF.
TEST(ReadBody, WorkedMultipartExample)
{
    TIdMessage kept;
    Snapshot s
        = FetchEverywhere(Lines({ "Content-Type: multipart/mixed; boundary=xyz", "", "This is a multi-part message.",
                              "--xyz", "Content-Type: text/plain", "", "Hello", "--XYZ",
                              "Content-Type: application/octet-stream; name=a.bin", "Content-Transfer-Encoding: base64",
                              "Content-Disposition: attachment; filename=a.bin", "", "AAEC", "--xyz--", "." }),
            &kept);
    EXPECT_EQ(s.body, std::vector<std::string> { "This is a multi-part message." });
    ASSERT_EQ(s.parts.size(), 2u);
    EXPECT_EQ(s.parts[0], "TIdText|text/plain|Hello\r\n");
    // The explicit length 60 is needed because the expected bytes contain NUL. The 57 characters
    // up to the last '|' are followed by the three decoded bytes.
    EXPECT_EQ(s.parts[1], std::string("TIdAttachment|application/octet-stream; name=a.bin|a.bin|\0\1\2", 60));
    auto &attachment = dynamic_cast<TIdAttachment &>(kept.Parts.Items(1));
    EXPECT_EQ(attachment.ContentTransfer(), "base64");
    EXPECT_EQ(attachment.Disposition(), "attachment; filename=a.bin");
    // The closing "--xyz--" pops the boundary pushed for the message, leaving the stack empty.
    EXPECT_EQ(kept.BoundaryStack.Count(), 0);
}

// With a non-text type and base64 for the whole body, everything becomes one attachment. Body
// stays empty and the row's content type is empty. The blank line between the encoded lines does
// not interrupt the data. The encoding and disposition belong to the message header, so the
// attachment's own are empty.
TEST(ReadBody, WholeBodyBase64IsOneAttachmentWithoutHeaders)
{
    TIdMessage kept;
    Snapshot s = FetchEverywhere(Lines({ "Content-Type: application/pdf; name=x.pdf",
                                     "Content-Transfer-Encoding: base64", "", "JVBERi0x", "", "LjQK", "." }),
        &kept);
    EXPECT_TRUE(s.body.empty());
    ASSERT_EQ(s.parts.size(), 1u);
    EXPECT_EQ(s.parts[0], "TIdAttachment||x.pdf|%PDF-1.4\n");
    auto &attachment = dynamic_cast<TIdAttachment &>(kept.Parts.Items(0));
    EXPECT_EQ(attachment.ContentTransfer(), "");
    EXPECT_EQ(attachment.Disposition(), "");
}

// The dot is undone before decoding ("..x" gives ".x"). "=3D" gives '=' and "=E9" stays the raw
// byte 0xE9. "soft=" joins the next line, and each hard break ends with CRLF.
TEST(ReadBody, WholeBodyQuotedPrintableIsOneTextPart)
{
    Snapshot s = FetchEverywhere(Lines({ "Content-Type: text/plain; charset=iso-8859-1",
        "Content-Transfer-Encoding: Quoted-Printable", "", "Caf=E9 =3D ok", "soft=", "ly", "..x", "." }));
    EXPECT_TRUE(s.body.empty());
    ASSERT_EQ(s.parts.size(), 1u);
    EXPECT_EQ(s.parts[0], "TIdText||Caf\xE9 = ok\r\nsoftly\r\n.x\r\n");
}

// A nested multipart appears as a TIdText with no text, placed before its own parts. The blank
// line after "--inner--" and the epilogue after "--outer--" go to Body. A name in Content-Type
// makes the last part an attachment, with no trailing CRLF.
TEST(ReadBody, NestedAlternativeGivesContainerThenInnerParts)
{
    Snapshot s = FetchEverywhere(Lines({ "Content-Type: multipart/mixed; boundary=\"outer\"", "", "--outer",
        "Content-Type: multipart/alternative; boundary=inner", "", "--inner", "Content-Type: text/plain", "", "plain",
        "--inner", "Content-Type: text/html", "", "<p>html</p>", "--inner--", "", "--outer",
        "Content-Type: text/plain; name=notes.txt", "", "notes", "--outer--", "epilogue", "." }));
    EXPECT_EQ(s.body, (std::vector<std::string> { "", "epilogue" }));
    ASSERT_EQ(s.parts.size(), 4u);
    EXPECT_EQ(s.parts[0], "TIdText|multipart/alternative; boundary=inner|");
    EXPECT_EQ(s.parts[1], "TIdText|text/plain|plain\r\n");
    EXPECT_EQ(s.parts[2], "TIdText|text/html|<p>html</p>\r\n");
    EXPECT_EQ(s.parts[3], "TIdAttachment|text/plain; name=notes.txt|notes.txt|notes");
}

// Messages whose parts were lost or changed on the way in: each must come out exactly as sent.
struct ExactCase {
    // answer is fed through FetchEverywhere; body and parts are compared whole against the
    // Snapshot it returns.
    const char *name;
    std::string answer; // the RETR answer after "+OK", with its end line
    std::vector<std::string> body;
    std::vector<std::string> parts; // as Take shows them
};

// The message header plus the blank line that ends it, prefixed to every multipart answer in the
// table.
const std::string kMixed = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";

// A part's content is its bytes up to the boundary line, minus the one CRLF before it. So "line
// one", "" and "..dot" store "line one\r\n\r\n.dot", and "text", "" gives "text\r\n". A part cut
// off by "." keeps its last CRLF. A quoted-printable part ending in a soft break has no hard break
// to drop. A boundary parameter on a non-multipart part is ignored, so "--x" stays text.
const ExactCase kExactCases[] = {
    // The line end before a boundary line belongs to the boundary, not to the part.
    { "unencoded_attachment_ends_where_its_last_line_ends",
        kMixed
            + Lines({ "--b", "Content-Type: application/octet-stream; name=a.txt", "", "line one", "", "..dot", "--b",
                "Content-Disposition: attachment; filename=empty.txt", "", "--b--", "." }),
        {},
        { "TIdAttachment|application/octet-stream; name=a.txt|a.txt|line one\r\n\r\n.dot",
            "TIdAttachment||empty.txt|" } },
    { "unencoded_text_before_a_blank_line_and_the_boundary",
        kMixed + Lines({ "--b", "Content-Type: text/plain", "", "text", "", "--b--", "." }), {},
        { "TIdText|text/plain|text\r\n" } },
    // No boundary closes it: the last line end is the message's own.
    { "unencoded_part_cut_off_by_the_end_line_keeps_its_line_end",
        kMixed + Lines({ "--b", "Content-Type: text/plain; name=cut.txt", "", "abc", "." }), {},
        { "TIdAttachment|text/plain; name=cut.txt|cut.txt|abc\r\n" } },
    // The same holds for a quoted-printable part: its last hard line break is the boundary's.
    { "quoted_printable_attachment_ends_where_its_last_line_ends",
        kMixed
            + Lines({ "--b", "Content-Type: application/octet-stream; name=q.txt",
                "Content-Transfer-Encoding: quoted-printable", "", "caf=E9", "", "two", "--b",
                "Content-Type: application/octet-stream; name=soft.txt", "Content-Transfer-Encoding: quoted-printable",
                "", "soft=", "--b", "Content-Type: application/octet-stream; name=crlf.txt",
                "Content-Transfer-Encoding: quoted-printable", "", "data=0D=0A=", "--b--", "." }),
        {},
        { "TIdAttachment|application/octet-stream; name=q.txt|q.txt|caf\xE9\r\n\r\ntwo",
            "TIdAttachment|application/octet-stream; name=soft.txt|soft.txt|soft",
            "TIdAttachment|application/octet-stream; name=crlf.txt|crlf.txt|data\r\n" } },
    { "quoted_printable_part_cut_off_by_the_end_line_keeps_its_line_end",
        kMixed
            + Lines({ "--b", "Content-Type: text/plain; name=cut.txt", "Content-Transfer-Encoding: quoted-printable",
                "", "abc=3D", "." }),
        {}, { "TIdAttachment|text/plain; name=cut.txt|cut.txt|abc=\r\n" } },
    { "parts_after_multiparts_closing_three_deep",
        kMixed
            + Lines({ "--b", "Content-Type: multipart/mixed; boundary=m1", "", "--m1",
                "Content-Type: multipart/mixed; boundary=m2", "", "--m2",
                "Content-Type: multipart/alternative; boundary=m3", "", "--m3", "Content-Type: text/plain", "",
                "inner text", "--m3--", "--m2--", "--m1--", "--b", "Content-Type: text/plain", "", "after", "--b--",
                "." }),
        {},
        { "TIdText|multipart/mixed; boundary=m1|", "TIdText|multipart/mixed; boundary=m2|",
            "TIdText|multipart/alternative; boundary=m3|", "TIdText|text/plain|inner text\r\n",
            "TIdText|text/plain|after\r\n" } },
    { "middle_level_closing_right_after_the_inner_one",
        kMixed
            + Lines({ "--b", "Content-Type: multipart/mixed; boundary=middle", "", "--middle",
                "Content-Type: multipart/alternative; boundary=inner", "", "--inner", "Content-Type: text/plain", "",
                "inner text", "--inner--", "", "--middle--", "--b", "Content-Type: text/plain", "", "last", "--b--",
                "epilogue", "." }),
        { "", "epilogue" },
        { "TIdText|multipart/mixed; boundary=middle|", "TIdText|multipart/alternative; boundary=inner|",
            "TIdText|text/plain|inner text\r\n", "TIdText|text/plain|last\r\n" } },
    // Only a multipart has parts of its own; a boundary parameter elsewhere delimits nothing.
    { "boundary_parameter_on_a_text_part",
        kMixed
            + Lines({ "--b", "Content-Type: text/plain; boundary=x", "", "first", "--x", "--b",
                "Content-Type: text/plain; name=second.txt", "", "second", "--b--", "." }),
        {},
        { "TIdText|text/plain; boundary=x|first\r\n--x\r\n",
            "TIdAttachment|text/plain; name=second.txt|second.txt|second" } },
    { "boundary_parameter_on_an_attachment",
        kMixed
            + Lines({ "--b", "Content-Type: application/octet-stream; boundary=\"x\"; name=a.bin",
                "Content-Transfer-Encoding: base64", "", "QUJD", "--b", "Content-Type: text/plain", "", "text", "--b--",
                "." }),
        {},
        { "TIdAttachment|application/octet-stream; boundary=\"x\"; name=a.bin|a.bin|ABC",
            "TIdText|text/plain|text\r\n" } },
    { "whole_body_quoted_printable_starting_with_blank_lines",
        Lines({ "Content-Type: text/plain", "Content-Transfer-Encoding: quoted-printable", "", "", "", "third", "." }),
        {}, { "TIdText||\r\n\r\nthird\r\n" } },
    // "=0" decodes to a NUL, which is text like any other: what follows it was read and is kept.
    { "quoted_printable_nul_keeps_the_rest",
        Lines({ "Content-Type: text/plain", "Content-Transfer-Encoding: quoted-printable", "", "one=0=", "two", "three",
            "." }),
        {}, { "TIdText||one" + std::string(1, '\0') + "two\r\nthree\r\n" } },
};

class ExactParts : public testing::TestWithParam<ExactCase>
{
};

// Each row is fetched in every chunking; FetchEverywhere already checks that the chunkings agree.
TEST_P(ExactParts, EveryPartIsReadAsSent)
{
    Snapshot s = FetchEverywhere(GetParam().answer);
    EXPECT_EQ(s.body, GetParam().body);
    EXPECT_EQ(s.parts, GetParam().parts);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExactParts, testing::ValuesIn(kExactCases), CaseName());

struct NameCase {
    const char *name;
    std::vector<std::string> partHeader;
    std::string expected; // "text" or the attachment's name
};

// Rows expect the following. A filename value keeps whatever follows it unless quoted. An
// unterminated quote runs to the line end. An inline disposition stays text even with a filename.
// A Q-encoded name is decoded to its bytes, while the big5 encoded word is kept as written. A
// folded field is joined. "Content-Type:" without a space is not recognised, so the part is text.
const NameCase kNameCases[] = {
    { "disposition_without_name", { "Content-Disposition: attachment" }, "attachment:" },
    { "filename_keeps_parameters", { "Content-Disposition: attachment; filename=report.txt; size=10" },
        "attachment:report.txt; size=10" },
    { "name_from_content_type", { "Content-Type: text/plain; name=notes.txt" }, "attachment:notes.txt" },
    { "inline_with_filename_is_text", { "Content-Type: image/jpeg", "Content-Disposition: inline; filename=a.jpg" },
        "text" },
    { "quoted_name", { "Content-Disposition: attachment; filename=\"two words.txt\"; size=3" },
        "attachment:two words.txt" },
    { "unterminated_quote", { "Content-Disposition: attachment; filename=\"open" }, "attachment:open" },
    { "q_encoded_name_decoded", { "Content-Disposition: attachment; filename=\"=?ISO-8859-1?Q?caf=E9.txt?=\"" },
        "attachment:caf\xE9.txt" },
    { "big5_name_kept", { "Content-Type: text/plain; name=\"=?big5?B?pKSk5Q==?=\"" },
        "attachment:=?big5?B?pKSk5Q==?=" },
    { "folded_field_joined", { "Content-Type: text/plain;", "\tname=folded.txt" }, "attachment:folded.txt" },
    { "no_space_after_colon_unfound", { "Content-Type:text/plain; name=x" }, "text" },
};

class PartNames : public testing::TestWithParam<NameCase>
{
};

TEST_P(PartNames, ClassifyAndName)
{
    // The answer wraps the row's header lines as the only part of a one-boundary multipart, with
    // "body" as its content.
    std::string answer = Lines({ "Content-Type: multipart/mixed; boundary=b", "", "--b" });
    for (const auto &line : GetParam().partHeader)
        answer += line + "\r\n";
    answer += Lines({ "", "body", "--b--", "." });
    Snapshot s = FetchEverywhere(answer);
    ASSERT_EQ(s.parts.size(), 1u);
    const std::string &row = s.parts[0];
    // Anything other than "text" carries the "attachment:" prefix, 11 characters, stripped to
    // leave the expected name, which may be empty.
    if (GetParam().expected == "text") {
        EXPECT_EQ(row.rfind("TIdText|", 0), 0u) << row;
    } else {
        std::string name = GetParam().expected.substr(strlen("attachment:"));
        EXPECT_EQ(row.rfind("TIdAttachment|", 0), 0u) << row;
        // Attachments drop the CRLF before the boundary, so the row ends in "body" exactly. An
        // empty name gives "||body".
        EXPECT_TRUE(row.ends_with("|" + name + "|body")) << row;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PartNames, testing::ValuesIn(kNameCases), CaseName());

// Reaching "." while still reading a part header raises an exception instead of returning false.
TEST(ReadBody, EndLineInsidePartHeaderIsUnknownPartType)
{
    Session session(
        "+OK\r\n" + Lines({ "Content-Type: multipart/mixed; boundary=b", "", "--b", "Content-Type: x", "." }));
    try {
        session.client.FetchMessage(1, session.message);
        FAIL();
    } catch (const EIdException &e) {
        EXPECT_STREQ(e.what(), "Unknown Message Part Type.");
    }
}

// The expected bytes are 0, 5, 10, ... 245. The lines from "begin" through "end" leave Body, and
// the text on either side stays.
TEST(ReadBody, UueBlockBecomesAnAttachmentAndTheTextAroundStays)
{
    std::string bytes;
    for (int i = 0; i < 50; ++i)
        bytes.push_back(static_cast<char>(i * 5));
    // 45 bytes in the first line ("M"), 5 in the second ("%"), then the empty grave line and "end".
    Snapshot s = FetchEverywhere(Lines({ "Subject: uue", "", "before", "begin 644 photo.jpg",
        "M``4*#Q09'B,H+3(W/$%&2U!56E]D:6YS>'V\"AXR1EIN@I:JOM+F^P\\C-TM?<", "%X>;K\\/4`", "`", "end", "after", "." }));
    // Only "before" and "after" remain: the header's blank line and the whole block are not body
    // lines.
    EXPECT_EQ(s.body, (std::vector<std::string> { "before", "after" }));
    ASSERT_EQ(s.parts.size(), 1u);
    EXPECT_EQ(s.parts[0], "TIdAttachment||photo.jpg|" + bytes);
}

// The leading "" ends an empty header. Upper-case "BEGIN" starts a block, and its first data line,
// beginning with 'h', selects the XXE scheme.
TEST(ReadBody, XxeBlockIsRecognisedByItsFirstLine)
{
    Snapshot s = FetchEverywhere(Lines({ "", "BEGIN 644 x.bin", "h" + std::string(60, '+'), "1Eq3o", "end", "." }));
    ASSERT_EQ(s.parts.size(), 1u);
    EXPECT_EQ(s.parts[0], "TIdAttachment||x.bin|" + std::string(45, '\0') + "Cat");
}

// A four-digit mode, mode 000 and a missing file name all leave the line as plain text. A lone
// "--" is text too, since no boundary is set.
TEST(ReadBody, ModesThatDoNotStartABlockStayText)
{
    Snapshot s = FetchEverywhere(Lines({ "", "begin 0644 x", "begin 000 x", "begin 644", "--", "." }));
    EXPECT_EQ(s.body, (std::vector<std::string> { "begin 0644 x", "begin 000 x", "begin 644", "--" }));
    EXPECT_TRUE(s.parts.empty());
}

// An unknown first data line and an "end" straight after "begin" both raise the same error.
TEST(ReadBody, UueBlockWithUnknownFirstLineFails)
{
    for (const char *first : { "a bad line", "end" }) {
        Session session("+OK\r\n" + Lines({ "", "begin 644 x", first, "end", "." }));
        try {
            session.client.FetchMessage(1, session.message);
            FAIL() << first;
        } catch (const EIdException &e) {
            EXPECT_STREQ(e.what(), "Unrecognized UUE encoding scheme.") << first;
        }
    }
}

// The end line inside a block finishes both the block and the message. The bytes decoded so far
// are stored, and the next reply is left unread.
TEST(ReadBody, UueBlockCutOffByTheEndLineEndsTheMessage)
{
    Session session("+OK\r\n" + Lines({ "", "begin 644 cut.bin", "M" + std::string(60, '`'), "." }) + "+OK next\r\n");
    EXPECT_TRUE(session.client.FetchMessage(1, session.message));
    ASSERT_EQ(session.message.Parts.Count(), 1);
    EXPECT_EQ(
        FileBytes(dynamic_cast<TIdAttachment &>(session.message.Parts.Items(0)).StoredPath), std::string(45, '\0'));
    EXPECT_EQ(session.client.SendCommand("NOOP", 1), 1);
}

// With NoDecode set, every line after the header goes to Body, dots undone, and no part is made.
TEST(ReadBody, NoDecodeKeepsEveryLineInTheBody)
{
    Session session("+OK\r\n"
        + Lines({ "Content-Type: multipart/mixed; boundary=b", "", "--b", "Content-Transfer-Encoding: base64", "",
            "QUJD", "..x", "--b--", "." }));
    session.message.NoDecode = true;
    EXPECT_TRUE(session.client.FetchMessage(1, session.message));
    EXPECT_EQ(session.message.Body.Lines(),
        (std::vector<std::string> { "--b", "Content-Transfer-Encoding: base64", "", "QUJD", ".x", "--b--" }));
    EXPECT_EQ(session.message.Parts.Count(), 0);
}

// "QUJD " is 5 characters, not a multiple of 4, so decoding raises, and the part is not added.
TEST(ReadBody, UnevenBase64LineFails)
{
    Session session("+OK\r\n"
        + Lines({ "Content-Type: multipart/mixed; boundary=b", "", "--b", "Content-Transfer-Encoding: base64",
            "Content-Disposition: attachment; filename=a", "", "QUJD ", "--b--", "." }));
    try {
        session.client.FetchMessage(1, session.message);
        FAIL();
    } catch (const EIdException &e) {
        EXPECT_STREQ(e.what(), "Uneven size in DecodeToStream.");
    }
    EXPECT_EQ(session.message.Parts.Count(), 0);
}

// 256 bytes form 85 full groups plus one byte, so the last group gets two '=' pads. 86 groups make
// 344 characters, sent as four 76-character lines and one of 40.
TEST(ReadBody, AttachmentFileHoldsEveryByteInAPrivateNewFile)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    for (std::size_t i = 0; i < all.size(); i += 3) {
        // Up to three bytes are packed big-endian into 24 bits, with missing bytes taken as zero;
        // four 6-bit indexes are then read from the top down.
        unsigned v = (static_cast<unsigned char>(all[i]) << 16)
            | (i + 1 < all.size() ? static_cast<unsigned char>(all[i + 1]) << 8 : 0)
            | (i + 2 < all.size() ? static_cast<unsigned char>(all[i + 2]) : 0);
        encoded += kAlphabet[(v >> 18) & 63];
        encoded += kAlphabet[(v >> 12) & 63];
        encoded += i + 1 < all.size() ? kAlphabet[(v >> 6) & 63] : '=';
        encoded += i + 2 < all.size() ? kAlphabet[v & 63] : '=';
    }
    std::string answer = Lines({ "Content-Type: multipart/mixed; boundary=b", "", "--b",
        "Content-Type: application/octet-stream; name=all.bin", "Content-Transfer-Encoding: base64", "" });
    for (std::size_t i = 0; i < encoded.size(); i += 76)
        answer += encoded.substr(i, 76) + "\r\n";
    answer += Lines({ "--b--", "." });
    Session session("+OK\r\n" + answer);
    ASSERT_TRUE(session.client.FetchMessage(1, session.message));
    auto &attachment = dynamic_cast<TIdAttachment &>(session.message.Parts.Items(0));
    EXPECT_EQ(FileBytes(attachment.StoredPath), all);
    std::filesystem::path path(attachment.StoredPath);
    EXPECT_EQ(path.parent_path(), std::filesystem::path(os::TempDirectory()));
    // The stored file lies directly in the temporary directory, its name starts with "Mail", and
    // only the owner may read or write it.
    EXPECT_EQ(path.filename().string().rfind("Mail", 0), 0u);
    struct stat st {
    };
    ASSERT_EQ(stat(attachment.StoredPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Clearing the message leaves the file: nothing in the reader deletes attachments.
    session.message.ClearMessage();
    EXPECT_TRUE(std::filesystem::exists(path));
}

// Another user with write access to the temporary directory moves the new attachment file aside
// and puts a symbolic link to one of the reader's own files in its place, between its creation and
// the first byte written. The reader must write through the file it created, never open the name
// again: the linked file stays as it was and the bytes land in the moved file.
class SwappedForALink : public testing::Test
{
protected:
    // The hook runs with each new temporary file's path, after the file is created and before
    // anything is written to it.
    void SetUp() override
    {
        std::filesystem::create_directories(Home());
        std::ofstream(Victim(), std::ios::binary) << kVictimBytes;
        os::SetTempFileCreatedHook(MoveAsideAndLink);
    }
    // The hook is removed before the directory is deleted, so later tests create files untouched.
    void TearDown() override
    {
        os::SetTempFileCreatedHook(nullptr);
        std::filesystem::remove_all(Home());
    }

    // The hook records the moved name in created and leaves a symbolic link to Victim() at the
    // original path. Writing by name would then change the victim file.
    static void MoveAsideAndLink(const std::string &path)
    {
        created = path + ".moved";
        std::filesystem::rename(path, created);
        std::filesystem::create_symlink(Victim(), path);
    }

    static constexpr std::string_view kVictimBytes = "the reader's own file\n";
    // Worked out when a test runs: a static made before main would read the temporary directory
    // before the test main sets it, and every attachment of this program would land in /tmp.
    static std::filesystem::path Home() { return std::filesystem::path(os::TempDirectory()) / "home"; }
    static std::filesystem::path Victim() { return Home() / "notes.txt"; }
    // Set by the hook and read by the test; it stays empty if the hook never ran.
    static inline std::string created;
};

TEST_F(SwappedForALink, AttachmentBytesGoToTheCreatedFileAndTheLinkIsNotFollowed)
{
    // The same XXE block as the plain XXE test, so the moved file must hold the same 48 bytes.
    Session session("+OK\r\n" + Lines({ "", "begin 644 x.bin", "h" + std::string(60, '+'), "1Eq3o", "end", "." }));
    ASSERT_TRUE(session.client.FetchMessage(1, session.message));
    ASSERT_EQ(session.message.Parts.Count(), 1);
    EXPECT_EQ(FileBytes(Victim().string()), kVictimBytes);
    ASSERT_FALSE(created.empty());
    EXPECT_EQ(FileBytes(created), std::string(45, '\0') + "Cat");
    struct stat st {
    };
    ASSERT_EQ(stat(created.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The moved file sits in the temporary directory itself, outside Home(), so TearDown's
    // remove_all would not delete it.
    std::filesystem::remove(created);
}

// A lone CR, and CR LF, each end a line; the last line needs no line end. At the end of the stream
// the default returns an empty line. With the third argument true it raises, naming the stream and
// position 6, the length of "a\rb\r\nc".
TEST(ReadStreamLine, SplitsAtEveryLineEndAndStopsAtTheEnd)
{
    TMemoryStream stream(std::string("a\rb\r\nc"));
    EXPECT_EQ(ReadStreamLine(stream), "a");
    EXPECT_EQ(ReadStreamLine(stream), "b");
    EXPECT_EQ(ReadStreamLine(stream), "c");
    EXPECT_EQ(ReadStreamLine(stream), "");
    try {
        ReadStreamLine(stream, -1, true);
        FAIL();
    } catch (const EIdEndOfStream &e) {
        EXPECT_EQ(e.Message(), "End of stream: TMemoryStream at 6");
    }
}

// The CR is byte 2048 and the LF byte 2049, so the pair straddles a 2048-byte boundary yet still
// ends one line.
TEST(ReadStreamLine, CrLfSplitAcrossBlocksIsOneLineEnd)
{
    std::string text = std::string(2047, 'x') + "\r\nnext";
    TMemoryStream stream(text);
    EXPECT_EQ(ReadStreamLine(stream), std::string(2047, 'x'));
    EXPECT_EQ(ReadStreamLine(stream), "next");
}

// A limit of 4 returns "abcd" and leaves the rest. The next call returns "ef" and consumes the
// line end.
TEST(ReadStreamLine, LengthLimitCutsAndLeavesTheRest)
{
    TMemoryStream stream(std::string("abcdef\n"));
    EXPECT_EQ(ReadStreamLine(stream, 4), "abcd");
    EXPECT_EQ(ReadStreamLine(stream, 4), "ef");
}

} // namespace
