/*
 * Plays the server side of a loopback TCP conversation from a script. The constructor listens on a
 * free port, and the builder methods append Steps to steps_. Start runs the steps in order on a
 * thread that first accepts a connection. Finish joins that thread and turns the failures it
 * gathered into test failures. Bytes read from the client wait in pending_ for matching and are
 * also appended to received_, guarded by lock_. The thread reads steps_ without a lock, so the
 * script is complete before Start. The first step that fails ends the script and closes the
 * connection.
 */
#include "support/ScriptedServer.h"

#include "os/System.h"

#include <gtest/gtest.h>

namespace
{

// Waits and sleeps go in 20 ms slices, so deadlines are checked often.
constexpr int kPollSlice = 20;

// Bytes as a readable C-like literal, so a failure shows CR, LF and binary bytes.
std::string Visible(std::string_view bytes, std::size_t limit = 200)
{
    // c >> 4 and c & 15 pick the two hex digits. "A\r\n" followed by byte 1 shows as
    // "A\\r\\n\\x01" in quotes. Past limit bytes the text ends in "...".
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "\"";
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r')
            text += "\\r";
        else if (c == '\n')
            text += "\\n";
        else if (c == '"' || c == '\\')
            text += std::string("\\") + static_cast<char>(c);
        else if (c < 32 || c >= 127)
            text += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
        else
            text += static_cast<char>(c);
    }
    if (bytes.size() > limit)
        text += "...";
    return text + "\"";
}

} // namespace

TScriptedServer::TScriptedServer()
{
    // Port 0 lets the system choose a free port, and LocalAddress reads it back into port_. If
    // listening fails, port_ keeps its initial value.
    if (int error = listener_.Listen("127.0.0.1", 0, 16)) {
        ADD_FAILURE() << "scripted server: cannot listen on loopback, error " << error;
        return;
    }
    std::string ip;
    listener_.LocalAddress(ip, port_);
}

// Finish runs here too, so a test that never calls it still joins the thread and reports failures.
TScriptedServer::~TScriptedServer() { Finish(); }

TScriptedServer &TScriptedServer::Add(Step step)
{
    steps_.push_back(std::move(step));
    return *this;
}

TScriptedServer &TScriptedServer::Send(std::string bytes) { return Add({ Kind::Send, std::move(bytes) }); }

TScriptedServer &TScriptedServer::SendLine(const std::string &line) { return Send(line + "\r\n"); }

// A chunk size of 0 sends the bytes in one go. Otherwise the step sends pieces of chunkSize bytes,
// sleeping delay after each one.
TScriptedServer &TScriptedServer::SendChunked(std::string bytes, std::size_t chunkSize, Milliseconds delay)
{
    Step step { Kind::Send, std::move(bytes) };
    step.chunkSize = chunkSize;
    step.delay = delay;
    return Add(std::move(step));
}

TScriptedServer &TScriptedServer::Drip(std::string bytes, Milliseconds delay)
{
    return SendChunked(std::move(bytes), 1, delay);
}

TScriptedServer &TScriptedServer::SendGenerated(Generator next)
{
    Step step { Kind::Generate };
    step.generator = std::move(next);
    return Add(std::move(step));
}

// This step succeeds only if the client closes before the generator runs out; the close shows up
// as a failed send.
TScriptedServer &TScriptedServer::SendGeneratedUntilClientCloses(Generator next)
{
    Step step { Kind::Generate };
    step.generator = std::move(next);
    step.clientCloses = true;
    return Add(std::move(step));
}

// For example, status "+OK" with lines {"a", ".b"} sends "+OK\r\na\r\n..b\r\n.\r\n".
TScriptedServer &TScriptedServer::SendMultiLine(const std::string &status, const std::vector<std::string> &lines)
{
    return Send(status + "\r\n" + DotStuffed(lines));
}

TScriptedServer &TScriptedServer::Expect(const std::string &line) { return ExpectRaw(line + "\r\n"); }

TScriptedServer &TScriptedServer::ExpectRaw(std::string bytes) { return Add({ Kind::Expect, std::move(bytes) }); }

// An optional exchange: reply only if the client's next line is this one. Otherwise the line stays
// in pending_ for the next step.
TScriptedServer &TScriptedServer::AnswerIfAsked(const std::string &line, const std::string &reply)
{
    Step step { Kind::AnswerIfAsked, line + "\r\n" };
    step.reply = reply + "\r\n";
    return Add(std::move(step));
}

