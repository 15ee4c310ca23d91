// Lines that begin with "." travel dot-stuffed: the server doubles the dot and the reader must take
// one off, once, wherever the line lands: a header, a plain body, a quoted-printable or base64 part,
// a UUE block (whose count character is "." for a line of 14 bytes). Each message is served by a
// scripted server over loopback, read by RETR and its header again by TOP, in the design reading and
// in the full reading, and what the reader keeps must be what the sender wrote.
#include "message/IdMessage.h"
#include "os/CodePage.h"
#include "pop3/IdPOP3.h"
#include "support/NamedCases.h"
#include "support/ScriptedServer.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace
{

struct DotCase {
    std::string name;
    // The message as its sender wrote it, line by line; its header ends at the first empty line.
    std::vector<std::string> lines;
    // The bytes of its one attachment, when it has one.
    std::optional<std::string> attachment;
    // The lines of its text: its first text part, else its body.
    std::vector<std::string> text;
};

// The lines of a UUE block holding bytes: "M" lines of 45 bytes, then the rest; "`" and "end".
std::vector<std::string> Uuencoded(const std::string &bytes)
{
    auto character = [](unsigned value) { return value == 0 ? '`' : static_cast<char>(0x20 + value); };
    std::vector<std::string> lines { "begin 644 data.bin" };
    for (std::size_t at = 0; at < bytes.size(); at += 45) {
        const std::string chunk = bytes.substr(at, 45);
        std::string line(1, character(static_cast<unsigned>(chunk.size())));
        for (std::size_t i = 0; i < chunk.size(); i += 3) {
            unsigned char group[3] = { 0, 0, 0 };
            for (std::size_t k = 0; k < 3 && i + k < chunk.size(); ++k)
                group[k] = static_cast<unsigned char>(chunk[i + k]);
            line += character(group[0] >> 2);
            line += character(((group[0] & 3) << 4) | (group[1] >> 4));
            line += character(((group[1] & 15) << 2) | (group[2] >> 6));
            line += character(group[2] & 63);
        }
        lines.push_back(line);
    }
    lines.push_back("`");
    lines.push_back("end");
    return lines;
}

void PrintTo(const DotCase &row, std::ostream *out) { *out << row.name; }

std::vector<DotCase> Cases()
{
    std::vector<DotCase> cases;
    // A file of one full line and a last line of every length: only 14 bytes give a last line that
    // starts with ".", but each length is a different cut of the same rule.
    for (std::size_t last = 1; last <= 45; ++last) {
        std::string bytes;
        for (std::size_t i = 0; i < 45 + last; ++i)
            bytes += static_cast<char>((i * 37 + last) & 0xFF);
        DotCase row { "UuencodedLastLineOf" + std::to_string(last), { "Subject: uue", "" }, bytes, {} };
        for (std::string &line : Uuencoded(bytes))
            row.lines.push_back(line);
        cases.push_back(row);
    }
    cases.push_back({ "PlainBody",
        { "Subject: plain", "", ".starts with a dot", "..two dots", ".", "...", "no dot", ". blank after" }, {},
        { ".starts with a dot", "..two dots", ".", "...", "no dot", ". blank after" } });
    cases.push_back({ "HeaderLines", { ".Dotted: one", "Subject: with dotted fields", "..Two-Dots: two", "", "body" },
        {}, { "body" } });
    cases.push_back({ "QuotedPrintableBody",
        { "Subject: qp", "Content-Type: text/plain; charset=us-ascii", "Content-Transfer-Encoding: quoted-printable",
            "", ".starts with a dot", "..two dots", ".", ".=3D.", "soft break=", ".after it" },
        {}, { ".starts with a dot", "..two dots", ".", ".=.", "soft break.after it" } });
    cases.push_back({ "QuotedPrintablePart",
        { "Subject: qp part", "Content-Type: multipart/mixed; boundary=\"b\"", "", "--b",
            "Content-Type: text/plain; charset=us-ascii", "Content-Transfer-Encoding: quoted-printable", "", ".one",
            "..two", ".", "--b--" },
        {}, { ".one", "..two", "." } });
    cases.push_back({ "PlainPart",
        { "Subject: plain part", "Content-Type: multipart/mixed; boundary=\"b\"", "", "--b",
            "Content-Type: text/plain; charset=us-ascii", "", ".one", "..two", ".", "--b--" },
        {}, { ".one", "..two", "." } });
    // Base64 never begins a line with "."; its content may hold line starts with dots of its own.
    cases.push_back({ "Base64Attachment",
        { "Subject: base64", "Content-Type: multipart/mixed; boundary=\"b\"", "", "--b",
            "Content-Type: application/octet-stream; name=\"dots.txt\"", "Content-Transfer-Encoding: base64", "",
            "LmEKLgouLgo=", "--b--" },
        std::string(".a\n.\n..\n"), {} });
    return cases;
}

std::string FileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> HeaderOf(const std::vector<std::string> &lines)
{
    std::vector<std::string> header;
    for (const std::string &line : lines) {
        if (line.empty())
            break;
        header.push_back(line);
    }
    return header;
}

class DotLines : public testing::TestWithParam<DotCase>
{
};

TEST_P(DotLines, ReachTheReaderAsTheSenderWroteThem)
{
    const DotCase &row = GetParam();
    for (const bool full : { false, true }) {
        SCOPED_TRACE(full ? "full reading" : "design reading");
        os::TCodePageScope codePage(full ? 65001 : 950);
        std::vector<std::string> header = HeaderOf(row.lines);
        std::vector<std::string> topAnswer = header;
        topAnswer.push_back("");
        TScriptedServer server;
        server.LoginSteps("bob", "secret")
            .Expect("RETR 1")
            .SendMultiLine("+OK", row.lines)
            .Expect("TOP 1 0")
            .SendMultiLine("+OK", topAnswer)
            .Expect("QUIT");
        server.Start();
        TIdPOP3 pop;
        pop.SetHost("127.0.0.1");
        pop.SetPort(server.Port());
        pop.Username = "bob";
        pop.Password = "secret";
        pop.OpenConnection();

        TIdMessage message;
        message.Reading = full ? TReading::Full : TReading::Design;
        ASSERT_TRUE(pop.FetchMessage(1, message));
        EXPECT_EQ(message.RawHeaders.Lines(), header);
        std::vector<std::string> attachments;
        const TIdText *text = nullptr;
        for (int i = 0; i < message.Parts.Count(); ++i) {
            if (const auto *attachment = dynamic_cast<const TIdAttachment *>(&message.Parts.Items(i))) {
                attachments.push_back(FileBytes(attachment->StoredPath));
                std::filesystem::remove(attachment->StoredPath);
            } else if (!text) {
                text = dynamic_cast<const TIdText *>(&message.Parts.Items(i));
            }
        }
        if (row.attachment) {
            ASSERT_EQ(attachments.size(), 1u);
            EXPECT_EQ(attachments[0], *row.attachment);
        } else {
            EXPECT_TRUE(attachments.empty());
            EXPECT_EQ(text ? text->TextLines.Lines() : message.Body.Lines(), row.text);
        }

        TIdMessage top;
        top.Reading = full ? TReading::Full : TReading::Design;
        pop.FetchHeader(1, top);
        EXPECT_EQ(top.RawHeaders.Lines(), header);
        pop.CloseConnection();
        server.Finish();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DotLines, testing::ValuesIn(Cases()), CaseName());

} // namespace
