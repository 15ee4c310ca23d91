#include "os/Terminal.h"

#include "os/SecretMemory.h"

#include <cerrno>
#include <csignal>
#include <iterator>
#include <termios.h>
#include <unistd.h>

namespace os
{
namespace
{

    // The settings to restore when a signal ends the program during the read; only touched while the
    // read runs, and only read by the handler.
    termios savedForSignal {};
    volatile sig_atomic_t haveSavedForSignal = 0;

    // An interrupt (Ctrl+C) during the prompt would otherwise leave the terminal without echo.
    extern "C" void RestoreEchoAndReraise(int signalNumber)
    {
        if (haveSavedForSignal)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedForSignal);
        ::signal(signalNumber, SIG_DFL);
        ::raise(signalNumber);
    }

    // Switches echo off for its lifetime and restores the terminal's settings when the read ends, by
    // return, by exception or by a terminating signal.
    class EchoOff
    {
    public:
        explicit EchoOff(int fd)
            : fd_(fd)
        {
            if (::tcgetattr(fd_, &saved_) != 0)
                return;
            savedForSignal = saved_;
            haveSavedForSignal = 1;
            struct sigaction action {
            };
            action.sa_handler = RestoreEchoAndReraise;
            sigemptyset(&action.sa_mask);
            for (std::size_t i = 0; i < std::size(kSignals); ++i)
                ::sigaction(kSignals[i], &action, &previous_[i]);
            termios quiet = saved_;
            quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
            quiet.c_lflag |= ICANON;
            active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
        }
        ~EchoOff()
        {
            if (active_)
                ::tcsetattr(fd_, TCSAFLUSH, &saved_);
            if (haveSavedForSignal) {
                for (std::size_t i = 0; i < std::size(kSignals); ++i)
                    ::sigaction(kSignals[i], &previous_[i], nullptr);
                haveSavedForSignal = 0;
            }
        }
        EchoOff(const EchoOff &) = delete;
        EchoOff &operator=(const EchoOff &) = delete;

        bool Active() const { return active_; }

    private:
        static constexpr int kSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT };
        int fd_;
        termios saved_ {};
        struct sigaction previous_[std::size(kSignals)] {};
        bool active_ = false;
    };

    void WriteAll(int fd, const std::string &text)
    {
        std::size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    }

    // Appends a typed byte to the password. When the buffer is full it moves to a larger one and the
    // old one is wiped, so that no freed buffer keeps the start of the password.
    void AppendTyped(std::string &line, char c)
    {
        if (line.size() == line.capacity()) {
            std::string larger;
            larger.reserve(2 * line.capacity());
            larger.assign(line);
            WipeString(line);
            line.swap(larger);
        }
        line += c;
    }

} // namespace

bool StdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::optional<std::string> ReadPasswordNoEcho(const std::string &prompt)
{
    if (!StdinIsTerminal())
        return std::nullopt;
    WriteAll(STDERR_FILENO, prompt);
    std::string line;
    line.reserve(256);
    bool complete = false;
    {
        EchoOff echoOff(STDIN_FILENO);
        // Never read with echo on: a password must not appear on the screen.
        if (!echoOff.Active())
            return std::nullopt;
        char c;
        for (;;) {
            ssize_t n = ::read(STDIN_FILENO, &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            if (c == '\n') {
                complete = true;
                break;
            }
            AppendTyped(line, c);
        }
    }
    // The user's Enter was not echoed, so end the prompt's line ourselves.
    WriteAll(STDERR_FILENO, "\n");
    if (!complete) {
        WipeString(line);
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace os
