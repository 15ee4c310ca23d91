/*
 * Tests how TIdMessage::ApplyHeaders turns raw header lines into message fields, plus the helpers
 * it relies on: CharsetOf, SplitCommaList, PriorityFromHeader and ReadRawHeaderBytesInTextCharset.
 * The ApplyHeadersTest fixture fixes the time zone (Asia/Taipei) and the code page (950, Big5), so
 * date shifts and byte decoding give the same result on any machine. Its Read helper clears the
 * message, adds the lines and applies them. The table-driven suites name each case through
 * CaseName. Some tests call ApplyHeaders directly on the fixture's fresh message, so fields set
 * beforehand survive into the checks.
 */
#include "Environment.h"
#include "common/IdException.h"
#include "message/IdInternetDate.h"
#include "message/IdMessage.h"
#include "support/NamedCases.h"

#include <gtest/gtest.h>

namespace
{

class ApplyHeadersTest : public testing::Test
{
protected:
    // ClearMessage comes first so a second Read in the same test starts empty;
    // ReturnReceiptToWhenTheFirstReadsBackEmpty depends on this.
    void Read(std::initializer_list<std::string> lines)
    {
        message.ClearMessage();
        for (const auto &line : lines)
            message.RawHeaders.Add(line);
        message.ApplyHeaders();
    }

