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
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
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

// Reads the text in the reading asked for, in its code page: "error: " and the text of the error that
// stopped it, or nothing.
std::string ReadIn(bool full, const std::string &text, TIdMessage &message)
{
    os::TCodePageScope codePage(full ? 65001 : 950);
    TTextLineSource lines(text);
    message.Reading = full ? TReading::Full : TReading::Design;
    try {
        Read(lines, message);
    } catch (const Exception &e) {
        return "error: " + e.Message();
    }
    return {};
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
        TIdMessage message;
        const std::string error = ReadIn(full, GetParam().message, message);
        const TIdText *text = nullptr;
        for (int i = 0; i < message.Parts.Count() && !text; ++i)
            text = dynamic_cast<const TIdText *>(&message.Parts.Items(i));
        const std::vector<std::string> shown = !error.empty() ? std::vector<std::string> { error }
            : text                                            ? text->TextLines.Lines()
                                                              : message.Body.Lines();
        EXPECT_EQ(shown, full ? GetParam().full : GetParam().design);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Readings, testing::ValuesIn(kReadings), CaseName());

// What a reading made of a message, one line for the body and one per part: "body: " and its lines,
// "text <type>: " and its lines, "attachment <type> <name>: " and its bytes; lines and line ends as
// "|", and " (damaged: <why>)" after a damaged part. A reading that stopped ends in "error: " and its
// text.
std::vector<std::string> Described(const TIdMessage &message)
{
    auto joined = [](const std::vector<std::string> &lines) {
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i)
            text += (i == 0 ? "" : "|") + lines[i];
        return text;
    };
    std::vector<std::string> described;
    if (!message.Body.Empty())
        described.push_back("body: " + joined(message.Body.Lines()));
    for (int i = 0; i < message.Parts.Count(); ++i) {
        const TIdMessagePart &part = message.Parts.Items(i);
        std::string line;
        if (const auto *text = dynamic_cast<const TIdText *>(&part)) {
            line = "text " + part.ContentType() + ": " + joined(text->TextLines.Lines());
        } else {
            const auto &attachment = dynamic_cast<const TIdAttachment &>(part);
            std::string bytes;
            if (!attachment.StoredPath.empty()) {
                std::ifstream in(attachment.StoredPath, std::ios::binary);
                bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                std::filesystem::remove(attachment.StoredPath);
            }
            for (std::size_t end; (end = bytes.find("\r\n")) != std::string::npos;)
                bytes.replace(end, 2, "|");
            line = "attachment " + part.ContentType() + " " + attachment.AttachmentName + ": " + bytes;
        }
        if (!part.Damage.empty())
            line += " (damaged: " + part.Damage + ")";
        described.push_back(line);
    }
    return described;
}

struct PartsRow {
    const char *name;
    std::string message;
    std::vector<std::string> design;
    std::vector<std::string> full;
};

const std::string kMixed = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
const std::string kText = "--b\r\nContent-Type: text/plain\r\n\r\n";

