// Prints what both readings make of messages, one line per fact, so that two builds of the reader
// can be compared byte for byte (scripts/replay-readings.sh). Texts and files are given by size and
// a 64-bit FNV-1a digest, so a whole corpus fits in a short file.
//
//     reading_dump eml FILE...       a message file, sent as the answer to RETR (dots stuffed)
//     reading_dump body FILE...      an input of the message body fuzz target
//     reading_dump session FILE...   an input of the POP3 session fuzz target
//     reading_dump part FILE...      an input of the part reader fuzz target (plain lines, no server)
//
// Every input is read in the design reading (Big5) and then in the full reading (UTF-8).
#include "common/IdException.h"
#include "message/IdMessage.h"
#include "message/LineSource.h"
#include "message/MessageReader.h"
#include "os/CodePage.h"
#include "pop3/IdPOP3.h"
#include "support/MemoryIOHandler.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

namespace
{

std::string FileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Digest(std::string_view bytes)
{
    std::uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%zu:%016llx", bytes.size(), static_cast<unsigned long long>(hash));
    return text;
}

// Control bytes of a short field made visible, so that every fact stays on one line.
std::string Field(std::string_view text)
{
    std::string shown;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

void DumpMessage(TIdMessage &message)
{
    std::cout << "  headers " << Digest(message.RawHeaders.Text()) << " subject " << Field(message.Subject)
              << "\n  body " << message.Body.Count() << " " << Digest(message.Body.Text()) << "\n";
    for (int i = 0; i < message.Parts.Count(); ++i) {
        TIdMessagePart &part = message.Parts.Items(i);
        std::cout << "  part " << part.ClassName() << " [" << Field(part.ContentType()) << "] ";
        if (auto *text = dynamic_cast<TIdText *>(&part)) {
            std::cout << text->TextLines.Count() << " " << Digest(text->TextLines.Text()) << "\n";
        } else {
            auto &attachment = dynamic_cast<TIdAttachment &>(part);
            std::cout << "name [" << Field(attachment.AttachmentName) << "] "
                      << Digest(FileBytes(attachment.StoredPath)) << "\n";
            std::filesystem::remove(attachment.StoredPath);
        }
    }
}

// Runs one command as the window would, printing its error and going on.
void Step(const char *what, const std::function<void()> &command)
{
    try {
        command();
    } catch (const Exception &e) {
        std::cout << "  " << what << " error [" << Field(e.Message()) << "]\n";
    }
}

// A message file as a server sends it: each line with CR LF, a leading dot doubled, the end line.
std::string RetrAnswer(std::string_view message)
{
    std::string answer = "+OK\r\n";
    while (!message.empty()) {
        std::size_t end = message.find('\n');
        std::string_view line = message.substr(0, end);
        message.remove_prefix(end == std::string_view::npos ? message.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.starts_with('.'))
            answer += '.';
        answer.append(line).append("\r\n");
    }
    return answer + ".\r\n";
}

void FetchOne(const std::string &server, std::int32_t n = 1)
{
    TMemoryIOHandler handler(server);
    TIdPOP3 pop3;
    pop3.SetIOHandler(&handler);
    TIdMessage message;
    message.Reading = os::SystemCodePage() == 65001 ? TReading::Full : TReading::Design;
    Step("retr", [&] { pop3.FetchMessage(n, message); });
    DumpMessage(message);
    pop3.SetIOHandler(nullptr);
}

constexpr std::array<const char *, 8> kBodyHeaders {
    "Subject: plain\r\n",
    "Content-Type: multipart/mixed; boundary=\"b\"\r\n",
    "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n",
    "Content-Type: text/plain; charset=big5\r\nContent-Transfer-Encoding: quoted-printable\r\n",
    "Content-Type: application/octet-stream; name=\"a.bin\"\r\nContent-Transfer-Encoding: base64\r\n",
    "Content-Type: multipart/alternative; boundary=\"=_x\"\r\nContent-Transfer-Encoding: 7bit\r\n",
    "Content-Type: multipart/mixed\r\n",
    "MIME-Version: 1.0\r\nContent-Type: text/html\r\nContent-Disposition: attachment; filename=\"x.htm\"\r\n",
};

void Body(const std::string &input)
{
    if (input.empty())
        return;
    const unsigned flags = static_cast<unsigned char>(input[0]);
    std::string answer = std::string("+OK\r\n") + kBodyHeaders[flags & 7] + "\r\n" + input.substr(1);
    if ((flags & 64) == 0)
        answer += "\r\n.\r\n";
    FetchOne(answer);
}

// The message after the flags byte read from its lines alone; bit 1 of the flags reads it undecoded.
void Part(const std::string &input)
{
    if (input.empty())
        return;
    TTextLineSource lines(std::string_view(input).substr(1));
    TIdMessage message;
    message.Reading = os::SystemCodePage() == 65001 ? TReading::Full : TReading::Design;
    message.NoDecode = (static_cast<unsigned char>(input[0]) & 2) != 0;
    Step("read", [&] {
        if (ReadHeader(lines, message, false))
            ReadBody(lines, message);
    });
    DumpMessage(message);
}

void Session(const std::string &input)
{
    if (input.empty())
        return;
    const unsigned flags = static_cast<unsigned char>(input[0]);
    constexpr std::array<std::int32_t, 4> kLineLimits { 16384, 100, 0, 7 };
    TMemoryIOHandler handler(input.substr(1));
    handler.Open = false;
    TIdPOP3 pop3;
    pop3.SetIOHandler(&handler);
    pop3.SetHost("127.0.0.1");
    pop3.Username = "bob";
    pop3.Password = "secret";
    pop3.APOP = (flags & 4) != 0;
    pop3.MaxLineLength = kLineLimits[(flags >> 3) & 3];
    pop3.MaxLineAction = (flags & 32) ? maSplit : maException;
    if (flags & 64) {
        pop3.MaxReplyLines = 3;
        pop3.MaxHeaderSize = 200;
        pop3.MessageSizeMargin = 100;
        pop3.UnlistedMessageLimit = 300;
    }
    TIdMessage message;
    message.Reading = os::SystemCodePage() == 65001 ? TReading::Full : TReading::Design;
    std::int32_t count = 0;
    Step("open", [&] { pop3.OpenConnection(DefaultTimeLimit); });
    Step("stat", [&] { count = pop3.MessageCount(); });
    const std::int32_t listed = std::clamp(count, 1, 3);
    for (std::int32_t i = 1; i <= listed; ++i) {
        Step("top", [&] {
            message.ClearMessage();
            pop3.FetchHeader(i, message);
            std::cout << "  top " << i << "\n";
            DumpMessage(message);
            std::cout << "  size " << pop3.MessageSize(i) << "\n";
        });
    }
    for (std::int32_t i = 1; i <= std::min(listed, 2); ++i) {
        Step("retr", [&] {
            message.ClearMessage();
            std::cout << "  retr " << i << " " << pop3.FetchMessage(i, message) << "\n";
        });
        DumpMessage(message);
    }
    Step("quit", [&] { pop3.CloseConnection(); });
    pop3.SetIOHandler(nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const std::string kind = argv[1];
    std::vector<std::string> files(argv + 2, argv + argc);
    std::sort(files.begin(), files.end());
    for (const char *reading : { "design", "full" }) {
        os::TCodePageScope codePage(std::string_view(reading) == "full" ? 65001 : 950);
        for (const std::string &file : files) {
            std::cout << reading << " " << std::filesystem::path(file).filename().string() << "\n";
            const std::string bytes = FileBytes(file);
            if (kind == "eml")
                FetchOne(RetrAnswer(bytes));
            else if (kind == "body")
                Body(bytes);
            else if (kind == "part")
                Part(bytes);
            else if (kind == "session")
                Session(bytes);
            else
                return 2;
        }
    }
    return 0;
}