TScriptedServer &TScriptedServer::Answer(std::function<std::string(const std::string &line)> reply)
{
    Step step { Kind::Answer };
    step.answer = std::move(reply);
    return Add(std::move(step));
}

TScriptedServer &TScriptedServer::ExpectClose() { return Add({ Kind::ExpectClose }); }

TScriptedServer &TScriptedServer::Stall(Milliseconds duration)
{
    Step step { Kind::Stall };
    step.delay = duration;
    return Add(std::move(step));
}

TScriptedServer &TScriptedServer::ExpectQuiet(Milliseconds duration)
{
    Step step { Kind::Quiet };
    step.delay = duration;
    return Add(std::move(step));
}

TScriptedServer &TScriptedServer::Do(std::function<void()> action)
{
    Step step { Kind::Do };
    step.action = std::move(action);
    return Add(std::move(step));
}

TScriptedServer &TScriptedServer::Close() { return Add({ Kind::Close }); }

TScriptedServer &TScriptedServer::Reset() { return Add({ Kind::Reset }); }

TScriptedServer &TScriptedServer::NextConnection() { return Add({ Kind::NextConnection }); }

// The greeting, a CAPA refused if the client sends it, then USER and PASS, each answered +OK.
TScriptedServer &TScriptedServer::LoginSteps(
    const std::string &user, const std::string &password, const std::string &greeting)
{
    return SendLine(greeting)
        .AnswerIfAsked("CAPA", "-ERR")
        .Expect("USER " + user)
        .SendLine("+OK")
        .Expect("PASS " + password)
        .SendLine("+OK");
}

TScriptedServer &TScriptedServer::RefusedCapa() { return Expect("CAPA").SendLine("-ERR"); }

TScriptedServer &TScriptedServer::Stat(const std::string &reply, bool withCapa)
{
    if (withCapa)
        RefusedCapa();
    return Expect("STAT").SendLine(reply);
}

TScriptedServer &TScriptedServer::PerMessageListing() { return Expect("LIST").SendLine("-ERR"); }

// A line starting with '.' gets a second '.', and ".\r\n" ends the body. An empty list gives just
// ".\r\n".
std::string TScriptedServer::DotStuffed(const std::vector<std::string> &lines)
{
    std::string body;
    for (const std::string &line : lines) {
        if (!line.empty() && line[0] == '.')
            body += '.';
        body += line;
        body += "\r\n";
    }
    return body + ".\r\n";
}

void TScriptedServer::SetReceiveBuffer(int bytes)
{
    // A connection takes the listener's buffer when it is accepted.
    if (int error = listener_.SetReceiveBuffer(bytes))
        ADD_FAILURE() << "scripted server: cannot set the receive buffer, error " << error;
}

// Starts at most one thread, and none after Finish.
void TScriptedServer::Start()
{
    if (!thread_.joinable() && !finished_)
        thread_ = std::thread([this] { Run(); });
}

// Run does not look at finished_, so join waits for the whole script. A second call does nothing.
void TScriptedServer::Finish()
{
    if (finished_)
        return;
    finished_ = true;
    if (thread_.joinable())
        thread_.join();
    std::lock_guard guard(lock_);
    for (const std::string &failure : failures_)
        ADD_FAILURE() << "scripted server: " << failure;
}

std::string TScriptedServer::Received() const
{
    std::lock_guard guard(lock_);
    return received_;
}

void TScriptedServer::Fail(std::string message)
{
    std::lock_guard guard(lock_);
    failures_.push_back(std::move(message));
}

// Waits up to Timeout for a client. NoDelay sends small replies at once. pending_ is cleared
// because any bytes left in it came from the previous connection.
bool TScriptedServer::Accept(os::TcpSocket &client)
{
    if (int error = listener_.Accept(client, static_cast<int>(Timeout.count()))) {
        Fail(error == os::kSocketTimedOut ? "no client connected" : "accept failed, error " + std::to_string(error));
        return false;
    }
    client.SetNoDelay();
    pending_.clear();
    ++connections_;
    return true;
}

// Steps number from 1 in messages. An orderly end still requires the client to close without
// sending more.
void TScriptedServer::Run()
{
    os::TcpSocket client;
    if (!Accept(client))
        return;
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        if (!RunStep(client, steps_[i], i + 1)) {
            // After a mismatch the rest of the script means nothing; let the client see a close.
            client.Close();
            return;
        }
    }
    if (client.IsOpen()) {
        DrainUntilClosed(client, "after the script ended");
        client.Close();
    }
}

