// The line engine and the body reader on bytes held in memory, so that the figures are the reader's
// own work and no socket's: ReadLine and ReadLineInto over a large body of attachment-sized lines,
// ReadLinesUntil into a stream, and a whole RETR answer (a multipart message with a base64
// attachment) read, decoded and stored in a temporary file. Throughput counts the bytes received.
#include "message/IdMessage.h"
#include "pop3/IdPOP3.h"
#include "transport/IdIOHandler.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace
{

// Hands out Input in receives of at most the capacity asked for, as a socket with the whole answer
// waiting would; at the end it reports a close.
class TMemoryFeed : public TIdIOHandler
{
public:
    std::string Input;
    std::size_t Position = 0;

    bool SocketIsOpen() override { return true; }
    // The answers of every pass are there from the start.
    bool AnswersArriveInTurn() const override { return false; }
    bool SocketWaitReadable(std::int32_t) override { return true; }
    std::int32_t SocketReceive(void *block, std::int32_t capacity) override
    {
        std::size_t n = std::min(Input.size() - Position, static_cast<std::size_t>(capacity));
        std::memcpy(block, Input.data() + Position, n);
        Position += n;
        return static_cast<std::int32_t>(n);
    }
    std::int32_t SocketSend(const void *, std::int32_t count) override { return count; }
};

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Lines of 76 base64 characters with CR LF, about `bytes` in all.
std::string Base64Body(std::size_t bytes)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, kBase64Alphabet.size() - 1);
    std::string body;
    body.reserve(bytes + 80);
    while (body.size() < bytes) {
        for (int i = 0; i < 76; ++i)
            body += kBase64Alphabet[pick(random)];
        body += "\r\n";
    }
    return body;
}

constexpr std::size_t kBodyBytes = 4 << 20;

// A connection reading from the feed, rewound before every pass.
struct FedConnection {
    TMemoryFeed feed;
    TIdPOP3 client;

    explicit FedConnection(std::string input)
    {
        feed.Input = std::move(input);
        client.SetIOHandler(&feed);
    }
    ~FedConnection() { client.SetIOHandler(nullptr); }
    void Rewind()
    {
        feed.Position = 0;
        client.ResetInput();
    }
};

void BM_ReadLine(benchmark::State &state)
{
    FedConnection connection(Base64Body(kBodyBytes) + ".\r\n");
    for (auto _ : state) {
        connection.Rewind();
        while (connection.client.ReadLine() != ".") { }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * connection.feed.Input.size()));
}
BENCHMARK(BM_ReadLine)->Unit(benchmark::kMillisecond);

void BM_ReadLineInto(benchmark::State &state)
{
    FedConnection connection(Base64Body(kBodyBytes) + ".\r\n");
    std::string line;
    for (auto _ : state) {
        connection.Rewind();
        do
            connection.client.ReadLineInto(line);
        while (line != ".");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * connection.feed.Input.size()));
}
BENCHMARK(BM_ReadLineInto)->Unit(benchmark::kMillisecond);

// The lines as ReadLinesUntil stores them in a stream: dot-unstuffed, each with CR LF.
void BM_ReadLinesUntilStream(benchmark::State &state)
{
    FedConnection connection(Base64Body(kBodyBytes) + ".\r\n");
    TMemoryStream stream;
    for (auto _ : state) {
        connection.Rewind();
        stream.SetPosition(0);
        connection.client.ReadLinesUntil(stream, ".", true);
        benchmark::DoNotOptimize(stream.Memory());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * connection.feed.Input.size()));
}
BENCHMARK(BM_ReadLinesUntilStream)->Unit(benchmark::kMillisecond);

// A whole RETR: header, a short text part, a base64 attachment decoded into a temporary file.
void BM_FetchMultipartMessage(benchmark::State &state)
{
    std::string answer = "+OK message follows\r\n"
                         "From: a@example.org\r\n"
                         "Subject: bench\r\n"
                         "MIME-Version: 1.0\r\n"
                         "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
                         "\r\n"
                         "--b1\r\n"
                         "Content-Type: text/plain\r\n"
                         "\r\n"
                         "A short text part.\r\n"
                         "--b1\r\n"
                         "Content-Type: application/octet-stream; name=\"data.bin\"\r\n"
                         "Content-Transfer-Encoding: base64\r\n"
                         "Content-Disposition: attachment; filename=\"data.bin\"\r\n"
                         "\r\n"
        + Base64Body(kBodyBytes) + "--b1--\r\n.\r\n";
    FedConnection connection(answer);
    for (auto _ : state) {
        connection.Rewind();
        TIdMessage message;
        connection.client.FetchMessage(1, message);
        state.PauseTiming();
        for (int i = 0; i < message.Parts.Count(); ++i)
            if (auto *attachment = dynamic_cast<TIdAttachment *>(&message.Parts.Items(i)))
                std::remove(attachment->StoredPath.c_str());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_FetchMultipartMessage)->Unit(benchmark::kMillisecond);

} // namespace
