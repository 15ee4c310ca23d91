/*
 * Checks the mail message model in isolation: the defaults of a TIdMessage and how its encoding,
 * attachment encoding and date option follow one another; which fields ClearMessage,
 * ClearHeaderFields and ClearBodyParts reset and which they keep; how TIdMessageParts creates,
 * orders, counts and copies text and attachment parts; how an attachment's name is cut from its
 * path under code page 950; and how TIdMIMEBoundary extracts a boundary from a Content-Type and
 * stacks boundaries. Each test builds its own objects, and the parameterized suites read their
 * cases from constant tables whose rows carry a case name.
 */
#include "message/IdMessage.h"

#include "Environment.h"
#include "common/IdException.h"
#include "common/IdGlobal.h"
#include "common/Streams.h"
#include "support/NamedCases.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace
{

// A new message starts with MIME encoding and reports its attachment encoding as the string
// "MIME". It also starts with normal priority, UseNowForDate on, decoding enabled, no parts and an
// empty boundary stack.
TEST(Message, CreatedEmptyWithMimeEncoding)
{
    TIdMessage m;
    EXPECT_EQ(m.Encoding(), meMIME);
    EXPECT_EQ(m.AttachmentEncoding(), "MIME");
    EXPECT_EQ(m.Priority, mpNormal);
    EXPECT_TRUE(m.UseNowForDate());
    EXPECT_FALSE(m.NoDecode);
    EXPECT_EQ(m.Parts.Count(), 0);
    EXPECT_EQ(m.BoundaryStack.Count(), 0);
}

// Setting the encoding rewrites the attachment encoding, so meUU gives "UUE" and meMIME gives
// "MIME". Setting the attachment encoding does not change the encoding back: after "XXE" it is
// still meUU.
TEST(Message, EncodingSetsAttachmentEncoding)
{
    TIdMessage m;
    m.SetEncoding(meUU);
    EXPECT_EQ(m.AttachmentEncoding(), "UUE");
    m.SetAttachmentEncoding("XXE");
    EXPECT_EQ(m.Encoding(), meUU);
    m.SetEncoding(meMIME);
    EXPECT_EQ(m.AttachmentEncoding(), "MIME");
}

// UseNowForDate is read from the date itself, so a nonzero date such as 12.5 reads as false.
TEST(Message, UseNowForDateMirrorsAZeroDate)
{
    TIdMessage m;
    m.Date = 12.5;
    EXPECT_FALSE(m.UseNowForDate());
    m.SetUseNowForDate(false); // nothing to stamp: the date stays
    EXPECT_EQ(m.Date, 12.5);
    // Turning the option on clears the date to 0, and that zero is what makes UseNowForDate report
    // true again.
    m.SetUseNowForDate(true);
    EXPECT_EQ(m.Date, 0);
    EXPECT_TRUE(m.UseNowForDate());
}

TEST(Message, ClearMessageResetsFieldsButKeepsIdentityAndOptions)
{
    TIdMessage m;
    m.ContentType = "html";
    m.CharSet = "BIG5";
    m.ContentTransferEncoding = "base64";
    m.ContentDisposition = "inline";
    m.Subject = "s";
    m.Organization = "o";
    m.References = "r";
    m.Date = 1000;
    m.Priority = mpHighest;
    m.From.SetText("a@b.c");
    m.Sender.SetText("s@b.c");
    m.ReceiptRecipient.SetText("r@b.c");
    m.Recipients.SetText("x@y.z");
    m.CCList.SetText("x@y.z");
    m.BccList.SetText("x@y.z");
    m.ReplyTo.SetText("x@y.z");
    m.NewsGroups.Add("g");
    m.RawHeaders.Add("A: 1");
    m.ExtraHeaders.Add("B: 2");
    m.BoundaryStack.PushBoundary("XYZ");
    m.MessageFlags.insert(mfSeen);
    m.Body.Add("body");
    m.Parts.AddText();
    m.MessageId = "<id@x>";
    // SetEncoding comes before SetAttachmentEncoding because it overwrites the attachment
    // encoding; in the other order "custom" would be replaced by "UUE".
    m.SetEncoding(meUU);
    m.SetAttachmentEncoding("custom");
    m.NoDecode = true;
    m.NoEncode = true;

    m.ClearMessage();

    EXPECT_EQ(m.ContentType, "");
    EXPECT_EQ(m.CharSet, "");
    EXPECT_EQ(m.ContentTransferEncoding, "");
    EXPECT_EQ(m.ContentDisposition, "");
    EXPECT_EQ(m.Subject, "");
    EXPECT_EQ(m.Organization, "");
    EXPECT_EQ(m.References, "");
    EXPECT_EQ(m.Date, 0);
    EXPECT_TRUE(m.UseNowForDate());
    EXPECT_EQ(m.Priority, mpNormal);
    EXPECT_EQ(m.From.Text(), "");
    EXPECT_EQ(m.Sender.Text(), "");
    EXPECT_EQ(m.ReceiptRecipient.Text(), "");
    // The four address lists are checked together by summing their counts; any entry left in any
    // of them makes the sum nonzero.
    EXPECT_EQ(m.Recipients.Count() + m.CCList.Count() + m.BccList.Count() + m.ReplyTo.Count(), 0);
    EXPECT_EQ(m.NewsGroups.Count(), 0);
    EXPECT_EQ(m.RawHeaders.Count(), 0);
    EXPECT_EQ(m.ExtraHeaders.Count(), 0);
    // The pushed boundary is checked through CurrentBoundary, which reads "" once the stack is
    // empty.
    EXPECT_EQ(m.BoundaryStack.CurrentBoundary(), "");
    EXPECT_TRUE(m.MessageFlags.empty());
    EXPECT_EQ(m.Body.Count(), 0);
    EXPECT_EQ(m.Parts.Count(), 0);

    // These survive the clear: the message id, the encoding, the custom attachment encoding set
    // after it, and both the NoDecode and NoEncode switches.
    EXPECT_EQ(m.MessageId, "<id@x>");
    EXPECT_EQ(m.Encoding(), meUU);
    EXPECT_EQ(m.AttachmentEncoding(), "custom");
    EXPECT_TRUE(m.NoDecode);
    EXPECT_TRUE(m.NoEncode);
}

// Clearing drops every part, including an attachment whose StoredPath names a real file, but it
// does not delete that file; the test removes the file itself at the end.
TEST(Message, ClearingLeavesAttachmentFilesOnDisk)
{
    TIdMessage m;
    std::unique_ptr<TFileStream> file = NewTempFile();
    file->Close();
    const std::string path = file->Path();
    m.Parts.AddText();
    m.Parts.AddText(TStringList { "line" });
    // AddAttachment returns a reference to the new part and records the path it was given
    // unchanged in StoredPath.
    TIdAttachment &a = m.Parts.AddAttachment(path);
    EXPECT_EQ(a.StoredPath, path);
    m.ClearMessage();
    EXPECT_EQ(m.Parts.Count(), 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    std::filesystem::remove(path);
}

// ClearHeaderFields leaves the body lines and the parts alone; ClearBodyParts is the call that
// drops both.
TEST(Message, ClearHeaderFieldsKeepsBodyAndParts)
{
    TIdMessage m;
    m.Body.Add("x");
    m.Parts.AddText();
    m.ClearHeaderFields();
    EXPECT_EQ(m.Body.Count(), 1);
    EXPECT_EQ(m.Parts.Count(), 1);
    m.ClearBodyParts();
    EXPECT_EQ(m.Body.Count(), 0);
    EXPECT_EQ(m.Parts.Count(), 0);
}

// The base Add cannot make a part: it throws EIdCanNotCreateMessagePart with this fixed text,
// trailing space included, and leaves the count at zero. The second call shows that the same
// failure is caught as EIdMessageException.
TEST(MessageParts, GenericAddRaisesAndAddsNothing)
{
    TIdMessageParts parts;
    try {
        parts.Add();
        FAIL() << "no exception";
    } catch (const EIdCanNotCreateMessagePart &e) {
        EXPECT_STREQ(e.what(), "TIdMessagePart can not be created.  Use descendant classes. ");
    }
    EXPECT_EQ(parts.Count(), 0);
    EXPECT_THROW(parts.Add(), EIdMessageException);
}

// Items(i) returns the parts in the order they were added, as references to the stored objects
// (the address matches the one AddText returned). ClassName tells texts and attachments apart.
TEST(MessageParts, PartsKeepCreationOrderAndTheirLines)
{
    TIdMessageParts parts;
    TIdText &t = parts.AddText(TStringList { "a", "b" });
    parts.AddAttachment("/tmp/MailX");
    parts.AddText();
    ASSERT_EQ(parts.Count(), 3);
    EXPECT_EQ(&parts.Items(0), &t);
    EXPECT_EQ(t.TextLines, (TStringList { "a", "b" }));
    EXPECT_STREQ(parts.Items(1).ClassName(), "TIdAttachment");
    EXPECT_STREQ(parts.Items(2).ClassName(), "TIdText");
}

// The Num* counters change only when RecountParts runs, so right after the adds NumTextParts still
// reads 0. Of the two attachments only the one with a Content-ID header counts as related.
TEST(MessageParts, RecountCountsTextsAttachmentsAndRelatedOnes)
{
    TIdMessageParts parts;
    parts.AddText();
    parts.AddAttachment("").ExtraHeaders.StoreHeader("Content-ID", "<c1>");
    parts.AddAttachment("");
    parts.AddText();
    EXPECT_EQ(parts.NumTextParts(), 0);
    parts.RecountParts();
    EXPECT_EQ(parts.NumTextParts(), 2);
    EXPECT_EQ(parts.NumAttachments(), 2);
    EXPECT_EQ(parts.NumRelatedParts(), 1);
    // RecountParts is called again after ClearParts so that all three counters reflect the now
    // empty list.
    parts.ClearParts();
    parts.RecountParts();
    EXPECT_EQ(parts.NumTextParts() + parts.NumAttachments() + parts.NumRelatedParts(), 0);
}

// The content type, transfer encoding and disposition are kept as entries in PartHeaders; the
// lowercase name "content-type" finds what SetContentType wrote. Setting a value to "" removes its
// entry, so FindHeader returns -1 and only two entries remain.
TEST(MessageParts, HeaderAccessorsLiveInPartHeaders)
{
    TIdMessageParts parts;
    TIdAttachment &a = parts.AddAttachment("");
    a.SetContentType("application/octet-stream; name=\"x.bin\"");
    a.SetContentTransfer("base64");
    a.SetDisposition("attachment");
    EXPECT_EQ(a.PartHeaders.HeaderValue("content-type"), "application/octet-stream; name=\"x.bin\"");
    EXPECT_EQ(a.ContentTransfer(), "base64");
    EXPECT_EQ(a.Disposition(), "attachment");
    a.SetContentType("");
    EXPECT_EQ(a.PartHeaders.FindHeader("Content-Type"), -1);
    EXPECT_EQ(a.PartHeaders.Count(), 2);
}

// One row of the attachment-name table: the case name, the path given to AddAttachment and the
// AttachmentName expected from it.
struct NameCase {
    const char *name;
    std::string path;
    std::string fileName;
};

// The name is the text after the last backslash, slash or drive colon. A path with no delimiter is
// the name itself, and a trailing delimiter leaves an empty name.
const NameCase kNameCases[] = {
    { "windows_path", "C:\\TEMP\\X1.TMP", "X1.TMP" },
    { "posix_path", "/tmp/MailAb12", "MailAb12" },
    { "drive_only", "C:X.TMP", "X.TMP" },
    { "bare_name", "x.bin", "x.bin" },
    { "empty", "", "" },
    { "trailing_delimiter", "/tmp/", "" },
    // 0xB3 0x5C is one Big5 character whose trail byte is a backslash.
    { "big5_trail_backslash_is_no_delimiter", "C:\\\xB3\\.txt", "\xB3\\.txt" },
};

// Every case runs with code page 950 in force for the fixture's lifetime, so a backslash that is
// the trail byte of a double-byte character is not taken as a delimiter.
class AttachmentName : public testing::TestWithParam<NameCase>
{
    ScopedCodePage codePage_ { 950 };
};

TEST_P(AttachmentName, IsTheFileNamePartOfThePath)
{
    TIdMessageParts parts;
    EXPECT_EQ(parts.AddAttachment(GetParam().path).AttachmentName, GetParam().fileName);
}

INSTANTIATE_TEST_SUITE_P(Cases, AttachmentName, testing::ValuesIn(kNameCases), CaseName());

// Assign between two attachments copies the three header values, ExtraHeaders and AttachmentName,
// but not StoredPath, which stays the target's own. Between two texts it copies the lines. From an
// attachment to a text it throws EConvertAssign naming both classes.
TEST(MessageParts, AssignCopiesSameClassOnly)
{
    TIdMessageParts parts;
    TIdAttachment &a = parts.AddAttachment("/tmp/a");
    a.SetContentType("image/png");
    a.SetContentTransfer("base64");
    a.SetDisposition("inline");
    a.ExtraHeaders.Add("X: 1");
    TIdAttachment &b = parts.AddAttachment("/tmp/b");
    b.Assign(a);
    EXPECT_EQ(b.ContentType(), "image/png");
    EXPECT_EQ(b.ContentTransfer(), "base64");
    EXPECT_EQ(b.Disposition(), "inline");
    EXPECT_EQ(b.AttachmentName, "a");
    EXPECT_EQ(b.StoredPath, "/tmp/b");
    EXPECT_EQ(b.ExtraHeaders, a.ExtraHeaders);

    TIdText &t = parts.AddText(TStringList { "x" });
    TIdText &u = parts.AddText();
    u.Assign(t);
    EXPECT_EQ(u.TextLines, t.TextLines);
    try {
        u.Assign(a);
        FAIL() << "no exception";
    } catch (const EConvertAssign &e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TIdAttachment to a TIdText");
    }
}

// One row of the boundary table: the case name, the Content-Type given and the boundary
// ExtractBoundary should return.
struct BoundaryCase {
    const char *name;
    std::string contentType;
    std::string boundary;
};

// The result is upper-cased. A quoted value ends at its closing quote, and a bare value ends at
// ';' with any blanks before it kept. An unclosed quote runs to the end of the string. The
// parameter name must be followed directly by '=', and an empty value, quoted or not, gives "".
const BoundaryCase kBoundaryCases[] = {
    { "quoted", "multipart/mixed; boundary=\"abc\"", "ABC" },
    { "bare", "multipart/mixed; boundary=abc", "ABC" },
    { "followed_by_parameter", "multipart/mixed; boundary=abc; charset=x", "ABC" },
    { "none", "text/plain", "" },
    { "unclosed_quote_takes_rest", "multipart/mixed; boundary=\"abc; x=y", "ABC; X=Y" },
    { "untrimmed", "multipart/mixed; boundary=abc ; x", "ABC " },
    { "blank_before_equals_no_match", "multipart/mixed; boundary =abc", "" },
    { "empty_value", "multipart/mixed; boundary=", "" },
    { "empty_quoted", "multipart/mixed; boundary=\"\"", "" },
};

class ExtractBoundaryTable : public testing::TestWithParam<BoundaryCase>
{
};

TEST_P(ExtractBoundaryTable, UpperCasedParameter)
{
    EXPECT_EQ(TIdMIMEBoundary::ExtractBoundary(GetParam().contentType), GetParam().boundary);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtractBoundaryTable, testing::ValuesIn(kBoundaryCases), CaseName());

// PushBoundary skips an empty boundary and one equal to the current top, compared without regard
// to case ("outer" after "OUTER"). A boundary lower in the stack may be pushed again.
TEST(BoundaryStack, PushSkipsEmptyAndRepeatsPopIsSafeWhenEmpty)
{
    TIdMIMEBoundary stack;
    EXPECT_EQ(stack.CurrentBoundary(), "");
    stack.PopBoundary(); // on an empty stack: nothing happens
    EXPECT_EQ(stack.Count(), 0);
    stack.PushBoundary("");
    EXPECT_EQ(stack.Count(), 0);
    stack.PushBoundary("OUTER");
    stack.PushBoundary("outer");
    EXPECT_EQ(stack.Count(), 1);
    stack.PushBoundary("INNER");
    EXPECT_EQ(stack.CurrentBoundary(), "INNER");
    stack.PushBoundary("OUTER"); // not the top: pushed again
    EXPECT_EQ(stack.Count(), 3);
    stack.PopBoundary();
    // These two pops remove the second OUTER and then INNER, leaving the first OUTER on top.
    stack.PopBoundary();
    EXPECT_EQ(stack.CurrentBoundary(), "OUTER");
    stack.PopBoundary();
    // The fourth pop finds the stack already empty and does nothing, so CurrentBoundary gives "".
    stack.PopBoundary();
    EXPECT_EQ(stack.CurrentBoundary(), "");
    stack.PushBoundary("A");
    // ClearBoundaries empties the stack in one call, whatever it holds.
    stack.ClearBoundaries();
    EXPECT_EQ(stack.Count(), 0);
}

} // namespace