// Returns false to stop the script. Only NextConnection may follow a closed connection.
bool TScriptedServer::RunStep(os::TcpSocket &client, const Step &step, std::size_t index)
{
    if (!client.IsOpen() && step.kind != Kind::NextConnection) {
        Fail("step " + std::to_string(index) + " comes after the connection was closed");
        return false;
    }
    switch (step.kind) {
    case Kind::Send: {
        if (step.chunkSize == 0)
            return SendAll(client, step.bytes, index);
        std::string_view rest = step.bytes;
        while (!rest.empty()) {
            std::string_view piece = rest.substr(0, step.chunkSize);
            if (!SendAll(client, piece, index))
                return false;
            rest.remove_prefix(piece.size());
            os::SleepMilliseconds(static_cast<int>(step.delay.count()));
        }
        return true;
    }
    // The generator fills chunk and returns false when it has no more to give.
    case Kind::Generate: {
        std::string chunk;
        for (;;) {
            chunk.clear();
            if (!step.generator(chunk)) {
                if (step.clientCloses)
                    Fail("step " + std::to_string(index) + ": the client read the whole answer instead of giving up");
                // For a clientCloses step, running out of data is the failure; for any other step
                // it is the normal end.
                return !step.clientCloses;
            }
            if (step.clientCloses) {
                // The client's close shows as a failed send; what it sent before closing is not checked.
                if (!SendUntilClosed(client, chunk)) {
                    client.Close();
                    return true;
                }
            } else if (!SendAll(client, chunk, index)) {
                return false;
            }
        }
    }
    case Kind::Expect: {
        // Reads at least as many bytes as expected and compares exactly that prefix. Bytes past it
        // stay in pending_ for the next step.
        if (!ReadAtLeast(client, step.bytes.size(), index)) {
            Fail("step " + std::to_string(index) + ": expected " + Visible(step.bytes) + ", got only "
                + Visible(pending_));
            return false;
        }
        std::string got = pending_.substr(0, step.bytes.size());
        pending_.erase(0, step.bytes.size());
        if (got != step.bytes) {
            Fail("step " + std::to_string(index) + ": expected " + Visible(step.bytes) + ", got " + Visible(got));
            return false;
        }
        return true;
    }
    case Kind::AnswerIfAsked: {
        // Waits for a whole line. The comparison includes the CR LF, so "CAPA" matches "CAPA\r\n"
        // but not "CAPA X\r\n".
        while (pending_.find('\n') == std::string::npos)
            if (!ReadAtLeast(client, pending_.size() + 1, index))
                return false;
        if (!pending_.starts_with(step.bytes))
            return true;
        pending_.erase(0, step.bytes.size());
        return SendAll(client, step.reply, index);
    }
    case Kind::Answer: {
        std::string line;
        if (!ReadLineInto(client, line, index))
            return false;
        // The function gets the line without its line end, and CR LF is added to its reply.
        return SendAll(client, step.answer(line) + "\r\n", index);
    }
    // Any bytes the client sends before closing become a failure.
    case Kind::ExpectClose:
        DrainUntilClosed(client, ("at step " + std::to_string(index) + " (expecting a close)").c_str());
        client.Close();
        return true;
    case Kind::Stall:
        // For example, 50 ms sleeps 20, 20, then 10.
        for (auto left = step.delay.count(); left > 0; left -= kPollSlice)
            os::SleepMilliseconds(static_cast<int>(std::min<long long>(left, kPollSlice)));
        return true;
    case Kind::Quiet: {
        // Succeeds only if nothing arrives within the duration. Bytes already in pending_ fail the
        // step at once. On failure it reads a little more, so the message shows what came.
        const auto deadline = os::MonotonicMilliseconds() + step.delay.count();
        bool readable = false;
        while (pending_.empty() && !readable && os::MonotonicMilliseconds() < deadline)
            if (client.WaitReadable(kPollSlice, readable) != 0)
                return false;
        if (pending_.empty() && !readable)
            return true;
        // The result is not checked: whatever was read is shown in the failure either way.
        ReadAtLeast(client, pending_.size() + 1, index);
        Fail("step " + std::to_string(index) + ": expected nothing for a while, got " + Visible(pending_));
        return false;
    }
    case Kind::Do:
        step.action();
        return true;
    case Kind::Close:
        // Half-closes so the client sees end of file, then waits for the client to close its side.
        client.ShutdownSend();
        DrainUntilClosed(client, ("after closing at step " + std::to_string(index)).c_str());
        client.Close();
        return true;
    // Closes at once with the reset option set, without waiting for the client, unlike Close.
    case Kind::Reset:
        client.SetResetOnClose();
        client.Close();
        return true;
    case Kind::NextConnection:
        // Ends the current connection as Close does, then waits for the next one; Accept clears
        // pending_.
        if (client.IsOpen()) {
            client.ShutdownSend();
            DrainUntilClosed(client, ("before the next connection at step " + std::to_string(index)).c_str());
            client.Close();
        }
        return Accept(client);
    }
    // Reached only by a Kind no case handles.
    return false;
}