    // Members are built in order, so the zone and code page are set before message exists and
    // restored after it is destroyed. Taipei is UTC+8, which gives the 12/24 and 8/24 day
    // fractions below.
    ScopedTimeZone zone_ { "Asia/Taipei" };
    ScopedCodePage codePage_ { 950 };
    TIdMessage message;
};

TEST_F(ApplyHeadersTest, FillsEveryField)
{
    // The Content-Type value is folded onto a tab-led second line. The test expects the two lines
    // joined with one blank, the charset upper-cased and the boundary pushed upper-cased.
    Read({
        "Content-Type: multipart/mixed;",
        "\tboundary=\"Part_1\"; charset=big5",
        "Content-Transfer-Encoding: 7bit",
        "Content-Disposition: inline",
        "Subject: =?ISO-8859-1?Q?Caf=E9?= =?big5?B?pKSk5Q==?=",
        "From: Joe <joe@x.y>",
        "Message-Id: <1@x.y>",
        "Newsgroups: comp.a, \"b,c\" , ",
        "To: a@b.c, d@e.f",
        "Cc: g@h.i",
        "Organization: =?ISO-8859-1?Q?Org?=",
        "Disposition-Notification-To: r@x.y",
        "References: <0@x.y>",
        "Reply-To: =?ISO-8859-1?Q?R?= <rt@x.y>",
        "Date: Tue, 15 Dec 2026 04:00:00 +0000",
        "Sender: s@x.y",
        "X-Priority: 1 (Highest)",
    });
    EXPECT_EQ(message.ContentType, "multipart/mixed; boundary=\"Part_1\"; charset=big5");
    EXPECT_EQ(message.CharSet, "BIG5");
    EXPECT_EQ(message.ContentTransferEncoding, "7bit");
    EXPECT_EQ(message.ContentDisposition, "inline");
    // The ISO-8859-1 word becomes the single Latin-1 byte E9, not UTF-8. The Big5 word stays
    // encoded, and so does the blank between the two words.
    EXPECT_EQ(message.Subject, "Caf\xE9 =?big5?B?pKSk5Q==?=");
    EXPECT_EQ(message.From.Text(), "Joe <joe@x.y>");
    EXPECT_EQ(message.MessageId, "<1@x.y>");
    // The quoted "b,c" stays one item, and the empty item after the last comma is dropped.
    EXPECT_EQ(message.NewsGroups, (TStringList { "comp.a", "\"b,c\"" }));
    EXPECT_EQ(message.Recipients.EMailAddresses(), "a@b.c, d@e.f");
    EXPECT_EQ(message.CCList.EMailAddresses(), "g@h.i");
    EXPECT_EQ(message.Organization, "=?ISO-8859-1?Q?Org?="); // not decoded
    EXPECT_EQ(message.ReceiptRecipient.Address, "r@x.y");
    EXPECT_EQ(message.References, "<0@x.y>");
    ASSERT_EQ(message.ReplyTo.Count(), 1);
    EXPECT_EQ(message.ReplyTo.Items(0).Name, "=?ISO-8859-1?Q?R?="); // not decoded
    TDateTime expected = 0;
    ASSERT_TRUE(TryEncodeDate(2026, 12, 15, expected));
    // 04:00 at +0000 is 12:00 in Taipei, so the stored local date is midnight plus half a day.
    EXPECT_NEAR(message.Date, expected + 12.0 / 24, 1e-9);
    EXPECT_EQ(message.Sender.Address, "s@x.y");
    EXPECT_EQ(message.Priority, mpHighest);
    EXPECT_EQ(message.BoundaryStack.CurrentBoundary(), "PART_1");
}

TEST_F(ApplyHeadersTest, AbsentFieldsGiveEmptyValuesAndTheLocalOffsetAsDate)
{
    Read({ "X-Other: 1" });
    EXPECT_EQ(message.ContentType, "");
    EXPECT_EQ(message.CharSet, "");
    EXPECT_EQ(message.Subject, "");
    EXPECT_EQ(message.From.Text(), "");
    EXPECT_EQ(message.Recipients.Count(), 0);
    EXPECT_EQ(message.NewsGroups.Count(), 0);
    EXPECT_EQ(message.Priority, mpNormal);
    EXPECT_EQ(message.BoundaryStack.Count(), 0);
    // With no Date header the zero date is still moved by the local +8 hour offset.
    EXPECT_NEAR(message.Date, 8.0 / 24, 1e-12); // 08:00 on 30 December 1899
}

TEST_F(ApplyHeadersTest, MessageIdIsOverwrittenEvenWhenAbsent)
{
    message.MessageId = "<old@x>";
    Read({ "Subject: s" });
    EXPECT_EQ(message.MessageId, "");
}

TEST_F(ApplyHeadersTest, FirstOfTwoSubjectsWins)
{
    // A repeated field is not appended or overwritten: only the first Subject line counts.
    Read({ "Subject: first", "Subject: second" });
    EXPECT_EQ(message.Subject, "first");
}

TEST_F(ApplyHeadersTest, Big5EncodedWordsAreLeftForTheWindow)
{
    Read({ "Subject: =?big5?b?pKSk5Q==?=", "From: =?big5?B?pKSk5Q==?= <a@b.c>" });
    EXPECT_EQ(message.Subject, "=?big5?b?pKSk5Q==?=");
    EXPECT_EQ(message.From.Name, "=?big5?B?pKSk5Q==?=");
    EXPECT_EQ(message.From.Address, "a@b.c");
}

TEST_F(ApplyHeadersTest, DecodingComesBeforeSplittingTheList)
{
    // The decoded display name holds a comma, which then splits the list.
    Read({ "To: =?ISO-8859-1?Q?a@b.c=2C_J?= <j@x.y>" });
    ASSERT_EQ(message.Recipients.Count(), 2);
    EXPECT_EQ(message.Recipients.Items(0).Text(), "a@b.c");
    EXPECT_EQ(message.Recipients.Items(1).Text(), "J <j@x.y>");
}

// What the list and the message show as the sender, in the design reading (Big5 code page) and the
// full one (UTF-8). Several mailboxes never run together into one, and a From without an address
// shows as it came.
struct FromCase {
    // full selects TReading::Full with code page 65001; otherwise Design with Big5 950. shown is
    // the expected FromShown and firstAddress the expected From.Address.
    const char *name;
    bool full;
    std::string value;
    std::string shown;
    std::string firstAddress;
};

const FromCase kFromCases[] = {
    { "one_mailbox", false, "Alice <alice@example.com>", "Alice <alice@example.com>", "alice@example.com" },
    { "two_bracketed_addresses", false, "<a@example.com>, <b@example.net>", "a@example.com, b@example.net",
        "a@example.com" },
    { "two_bracketed_addresses_full", true, "<a@example.com>, <b@example.net>", "a@example.com, b@example.net",
        "a@example.com" },
    { "names_and_a_quoted_comma", false, R"(Joe <j@x.y>, "A, B" <ab@c.d>)", R"(Joe <j@x.y>, "A, B" <ab@c.d>)",
        "j@x.y" },
    // The comma a name decodes to stays in the name, with one mailbox or several.
    { "decoded_comma_one_mailbox", false, "=?ISO-8859-1?Q?Doe=2C_John?= <j@x.y>", R"("Doe, John" <j@x.y>)", "j@x.y" },
    { "decoded_comma_two_mailboxes", false, "=?ISO-8859-1?Q?Doe=2C_John?= <j@x.y>, b@c.d",
        R"("Doe, John" <j@x.y>, b@c.d)", "j@x.y" },
    { "big5_word_left_for_the_window", false, "=?big5?B?pKSk5Q==?= <a@b.c>, d@e.f",
        "=?big5?B?pKSk5Q==?= <a@b.c>, d@e.f", "a@b.c" },
    { "bare_word", false, "MAILER-DAEMON", "MAILER-DAEMON", "MAILER-DAEMON" },
    { "bare_word_full", true, "MAILER-DAEMON", "MAILER-DAEMON", "MAILER-DAEMON" },
    { "name_without_address", false, "Mail Delivery System", "Mail Delivery System", "" },
    { "absent", false, "", "", "" },
    // In the design reading a quoted piece loses the blanks beside it, as the design's parser does;
    // the full reading keeps them, and keeps every word of a From made only of encoded words.
    { "quoted_piece_design", false, R"(John "Johnny" Smith <j@x.y>)", "John JohnnySmith <j@x.y>", "j@x.y" },
    { "quoted_piece_full", true, R"(John "Johnny" Smith <j@x.y>)", "John Johnny Smith <j@x.y>", "j@x.y" },
    { "encoded_words_only_full", true, "=?utf-8?q?Li_Wei?=", "Li Wei", "" },
    { "utf8_names_full", true, "=?utf-8?b?6Zmz5aSn5paH?= <chen@example.com>, =?utf-8?q?Li_Wei?= <l@w.cn>",
        "\"\xE9\x99\xB3\xE5\xA4\xA7\xE6\x96\x87\" <chen@example.com>, Li Wei <l@w.cn>", "chen@example.com" },
};

class FromTable : public testing::TestWithParam<FromCase>
{
};

TEST_P(FromTable, ShowsEveryMailbox)
{
    const FromCase &c = GetParam();
    ScopedCodePage codePage(c.full ? 65001 : 950);
    TIdMessage message;
    message.Reading = c.full ? TReading::Full : TReading::Design;
    message.RawHeaders.Add("From: " + c.value);
    message.ApplyHeaders();
    EXPECT_EQ(message.FromShown, c.shown);
    EXPECT_EQ(message.From.Address, c.firstAddress);
    // FromShown must also be emptied by ClearMessage, or a reused message would show the previous
    // sender.
    message.ClearMessage();
    EXPECT_EQ(message.FromShown, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, FromTable, testing::ValuesIn(kFromCases), CaseName());

// A GB2312 subject and name sent as raw bytes, read in the charset the message declares: its own,
// or, once the body is read, its first text part's. Without either they read as Big5.
TEST(RawHeaderBytes, ReadInTheCharsetTheMessageDeclares)
{
    // The Subject and From bytes are GB2312, with no encoded words, so only a declared charset can
    // read them.
    ScopedCodePage codePage(65001);
    TIdMessage message;
    message.Reading = TReading::Full;
    const std::string subject = "Subject: \xBB\xE1\xD2\xE9";
    const std::string from = "From: \xC0\xEE <li@example.cn>";

    message.RawHeaders.Add("Content-Type: text/plain; charset=gb2312");
    message.RawHeaders.Add(subject);
    message.RawHeaders.Add(from);
    message.ApplyHeaders();
    EXPECT_EQ(message.Subject, "会议");
    EXPECT_EQ(message.FromShown, "\"李\" <li@example.cn>");

    // Second pass: a multipart Content-Type carries no charset, so the first ApplyHeaders reads
    // the bytes as Big5.
    message.ClearMessage();
    message.RawHeaders.Add("Content-Type: multipart/mixed; boundary=b");
    message.RawHeaders.Add(subject);
    message.RawHeaders.Add(from);
    message.ApplyHeaders();
    EXPECT_EQ(message.Subject, "頗祜"); // no charset yet: Big5
    // The attachment is added first and declares utf-8. The expected GB2312 result shows that only
    // the text part's charset is taken.
    message.Parts.AddAttachment("").SetContentType("application/pdf; charset=utf-8");
    message.Parts.AddText().SetContentType("text/plain; charset=GB2312");
    message.ReadRawHeaderBytesInTextCharset();
    EXPECT_EQ(message.Subject, "会议");
    EXPECT_EQ(message.FromShown, "\"李\" <li@example.cn>");
}

TEST(RawHeaderBytes, DesignReadingAndPlainTextsAreLeftAlone)
{
    // In the design reading the raw Subject bytes come through unchanged, even after a text part
    // declares GB2312.
    ScopedCodePage codePage(950);
    TIdMessage message;
    message.RawHeaders.Add("Subject: \xBB\xE1");
    message.ApplyHeaders();
    message.Parts.AddText().SetContentType("text/plain; charset=GB2312");
    message.ReadRawHeaderBytesInTextCharset();
    EXPECT_EQ(message.Subject, "\xBB\xE1");
}

TEST_F(ApplyHeadersTest, ReturnReceiptToWhenTheFirstReadsBackEmpty)
{
    // "nobody" gives no address, so Return-Receipt-To is used. The second Read shows
    // Disposition-Notification-To wins whenever it yields an address.
    Read({ "Disposition-Notification-To: nobody", "Return-Receipt-To: rr@x.y" });
    EXPECT_EQ(message.ReceiptRecipient.Address, "rr@x.y");
    Read({ "Disposition-Notification-To: dn@x.y", "Return-Receipt-To: rr@x.y" });
    EXPECT_EQ(message.ReceiptRecipient.Address, "dn@x.y");
}

TEST_F(ApplyHeadersTest, ErrorStopsAtItsStepAndLaterFieldsKeepTheirValues)
{
    // Organization is set before the call and is never cleared. It stays "before" only if parsing
    // stops before the Organization step.
    message.Organization = "before";
    message.RawHeaders.Add("Subject: ok");
    // Two recipients are taken before "q@r", after a bracketed address, makes the To step throw.
    message.RawHeaders.Add("To: a@b.c, <x@y.z> q@r");
    message.RawHeaders.Add("Organization: after");
    EXPECT_THROW(message.ApplyHeaders(), EIdEmailParseError);
    EXPECT_EQ(message.Subject, "ok");
    EXPECT_EQ(message.Recipients.Count(), 2);
    EXPECT_EQ(message.Organization, "before");
}

TEST_F(ApplyHeadersTest, BadQuotedPrintableInSubjectRaisesTheConversionError)
{
    // Per the expected message, the two characters after "=" are converted as a '$'-prefixed
    // integer. The resulting EConvertError passes through ApplyHeaders unwrapped.
    message.RawHeaders.Add("Subject: =?ISO-8859-1?Q?=ZZ?=");
    try {
        message.ApplyHeaders();
        FAIL() << "no exception";
    } catch (const EConvertError &e) {
        EXPECT_STREQ(e.what(), "'$ZZ' is not a valid integer value");
    }
}

// A UTC offset source that reports no offset, so converting the date cannot succeed.
std::optional<int> NoZone() { return std::nullopt; }

TEST_F(ApplyHeadersTest, TimeZoneFailureEndsAtTheDateStep)
{
    // The date step runs even with no Date header. The saved source is put back right after
    // EXPECT_THROW, so later tests see the usual offset.
    TUtcOffsetSource saved = SetUtcOffsetSource(&NoZone);
    message.RawHeaders.Add("Sender: s@x.y");
    EXPECT_THROW(message.ApplyHeaders(), EIdFailedToRetreiveTimeZoneInfo);
    SetUtcOffsetSource(saved);
    EXPECT_EQ(message.Sender.Address, ""); // the step after the date never ran
}

struct PriorityCase {
    const char *name;
    std::vector<std::string> lines;
    TIdMessagePriority expected;
};

// Priority is read before X-Priority, and an empty Priority falls back to it. A value containing
// "urgent" counts as high even when negated. X-Priority outside 1 to 5 leaves normal, and "$2"
// reads as 2.
const PriorityCase kPriorityCases[] = {
    { "x_priority_1_with_comment", { "X-Priority: 1 (Highest)" }, mpHighest },
    { "x_priority_2", { "X-Priority: 2" }, mpHigh },
    { "x_priority_3", { "X-Priority: 3" }, mpNormal },
    { "x_priority_4", { "X-Priority: 4" }, mpLow },
    { "x_priority_5", { "X-Priority: 5 (Lowest)" }, mpLowest },
    { "priority_urgent", { "Priority: urgent" }, mpHigh },
    { "priority_non_urgent_contains_urgent", { "Priority: non-urgent" }, mpHigh },
    { "priority_non_priority", { "Priority: Non-Priority" }, mpLow },
    { "priority_normal_word", { "Priority: normal" }, mpNormal },
    { "none", {}, mpNormal },
    { "priority_wins_over_x_priority", { "X-Priority: 5", "Priority: 1" }, mpHighest },
    { "empty_priority_falls_back", { "Priority:", "X-Priority: 4" }, mpLow },
    { "zero_out_of_range", { "X-Priority: 0" }, mpNormal },
    { "nine_out_of_range", { "X-Priority: 9" }, mpNormal },
    { "negative_out_of_range", { "X-Priority: -2" }, mpNormal },
    { "hex_number", { "X-Priority: $2" }, mpHigh },
};

class PriorityTable : public testing::TestWithParam<PriorityCase>
{
    // ApplyHeaders always runs the date step, so even these cases need a fixed zone.
    ScopedTimeZone zone_ { "Asia/Taipei" };
};

TEST_P(PriorityTable, ReadsPriority)
{
    TIdMessage m;
    for (const auto &line : GetParam().lines)
        m.RawHeaders.Add(line);
    m.ApplyHeaders();
    EXPECT_EQ(m.Priority, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PriorityTable, testing::ValuesIn(kPriorityCases), CaseName());

struct CharsetCase {
    const char *name;
    std::string contentType;
    std::string charset;
};

// The value must follow "charset=" with no blanks around "=". The closing quote is optional, the
// value ends at ";", and a trailing blank is kept before upper-casing.
const CharsetCase kCharsetCases[] = {
    { "quoted", "text/plain; charset=\"big5\"", "BIG5" },
    { "followed_by_parameter", "text/plain; charset=big5; format=flowed", "BIG5" },
    { "none", "text/plain", "" },
    { "empty", "", "" },
    { "blank_around_equals_no_match", "text/plain; charset = big5", "" },
    { "unclosed_quote", "text/plain; charset=\"big5", "BIG5" },
    { "trailing_blank_kept", "text/plain; charset=big5 ", "BIG5 " },
};

class CharsetTable : public testing::TestWithParam<CharsetCase>
{
};

TEST_P(CharsetTable, UpperCasedCharsetParameter) { EXPECT_EQ(CharsetOf(GetParam().contentType), GetParam().charset); }

INSTANTIATE_TEST_SUITE_P(Cases, CharsetTable, testing::ValuesIn(kCharsetCases), CaseName());

struct SplitCase {
    const char *name;
    std::string value;
    std::vector<std::string> items;
};

// Items are trimmed and empty ones dropped. Only the first quote pair shields commas: once it
// closes, later quotes do not, so "c\", d" stays one item. An unclosed first quote runs to the
// end.
const SplitCase kSplitCases[] = {
    { "two_names", "comp.a , comp.b", { "comp.a", "comp.b" } },
    { "empty", "", {} },
    { "empty_items_dropped", " , a,, ", { "a" } },
    { "comma_in_open_quote_kept", "\"a,b\" x, c", { "\"a,b\" x", "c" } },
    { "comma_after_two_quotes_splits", "\"a\"\"b,c\", d", { "\"a\"\"b", "c\", d" } },
    { "unclosed_quote_runs_to_end", "\"a, b, c", { "\"a, b, c" } },
};

class SplitTable : public testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitTable, SplitsAtCommasOutsideTheFirstQuote)
{
    // The list starts non-empty to show that SplitCommaList replaces its contents rather than
    // appending.
    TStringList list { "stale" };
    SplitCommaList(list, GetParam().value);
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitTable, testing::ValuesIn(kSplitCases), CaseName());

TEST(PriorityFromHeader, DirectValues)
{
    // Leading blanks and a trailing comment are ignored. 2147483648 is one past the largest 32-bit
    // int and gives normal.
    EXPECT_EQ(PriorityFromHeader(""), mpNormal);
    EXPECT_EQ(PriorityFromHeader("  2  (High)"), mpHigh);
    EXPECT_EQ(PriorityFromHeader("URGENT"), mpHigh);
    EXPECT_EQ(PriorityFromHeader("2147483648"), mpNormal);
}

} // namespace
