// The floor of a sequential POP3 session: logs in and sends the commands the reader's Receive sends,
// one at a time, each answered before the next, but parses nothing. It only finds where each reply
// ends (the first line, or the "." line of a multi-line reply). The reader's Receive is measured
// against it, so whatever the reader spends beyond it is its own.
//
//     bare_client HOST PORT USER toplist     STAT, then TOP n 0 and LIST n for every message
//     bare_client HOST PORT USER pipelined   the same commands, all sent at once by a thread of
//                                            their own while the replies are read: the floor of
//                                            any client that sends them, however it pipelines
//     bare_client HOST PORT USER noop COUNT  COUNT bare NOOP round trips
//
// The password comes from MAILREADER_PASSWORD, as the reader's does. Like the reader, it writes each
// command with one send and leaves the socket options as the system sets them.
//
// This is a measuring tool, not part of the reader: it talks to the socket itself, on purpose, so
// that none of the reader's code is in the floor it is compared against.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

[[noreturn]] void Fail(const std::string &what)
{
    std::fprintf(stderr, "bare_client: %s\n", what.c_str());
    std::exit(1);
}

class Session
{
public:
    Session(const char *host, int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (fd_ < 0 || ::inet_pton(AF_INET, host, &address.sin_addr) != 1
            || ::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            Fail(std::string("connect: ") + std::strerror(errno));
    }
    ~Session() { ::close(fd_); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    void Send(std::string_view command)
    {
        std::string line(command);
        line += "\r\n";
        SendRaw(line);
    }

    void SendRaw(std::string_view line)
    {
        for (std::size_t sent = 0; sent < line.size();) {
            ssize_t n = ::send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                Fail(std::string("send: ") + std::strerror(errno));
            sent += static_cast<std::size_t>(n);
        }
    }

    // The first line of a reply, which must be "+OK".
    std::string_view StatusLine()
    {
        std::string_view line = Line();
        if (!line.starts_with("+OK"))
            Fail("refused: " + std::string(line));
        return line;
    }

    // A "+OK" line and the lines up to the "." line.
    void MultiLine()
    {
        StatusLine();
        while (Line() != ".") { }
    }

private:
    // The next line without its CR LF; valid until the next call.
    std::string_view Line()
    {
        for (;;) {
            void *lf = std::memchr(buffer_ + start_, '\n', end_ - start_);
            if (lf) {
                std::size_t at = static_cast<std::size_t>(static_cast<char *>(lf) - buffer_);
                std::string_view line(buffer_ + start_, at - start_);
                start_ = at + 1;
                if (!line.empty() && line.back() == '\r')
                    line.remove_suffix(1);
                return line;
            }
            if (start_ > 0) {
                std::memmove(buffer_, buffer_ + start_, end_ - start_);
                end_ -= start_;
                start_ = 0;
            }
            if (end_ == sizeof buffer_)
                Fail("line too long");
            ssize_t n = ::recv(fd_, buffer_ + end_, sizeof buffer_ - end_, 0);
            if (n <= 0)
                Fail("connection closed");
            end_ += static_cast<std::size_t>(n);
        }
    }

    int fd_;
    char buffer_[65536];
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5)
        Fail("usage: bare_client HOST PORT USER toplist | noop COUNT");
    const char *password = std::getenv("MAILREADER_PASSWORD");
    if (!password)
        Fail("MAILREADER_PASSWORD is not set");
    const std::string mode = argv[4];

    Session session(argv[1], std::atoi(argv[2]));
    session.StatusLine();
    session.Send(std::string("USER ") + argv[3]);
    session.StatusLine();
    session.Send(std::string("PASS ") + password);
    session.StatusLine();

    if (mode == "toplist") {
        session.Send("STAT");
        const int count = std::atoi(std::string(session.StatusLine().substr(4)).c_str());
        for (int n = 1; n <= count; ++n) {
            session.Send("TOP " + std::to_string(n) + " 0");
            session.MultiLine();
            session.Send("LIST " + std::to_string(n));
            session.StatusLine();
        }
    } else if (mode == "pipelined") {
        session.Send("STAT");
        const int count = std::atoi(std::string(session.StatusLine().substr(4)).c_str());
        std::thread writer([&session, count] {
            std::string commands;
            for (int n = 1; n <= count; ++n)
                commands += "TOP " + std::to_string(n) + " 0\r\nLIST " + std::to_string(n) + "\r\n";
            session.SendRaw(commands);
        });
        for (int n = 1; n <= count; ++n) {
            session.MultiLine();
            session.StatusLine();
        }
        writer.join();
    } else if (mode == "noop" && argc == 6) {
        const int count = std::atoi(argv[5]);
        for (int i = 0; i < count; ++i) {
            session.Send("NOOP");
            session.StatusLine();
        }
    } else {
        Fail("unknown mode " + mode);
    }
    session.Send("QUIT");
    session.StatusLine();
    return 0;
}
