// A TCP relay on loopback that holds every byte for a fixed time in each direction, and limits
// nothing else: a link with a round trip of twice the delay and no bandwidth limit, for timing the
// reader's round trips (bench/fast_receive.py).
//
//     latency_proxy LISTEN_PORT TARGET_PORT ONE_WAY_DELAY_MS [--hide-pipelining]
//
// --hide-pipelining takes the line "PIPELINING" out of what the server sends (its CAPA answer is a
// few dozen bytes and comes in one piece), to time a client against a server without it.
//
// Listens on 127.0.0.1:LISTEN_PORT and relays each connection to 127.0.0.1:TARGET_PORT. It runs until
// it is killed. A measuring tool, not part of the reader.
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "latency_proxy: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

sockaddr_in Loopback(int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

void NoDelay(int fd)
{
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// One direction: a reader stamps each chunk with the time it may leave, a writer sends it then. An
// empty chunk is the end of the stream.
class Direction
{
public:
    Direction(int from, int to, Clock::duration delay, bool hidePipelining)
        : from_(from)
        , to_(to)
        , delay_(delay)
        , hidePipelining_(hidePipelining)
    {
    }

    void Run()
    {
        std::thread writer([this] { Write(); });
        char buffer[65536];
        for (;;) {
            ssize_t n = ::recv(from_, buffer, sizeof buffer, 0);
            std::string bytes = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
            if (hidePipelining_) {
                const std::size_t at = bytes.find("\r\nPIPELINING\r\n");
                if (at != std::string::npos)
                    bytes.erase(at, 12);
            }
            std::lock_guard lock(mutex_);
            queue_.push_back({ Clock::now() + delay_, std::move(bytes) });
            ready_.notify_one();
            if (n <= 0)
                break;
        }
        writer.join();
    }

private:
    struct Chunk {
        Clock::time_point due;
        std::string bytes;
    };

    void Write()
    {
        for (;;) {
            Chunk chunk;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !queue_.empty(); });
                chunk = std::move(queue_.front());
                queue_.pop_front();
            }
            std::this_thread::sleep_until(chunk.due);
            if (chunk.bytes.empty()) {
                ::shutdown(to_, SHUT_WR);
                return;
            }
            for (std::size_t sent = 0; sent < chunk.bytes.size();) {
                ssize_t n = ::send(to_, chunk.bytes.data() + sent, chunk.bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) {
                    ::shutdown(from_, SHUT_RD);
                    return;
                }
                sent += static_cast<std::size_t>(n);
            }
        }
    }

    int from_;
    int to_;
    Clock::duration delay_;
    bool hidePipelining_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Chunk> queue_;
};

void Relay(int client, int targetPort, Clock::duration delay, bool hidePipelining)
{
    int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in target = Loopback(targetPort);
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr *>(&target), sizeof target) != 0) {
        ::close(client);
        if (server >= 0)
            ::close(server);
        return;
    }
    NoDelay(client);
    NoDelay(server);
    Direction up(client, server, delay, false), down(server, client, delay, hidePipelining);
    std::thread upThread([&] { up.Run(); });
    down.Run();
    upThread.join();
    ::close(client);
    ::close(server);
}

} // namespace

int main(int argc, char **argv)
{
    const bool hidePipelining = argc == 5 && std::string(argv[4]) == "--hide-pipelining";
    if (argc != 4 && !hidePipelining) {
        std::fprintf(stderr, "usage: latency_proxy LISTEN_PORT TARGET_PORT ONE_WAY_DELAY_MS [--hide-pipelining]\n");
        return 2;
    }
    const int targetPort = std::atoi(argv[2]);
    const auto delay = std::chrono::microseconds(static_cast<long>(std::atof(argv[3]) * 1000));
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = Loopback(std::atoi(argv[1]));
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener, 16) != 0)
        Fail("listen");
    for (;;) {
        int client = ::accept(listener, nullptr, nullptr);
        if (client < 0)
            continue;
        std::thread([=] { Relay(client, targetPort, delay, hidePipelining); }).detach();
    }
}