const PartsRow kParts[] = {
    // A damaged part no longer hides the message in the full reading: the parts around it are read,
    // and it keeps what could be read of it. The design reading stops at it with its error.
    { "UnevenBase64IsReadAsFarAsItGoes",
        kMixed + kText + "first\r\n--b\r\nContent-Type: application/octet-stream; name=a.bin\r\n"
            + "Content-Transfer-Encoding: base64\r\n\r\nQUJD\r\nREVGRw\r\n" + kText + "last\r\n--b--\r\n",
        { "text text/plain: first", "error: Uneven size in DecodeToStream." },
        { "text text/plain: first",
            "attachment application/octet-stream; name=a.bin a.bin: ABCDEFG (damaged: a base64 line is cut short)",
            "text text/plain: last" } },
    // A list's footer after a base64 part: no data of it.
    { "Base64FollowedByAListFooter",
        kMixed + "--b\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n"
            + "aGVsbG8=\r\n--\r\nthe list's footer\r\n--b--\r\n",
        { "error: Uneven size in DecodeToStream." },
        { "text text/plain: hello (damaged: a base64 line is cut short)" } },
    { "PartWithoutHeaderBeforeTheClosingLine", kMixed + kText + "first\r\n--b\r\n--b--\r\n",
        { "text text/plain: first", "error: Unknown Message Part Type." }, { "text text/plain: first", "text : " } },
    { "HeaderCutByTheMessagesEnd", kMixed + kText + "first\r\n--b\r\nContent-Type: text/plain\r\n",
        { "text text/plain: first", "error: Unknown Message Part Type." },
        { "text text/plain: first", "text text/plain:  (damaged: the message ends inside the part's header)" } },
    // A file of fewer than 45 bytes has a short first line.
    { "ShortUuencodedFile", "Subject: x\r\n\r\nsee the file\r\nbegin 644 cat.txt\r\n#0V%T\r\n`\r\nend\r\nbye\r\n",
        { "body: see the file", "error: Unrecognized UUE encoding scheme." },
        { "body: see the file|bye", "attachment  cat.txt: Cat" } },
    { "BlockThatNamesNoScheme", "Subject: x\r\n\r\nbegin 644 x.bin\r\n~~~~\r\nend\r\nbye\r\n",
        { "error: Unrecognized UUE encoding scheme." },
        { "body: bye", "attachment  x.bin:  (damaged: the uuencoded block names no known encoding)" } },
    // Part headers as widespread mail writes them.
    { "PartTypeWithoutABlank",
        kMixed + "--b\r\nContent-Type:multipart/alternative; boundary=i\r\n\r\n--i\r\n"
            + "Content-Type: text/plain\r\n\r\nplain\r\n--i--\r\n--b--\r\n",
        { "text : --i|Content-Type: text/plain||plain|--i--" },
        // The outer closing line comes after the inner one: no text of the message.
        { "text multipart/alternative; boundary=i: ", "text text/plain: plain" } },
    { "BoundaryFoldedOntoTheNextLine",
        kMixed + "--b\r\nContent-Type: multipart/alternative;\r\n boundary=\r\n \"i\"\r\n\r\n--i\r\n"
            + "Content-Type: text/plain\r\n\r\nplain\r\n--i--\r\n--b--\r\n",
        { "text multipart/alternative; boundary= \"i\": --i|Content-Type: text/plain||plain|--i--|--b--" },
        { "text multipart/alternative; boundary= \"i\": ", "text text/plain: plain" } },
    { "BoundaryInRfc2231Form",
        kMixed + "--b\r\nContent-Type: multipart/alternative; boundary*=us-ascii''i\r\n\r\n--i\r\n"
            + "Content-Type: text/plain\r\n\r\nplain\r\n--i--\r\n--b--\r\n",
        { "text multipart/alternative; boundary*=us-ascii''i: --i|Content-Type: text/plain||plain|--i--" },
        { "text multipart/alternative; boundary*=us-ascii''i: ", "text text/plain: plain" } },
    { "InnerMultipartThatNeverCloses",
        kMixed + "--b\r\nContent-Type: multipart/alternative; boundary=i\r\n\r\n--i\r\n"
            + "Content-Type: text/plain\r\n\r\nplain\r\n--b\r\nContent-Type: application/octet-stream; name=a.bin"
            + "\r\n\r\nbytes\r\n--b--\r\n",
        { "text multipart/alternative; boundary=i: ",
            "text text/plain: plain|--b|Content-Type: application/octet-stream; name=a.bin||bytes|--b--" },
        { "text multipart/alternative; boundary=i: ", "text text/plain: plain",
            "attachment application/octet-stream; name=a.bin a.bin: bytes" } },
    // A part whose transfer encoding is uuencode: its file.
    { "UuencodedBodyPart",
        kMixed + "--b\r\nContent-Type: application/octet-stream; name=cat.txt\r\n"
            + "Content-Transfer-Encoding: x-uuencode\r\n\r\nbegin 644 cat.txt\r\n#0V%T\r\n`\r\nend\r\n--b--\r\n",
        { "attachment application/octet-stream; name=cat.txt cat.txt: begin 644 cat.txt|#0V%T|`|end" },
        { "attachment application/octet-stream; name=cat.txt cat.txt: Cat" } },
    // The parts of a digest are messages unless they say otherwise.
    { "DigestPartsAreMessages",
        "Content-Type: multipart/digest; boundary=d\r\n\r\nthe digest\r\n--d\r\n\r\nSubject: one\r\n\r\nfirst\r\n"
        "--d\r\nContent-Type: text/plain\r\n\r\nnot a message\r\n--d\r\n\r\nSubject: two\r\n\r\nsecond\r\n--d--\r\n",
        { "body: the digest", "text : Subject: one||first", "text text/plain: not a message",
            "text : Subject: two||second" },
        { "body: the digest", "attachment message/rfc822 : Subject: one||first", "text text/plain: not a message",
            "attachment message/rfc822 : Subject: two||second" } },
};

class Parts : public testing::TestWithParam<PartsRow>
{
};

TEST_P(Parts, EachReadingMakesItsOwnOfTheMessage)
{
    for (const bool full : { false, true }) {
        SCOPED_TRACE(full ? "full reading" : "design reading");
        TIdMessage message;
        const std::string error = ReadIn(full, GetParam().message, message);
        std::vector<std::string> described = Described(message);
        if (!error.empty())
            described.push_back(error);
        EXPECT_EQ(described, full ? GetParam().full : GetParam().design);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Parts, testing::ValuesIn(kParts), CaseName());

} // namespace