// Loops because one Send may take only part of the bytes.
bool TScriptedServer::SendAll(os::TcpSocket &client, std::string_view bytes, std::size_t index)
{
    while (!bytes.empty()) {
        int error = 0;
        auto n = client.Send(bytes.data(), bytes.size(), error);
        if (n < 0) {
            Fail("step " + std::to_string(index) + ": send failed, error " + std::to_string(error));
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A failed send is the outcome this step waits for, so it is not recorded as a failure.
bool TScriptedServer::SendUntilClosed(os::TcpSocket &client, std::string_view bytes)
{
    while (!bytes.empty()) {
        int error = 0;
        auto n = client.Send(bytes.data(), bytes.size(), error);
        if (n < 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Strips the LF and one CR before it, and keeps the bytes after the line in pending_.
bool TScriptedServer::ReadLineInto(os::TcpSocket &client, std::string &line, std::size_t index)
{
    std::size_t end;
    while ((end = pending_.find('\n')) == std::string::npos)
        if (!ReadAtLeast(client, pending_.size() + 1, index))
            return false;
    line = pending_.substr(0, end);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    pending_.erase(0, end + 1);
    return true;
}

// One deadline covers the whole call. Each block goes to pending_ and, under the lock, to
// received_. A WaitReadable error returns false without recording a failure.
bool TScriptedServer::ReadAtLeast(os::TcpSocket &client, std::size_t count, std::size_t index)
{
    const auto deadline = os::MonotonicMilliseconds() + Timeout.count();
    char block[65536];
    while (pending_.size() < count) {
        if (os::MonotonicMilliseconds() > deadline) {
            Fail("step " + std::to_string(index) + ": timed out waiting for the client");
            return false;
        }
        bool readable = false;
        if (client.WaitReadable(kPollSlice, readable) != 0)
            return false;
        if (!readable)
            continue;
        int error = 0;
        auto n = client.Receive(block, sizeof block, error);
        if (n <= 0) {
            Fail("step " + std::to_string(index) + (n == 0 ? ": the client closed" : ": receive failed"));
            return false;
        }
        pending_.append(block, static_cast<std::size_t>(n));
        std::lock_guard guard(lock_);
        received_.append(block, static_cast<std::size_t>(n));
    }
    return true;
}

// Bytes already in pending_ count as unexpected. Every byte that arrives before the close or the
// deadline is gathered into a single failure.
void TScriptedServer::DrainUntilClosed(os::TcpSocket &client, const char *what)
{
    const auto deadline = os::MonotonicMilliseconds() + Timeout.count();
    // The moved-from pending_ is left valid but unspecified, hence the clear.
    std::string extra = std::move(pending_);
    pending_.clear();
    char block[65536];
    for (;;) {
        if (os::MonotonicMilliseconds() > deadline) {
            Fail(std::string("the client did not close the connection ") + what);
            break;
        }
        bool readable = false;
        if (client.WaitReadable(kPollSlice, readable) != 0)
            break;
        if (!readable)
            continue;
        int error = 0;
        auto n = client.Receive(block, sizeof block, error);
        if (n <= 0)
            break; // closed, or reset by the client: both end the connection
        extra.append(block, static_cast<std::size_t>(n));
        std::lock_guard guard(lock_);
        received_.append(block, static_cast<std::size_t>(n));
    }
    if (!extra.empty())
        Fail(std::string("the client sent bytes the script did not expect ") + what + ": " + Visible(extra));
}
