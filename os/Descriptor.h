// An open file descriptor owned by one object and closed with it, for the file code in this folder.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string_view>
#include <unistd.h>

namespace os
{

class TDescriptor
{
public:
    explicit TDescriptor(int fd = -1)
        : fd_(fd)
    {
    }
    ~TDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TDescriptor(const TDescriptor &) = delete;
    TDescriptor &operator=(const TDescriptor &) = delete;

    int Fd() const { return fd_; }
    bool Open() const { return fd_ >= 0; }

    // Gives the descriptor up to the caller, who closes it.
    int Release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

    // Closes now, so that a write the system deferred to the close is reported; errno tells why.
    bool Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

    // Writes all of data, resuming after a signal. False with errno set when a write failed.
    bool WriteAll(std::string_view data)
    {
        while (!data.empty()) {
            const ssize_t n = ::write(fd_, data.data(), data.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0) {
                // No progress and no error: retrying would spin for ever.
                errno = EIO;
                return false;
            }
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

private:
    int fd_;
};

} // namespace os
