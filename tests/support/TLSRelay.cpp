/*
 * A single-client TLS server on its own thread. Run accepts one client, connects to the scripted
 * server's port and, in STLS mode, passes plaintext through until an accepted STLS; then it does
 * the server handshake and pumps bytes both ways until a side closes. Every wait loop polls
 * briefly and checks stopAt_, which Stop and the destructor lower. Finish joins the thread and
 * reports the collected failures as one test failure. handshakeFailure_, channelBinding_ and
 * failures_ are shared with the test thread under lock_.
 */
#include "support/TLSRelay.h"

#include "os/System.h"
#include "os/TempFiles.h"
#include "os/Tls.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string_view>
#include <unistd.h>

namespace
{

// Each direction is polled this many milliseconds at a time, so one pass of a relay loop takes
// about two slices before Stopping() is checked again.
constexpr int kSlice = 5;
// Milliseconds each phase may last: accepting, plaintext, handshake, draining, and any wait for
// room to send.
constexpr std::int64_t kTimeout = 10000;

// Drops the part a short send took and retries; a would-block waits up to kTimeout for room, and
// any other error or a failed wait gives false.
bool SendAll(os::TcpSocket &socket, std::string_view bytes)
{
    while (!bytes.empty()) {
        int error = 0;
        std::ptrdiff_t n = socket.Send(bytes.data(), bytes.size(), error);
        if (n < 0) {
            bool writable = false;
            // The client's socket is non-blocking under TLS; the scripted server's side is not.
            if (error != os::kSocketWouldBlock || socket.WaitWritable(static_cast<int>(kTimeout), writable) != 0)
                return false;
            continue;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Unlike the socket version, any negative result from the session ends the send at once.
bool SendAll(os::TlsSession &session, std::string_view bytes)
{
    while (!bytes.empty()) {
        os::TlsFailure failure;
        std::ptrdiff_t n = session.Send(bytes.data(), bytes.size(), failure);
        if (n < 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string Describe(const os::TlsFailure &failure)
{
    switch (failure.kind) {
    case os::TlsFailure::kSocket:
        return "socket error " + std::to_string(failure.socketError);
    case os::TlsFailure::kClosed:
        return "the client closed the connection";
    default:
        return failure.reason;
    }
}

} // namespace

// Made once on the first call, by running the script with a per-process folder; a failing script
// is a test failure, but the paths are still returned, so a later TLS start fails on the missing
// files.
const TTestCertificates &TestCertificates()
{
    static const TTestCertificates certificates = [] {
        // One folder a test process: the script makes fresh keys every time, and two test programs
        // running at once must not read each other's half-written files.
        std::string folder = os::TempDirectory() + "/test-certificates-" + std::to_string(::getpid());
        std::string command
            = std::string("'") + MAILREADER_SOURCE_DIR + "/scripts/make-test-certs.sh' '" + folder + "'";
        if (std::system(command.c_str()) != 0)
            ADD_FAILURE() << "cannot make the test certificates: " << command;
        return TTestCertificates { folder + "/ca.pem", folder + "/server.pem", folder + "/server-key.pem" };
    }();
    return certificates;
}

TTLSRelay::TTLSRelay(int backendPort, Mode mode)
    : backendPort_(backendPort)
    , mode_(mode)
{
    // Makes the certificates on the constructing thread, before the relay thread reads them in
    // Handshake.
    TestCertificates();
    // Port 0 lets the system choose a free port, read back into port_; on failure port_ stays 0.
    if (int error = listener_.Listen("127.0.0.1", 0, 4)) {
        ADD_FAILURE() << "TLS relay: cannot listen on loopback, error " << error;
        return;
    }
    std::string ip;
    listener_.LocalAddress(ip, port_);
}

TTLSRelay::~TTLSRelay()
{
    // At most two more seconds from now, while an earlier stop already set by Stop() is kept.
    stopAt_ = std::min(stopAt_.load(), os::MonotonicMilliseconds() + 2000);
    Finish();
}

void TTLSRelay::Stop()
{
    // A stop time of now makes each loop of the thread return at its next check, without closing
    // either connection in order.
    stopAt_ = os::MonotonicMilliseconds();
    Finish();
}

bool TTLSRelay::Stopping() const { return os::MonotonicMilliseconds() >= stopAt_.load(); }

void TTLSRelay::Start()
{
    // One thread per relay; once Finish has run, Start does nothing.
    if (!thread_.joinable() && !finished_)
        thread_ = std::thread([this] { Run(); });
}

void TTLSRelay::Finish()
{
    if (finished_)
        return;
    finished_ = true;
    if (thread_.joinable())
        thread_.join();
    std::lock_guard guard(lock_);
    if (!failures_.empty())
        ADD_FAILURE() << "TLS relay: " << failures_;
}

std::string TTLSRelay::HandshakeFailure() const
{
    std::lock_guard guard(lock_);
    return handshakeFailure_;
}

void TTLSRelay::Fail(std::string message)
{
    std::lock_guard guard(lock_);
    failures_ += (failures_.empty() ? "" : "; ") + message;
}

std::int64_t TTLSRelay::Deadline() const { return os::MonotonicMilliseconds() + kTimeout; }

void TTLSRelay::Run()
{
    os::TcpSocket client;
    // Accept waits in 20 ms slices, so a stop or the deadline can end the wait.
    for (const std::int64_t deadline = Deadline();;) {
        int error = listener_.Accept(client, 20);
        if (error == 0)
            break;
        if (error != os::kSocketTimedOut) {
            Fail("accept failed, error " + std::to_string(error));
            return;
        }
        if (Stopping())
            return;
        if (os::MonotonicMilliseconds() > deadline) {
            Fail("no client connected");
            return;
        }
    }
    client.SetNoDelay();
    os::TcpSocket backend;
    // The backend is reached only after a client arrived, so the scripted server sees one
    // connection per relayed client.
    if (backend.Create() != 0 || backend.Connect("127.0.0.1", backendPort_) != 0) {
        Fail("cannot reach the scripted server");
        return;
    }
    if (mode_ == Mode::kAfterSTLS && !PassPlaintextUntilSTLS(client, backend))
        return;
    os::TlsSession session;
    if (Handshake(client, session))
        Pump(client, backend, session);
}

// Both directions pass through in plaintext. stls is true only while the client's stream ends in
// "STLS" CR LF, and the backend's bytes after that are gathered to a line end: a "+OK" status
// switches to TLS, anything else clears the state. For example, "STLS\r\n" then "+OK begin\r\n"
// returns true, while "-ERR no\r\n" goes on in plaintext.
bool TTLSRelay::PassPlaintextUntilSTLS(os::TcpSocket &client, os::TcpSocket &backend)
{
    std::string asked; // what the client sent, up to its last line end
    std::string answer; // the scripted server's answer to "STLS" so far
    bool stls = false;
    char block[4096];
    for (const std::int64_t deadline = Deadline(); !Stopping() && os::MonotonicMilliseconds() < deadline;) {
        bool readable = false;
        int error = 0;
        if (client.WaitReadable(kSlice, readable) != 0)
            return false;
        if (readable) {
            std::ptrdiff_t n = client.Receive(block, sizeof block, error);
            if (n <= 0 || !SendAll(backend, std::string_view(block, static_cast<std::size_t>(n))))
                return false;
            asked.append(block, static_cast<std::size_t>(n));
            stls = asked.ends_with("STLS\r\n");
        }
        if (backend.WaitReadable(kSlice, readable) != 0)
            return false;
        if (readable) {
            std::ptrdiff_t n = backend.Receive(block, sizeof block, error);
            if (n <= 0 || !SendAll(client, std::string_view(block, static_cast<std::size_t>(n))))
                return false;
            if (stls) {
                answer.append(block, static_cast<std::size_t>(n));
                if (answer.find("\r\n") != std::string::npos) {
                    if (answer.starts_with("+OK"))
                        return true;
                    stls = false;
                    answer.clear();
                }
            }
        }
    }
    return false;
}

std::optional<os::TlsChannelBinding> TTLSRelay::ChannelBinding() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return channelBinding_;
}

bool TTLSRelay::Handshake(os::TcpSocket &client, os::TlsSession &session)
{
    const TTestCertificates &files = TestCertificates();
    os::TlsFailure failure;
    if (!session.StartServer(client, files.certificate, files.key, failure)) {
        Fail("cannot start TLS: " + failure.reason);
        return false;
    }
    // Each step that needs more I/O waits up to 20 ms for what it asks and is retried, until it is
    // done, fails, is stopped or runs out of time.
    for (const std::int64_t deadline = Deadline();;) {
        os::TlsSession::Step step = session.Handshake(failure);
        if (step == os::TlsSession::Step::kDone) {
            {
                // The binding is taken before locking, so lock_ covers only the copy that
                // ChannelBinding() reads on the test thread.
                std::optional<os::TlsChannelBinding> binding = session.ChannelBinding();
                std::lock_guard<std::mutex> hold(lock_);
                channelBinding_ = binding;
            }
            handshaken_ = true;
            return true;
        }
        if (step == os::TlsSession::Step::kFailed || Stopping() || os::MonotonicMilliseconds() > deadline) {
            std::lock_guard guard(lock_);
            // A failed step keeps its described reason, a stop or time-out becomes "no handshake
            // in time"; neither goes into failures_, so a refused certificate is left for the test
            // to check.
            handshakeFailure_ = step == os::TlsSession::Step::kFailed ? Describe(failure) : "no handshake in time";
            return false;
        }
        bool ready = false;
        session.WaitFor(step, 20, ready);
    }
}

// Alternates a short wait on each side: the client's plaintext goes to the backend, and the
// backend's bytes are encrypted to the client; after those, continue checks the client side first
// again.
void TTLSRelay::Pump(os::TcpSocket &client, os::TcpSocket &backend, os::TlsSession &session)
{
    char block[16384];
    while (!Stopping()) {
        bool readable = false;
        if (session.WaitReadable(kSlice, readable) != 0)
            return;
        if (readable) {
            os::TlsFailure failure;
            std::ptrdiff_t n = session.Receive(block, sizeof block, failure);
            if (n <= 0) {
                // The client has closed (in order or not): so does the relay, both ways.
                session.Close();
                return;
            }
            if (!SendAll(backend, std::string_view(block, static_cast<std::size_t>(n))))
                return;
        }
        if (backend.WaitReadable(kSlice, readable) != 0)
            return;
        if (readable) {
            int error = 0;
            std::ptrdiff_t n = backend.Receive(block, sizeof block, error);
            if (n > 0) {
                if (!SendAll(session, std::string_view(block, static_cast<std::size_t>(n))))
                    return;
                continue;
            }
            // An orderly close becomes a close_notify; a reset becomes a stream cut off without one.
            if (n == 0)
                session.Close();
            // The TCP send side is shut in either case, so after a reset the client sees the
            // stream end without close_notify.
            client.ShutdownSend();
            DrainClient(client);
            return;
        }
    }
}

void TTLSRelay::DrainClient(os::TcpSocket &client)
{
    char block[4096];
    for (const std::int64_t deadline = Deadline(); !Stopping() && os::MonotonicMilliseconds() < deadline;) {
        bool readable = false;
        if (client.WaitReadable(20, readable) != 0)
            return;
        int error = 0;
        // A would-block after a readable wake-up does not end the draining; end of stream or
        // another error does.
        if (readable && client.Receive(block, sizeof block, error) <= 0 && error != os::kSocketWouldBlock)
            return;
    }
}
