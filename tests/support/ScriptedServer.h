// A scripted POP3 (or any line protocol) server on loopback, for protocol tests over real sockets.
//
// It listens on 127.0.0.1 at a port the system chooses (Port()), and a thread of the test process
// plays a script against each client connection: send bytes (whole, in chunks or byte by byte with
// delays, or generated on the fly for large answers), expect exactly one command line, stall, close
// in order or reset. Everything the client sends is recorded. A mismatch, a time-out or a client that
// sends more than the script expects is reported as a test failure by Finish(), which the destructor
// also runs; the failure names the step.
//
//     TScriptedServer server;
//     server.LoginSteps("bob", "secret")          // greeting, USER, PASS
//         .Expect("STAT").SendLine("+OK 2 320")
//         .Expect("QUIT").Close();
//     server.Start();
//     ... connect a client to 127.0.0.1:server.Port() and run it ...
//     server.Finish();
//
// Steps are added before Start(). After the last step the server waits for the client to close the
// connection (so close or destroy the client before Finish()); Close() or Reset() as the last step
// ends the connection from the server's side instead. NextConnection() ends the current connection
// and accepts the next one, for tests that reconnect.
#pragma once

#include "os/Socket.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TScriptedServer
{
public:
    using Milliseconds = std::chrono::milliseconds;
    // Fills chunk with the next bytes of a generated answer and returns true, or returns false
    // when the answer is complete.
    using Generator = std::function<bool(std::string &chunk)>;

    TScriptedServer();
    ~TScriptedServer();
    TScriptedServer(const TScriptedServer &) = delete;
    TScriptedServer &operator=(const TScriptedServer &) = delete;

    int Port() const { return port_; }
    // Gives the connections accepted from now on a receive buffer of about this many bytes (the
    // system's minimum at least), so that a client sending ahead fills it soon: a server that reads
    // slowly.
    void SetReceiveBuffer(int bytes);
    // How long the server waits for the client at any step.
    Milliseconds Timeout { 10000 };

    TScriptedServer &Send(std::string bytes);
    // line followed by CR LF.
    TScriptedServer &SendLine(const std::string &line);
    // The bytes in pieces of chunkSize, with delay after each piece.
    TScriptedServer &SendChunked(std::string bytes, std::size_t chunkSize, Milliseconds delay);
    // One byte at a time with delay after each.
    TScriptedServer &Drip(std::string bytes, Milliseconds delay = Milliseconds(1));
    TScriptedServer &SendGenerated(Generator next);
    // The same for an answer the client is expected to give up on (a line without end): when the
    // client closes or resets before the answer is complete, the step ends and the connection
    // counts as closed, so the next step can only be NextConnection. A complete answer is a failure.
    TScriptedServer &SendGeneratedUntilClientCloses(Generator next);
    // A multi-line answer: the status line, the lines with their leading dots doubled, and ".".
    TScriptedServer &SendMultiLine(const std::string &status, const std::vector<std::string> &lines);
    // Exactly line followed by CR LF from the client.
    TScriptedServer &Expect(const std::string &line);
    // Exactly these bytes from the client.
    TScriptedServer &ExpectRaw(std::string bytes);
    // When the client's next line is exactly line, it is answered with reply (and CR LF); any other
    // line is left for the next step. For what one kind of client asks and another does not: the
    // CAPA a login with auth = auto asks first.
    TScriptedServer &AnswerIfAsked(const std::string &line, const std::string &reply);
    // The client's next line (without CR LF) answered with what reply makes of it (and CR LF): for
    // exchanges worked out as they go, such as a SASL server's.
    TScriptedServer &Answer(std::function<std::string(const std::string &line)> reply);
    // The client closes without sending anything more.
    TScriptedServer &ExpectClose();
    TScriptedServer &Stall(Milliseconds duration);
    // The client sends nothing for this long: it waits for an answer before its next command.
    TScriptedServer &ExpectQuiet(Milliseconds duration);
    // Runs action on the server's thread at this point of the script.
    TScriptedServer &Do(std::function<void()> action);
    // Shuts down the sending direction and closes.
    TScriptedServer &Close();
    // Closes with a reset (SO_LINGER 0): the client sees "connection reset".
    TScriptedServer &Reset();
    // Ends the current connection in order and accepts the next one.
    TScriptedServer &NextConnection();

    // A POP3 greeting and a USER/PASS login answered "+OK"; a CAPA before USER (auth = auto) is
    // refused, so that the login goes on with USER.
    TScriptedServer &LoginSteps(
        const std::string &user, const std::string &password, const std::string &greeting = "+OK POP3 server ready");

    // "CAPA" refused: a server that announces nothing, as a Receive asks first on a connection.
    TScriptedServer &RefusedCapa();
    // The start of a Receive on a server that announces nothing: "CAPA" refused, then "STAT"
    // answered with reply. withCapa false for a later Receive on the same connection, which does
    // not ask "CAPA" again.
    TScriptedServer &Stat(const std::string &reply, bool withCapa = true);
    // After Stat with a count above 0: "LIST" without an argument refused, so that the reader asks
    // "TOP n 0" and "LIST n" for each message in turn.
    TScriptedServer &PerMessageListing();

    void Start();
    // Waits for the script to end and reports every failure of it as a test failure.
    void Finish();

    // Every byte the clients sent, all connections in order.
    std::string Received() const;
    // How many connections were accepted.
    int Connections() const { return connections_.load(); }

    // A POP3 multi-line answer body: each line with a leading dot doubled, CR LF, then ".", CR LF.
    static std::string DotStuffed(const std::vector<std::string> &lines);

private:
    enum class Kind {
        Send,
        Generate,
        Expect,
        AnswerIfAsked,
        Answer,
        ExpectClose,
        Stall,
        Quiet,
        Do,
        Close,
        Reset,
        NextConnection
    };
    struct Step {
        Step(Kind k, std::string b = {})
            : kind(k)
            , bytes(std::move(b))
        {
        }
        Kind kind;
        std::string bytes;
        std::string reply;
        std::size_t chunkSize = 0;
        Milliseconds delay { 0 };
        Generator generator;
        bool clientCloses = false;
        std::function<void()> action;
        std::function<std::string(const std::string &)> answer;
    };

    TScriptedServer &Add(Step step);
    void Run();
    bool Accept(os::TcpSocket &client);
    bool RunStep(os::TcpSocket &client, const Step &step, std::size_t index);
    bool SendAll(os::TcpSocket &client, std::string_view bytes, std::size_t index);
    // False when the client has closed or reset the connection.
    bool SendUntilClosed(os::TcpSocket &client, std::string_view bytes);
    // Reads until pending_ holds count bytes; false on close, error or time-out.
    bool ReadAtLeast(os::TcpSocket &client, std::size_t count, std::size_t index);
    bool ReadLineInto(os::TcpSocket &client, std::string &line, std::size_t index);
    // Reads until the client closes; the bytes it still sends are a failure.
    void DrainUntilClosed(os::TcpSocket &client, const char *what);
    void Fail(std::string message);

    os::TcpSocket listener_;
    int port_ = 0;
    std::vector<Step> steps_;
    std::thread thread_;
    std::atomic<int> connections_ { 0 };
    std::string pending_; // received and not yet matched by a step
    mutable std::mutex lock_;
    std::string received_;
    std::vector<std::string> failures_;
    bool finished_ = false;
};
