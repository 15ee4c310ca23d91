// The reading of a message from plain lines, with no connection: what it holds is charged to its
// line source, line by line and part by part, and a message cannot make it hold more than a message
// needs (parts without end, empty attachments as files).
#include "message/MessageReader.h"

#include "common/IdException.h"
#include "message/IdMessage.h"
#include "message/LineSource.h"
#include "os/CodePage.h"
#include "support/NamedCases.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// A text's lines, counting what the reading charges for holding them.
class TCountingLines final : public TLineSource
{
public:
    explicit TCountingLines(std::string text)
        : text_(std::move(text))
        , lines_(text_)
    {
    }
    bool NextLine(std::string &line) override { return lines_.NextLine(line); }
    void ChargeHeld(std::int64_t count) override { Held += count; }
    std::int64_t Held = 0;

private:
    std::string text_;
    TTextLineSource lines_;
};

void Read(TLineSource &lines, TIdMessage &message)
{
    if (ReadHeader(lines, message, false))
        ReadBody(lines, message);
}

TEST(ReadBody, ChargesWhatHoldingEachLineCostsNotOnlyItsBytes)
{
    TCountingLines lines("Subject: empty lines\r\n\r\n" + std::string(1000, '\n'));
    TIdMessage message;
    Read(lines, message);
    EXPECT_EQ(message.Body.Count(), 1000);
    EXPECT_EQ(lines.Held, 1000 * StoredLineCost);
}

TEST(ReadBody, ChargesEachPartAndTheLinesOfItsText)
{
    std::string body;
    for (int i = 0; i < 3; ++i)
        body += "--b\r\n\r\nx\r\n";
    TCountingLines lines("Content-Type: multipart/mixed; boundary=b\r\n\r\n" + body + "--b--\r\n");
    TIdMessage message;
    Read(lines, message);
    ASSERT_EQ(message.Parts.Count(), 3);
    // Each part holds one line of one byte.
    EXPECT_EQ(lines.Held, 3 * (StoredPartCost + StoredLineCost + 1));
}

TEST(ReadBody, StopsAtMorePartsThanAMessageHas)
{
    std::string body;
    for (int i = 0; i <= MaxMessageParts; ++i)
        body += "--b\r\n\r\nx\r\n";
    const std::string text = "Content-Type: multipart/mixed; boundary=b\r\n\r\n" + body + "--b--\r\n";
    TTextLineSource lines(text);
    TIdMessage message;
    try {
        Read(lines, message);
        FAIL() << "no error";
    } catch (const EIdLimitExceeded &e) {
        EXPECT_EQ(e.Message(), "The message has more than 10000 parts; the rest of it was not read.");
    }
    EXPECT_EQ(message.Parts.Count(), MaxMessageParts);
}

TEST(ReadBody, AnAttachmentWithoutBytesHasNoFile)
{
    TTextLineSource lines("Content-Type: multipart/mixed; boundary=b\r\n\r\n"
                          "--b\r\nContent-Type: application/octet-stream; name=empty.bin\r\n\r\n"
                          "--b\r\nContent-Type: application/octet-stream; name=full.bin\r\n\r\nbytes\r\n--b--\r\n");
    TIdMessage message;
    Read(lines, message);
    ASSERT_EQ(message.Parts.Count(), 2);
    const auto &empty = dynamic_cast<const TIdAttachment &>(message.Parts.Items(0));
    const auto &full = dynamic_cast<const TIdAttachment &>(message.Parts.Items(1));
    EXPECT_EQ(empty.AttachmentName, "empty.bin");
    EXPECT_EQ(empty.StoredPath, "");
    EXPECT_EQ(empty.StoredSize, 0);
    EXPECT_NE(full.StoredPath, "");
    EXPECT_EQ(full.StoredSize, 5);
    std::filesystem::remove(full.StoredPath);
}

// What each reading makes of a small message: the design reading keeps its own reading of it, the
// full reading reads it as mail programs write it.
struct ReadingRow {
    const char *name;
    std::string message;
    // The text: the first text part's lines, else the body's; or "error: " and the error's text.
    std::vector<std::string> design;
    std::vector<std::string> full;
};

const ReadingRow kReadings[] = {
    // A line of blanks between header and body, as some mail programs write it.
    { "HeaderEndedByALineOfBlanks", "Subject: x\r\n \t\r\nthe body\r\n", {}, { "the body" } },
    { "PartHeaderEndedByALineOfBlanks",
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n  \r\n"
        "the part\r\n--b--\r\n",
        { "error: Unknown Message Part Type." }, { "the part" } },
    // "=" that encodes nothing, in a link of a message that says it is quoted-printable.
    { "InvalidQuotedPrintableKeptLiterally",
        "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "https://example.com/?ie=UTF8&psc=1&x=4=\r\n2=3D=C3=A9\r\n",
        { std::string("https://example.com/?ieUTF8&psc\x01&x\x04"
                      "2=\xC3\xA9") },
        { "https://example.com/?ie=UTF8&psc=1&x=42=\u00e9" } },
};

class Readings : public testing::TestWithParam<ReadingRow>
{
};

TEST_P(Readings, ReadASmallMessageEachTheirWay)
{
    for (const bool full : { false, true }) {
        SCOPED_TRACE(full ? "full reading" : "design reading");
        os::TCodePageScope codePage(full ? 65001 : 950);
        TTextLineSource lines(GetParam().message);
        TIdMessage message;
        message.UnicodeText = full;
        std::vector<std::string> shown;
        try {
            Read(lines, message);
            const TIdText *text = nullptr;
            for (int i = 0; i < message.Parts.Count() && !text; ++i)
                text = dynamic_cast<const TIdText *>(&message.Parts.Items(i));
            shown = text ? text->TextLines.Lines() : message.Body.Lines();
        } catch (const Exception &e) {
            shown = { "error: " + e.Message() };
        }
        EXPECT_EQ(shown, full ? GetParam().full : GetParam().design);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Readings, testing::ValuesIn(kReadings), CaseName());

} // namespace
