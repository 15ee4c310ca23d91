#include "os/File.h"

#include "os/SecretMemory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os
{
namespace
{

    // An open descriptor with the file's status, closed with it.
    class OpenFile
    {
    public:
        explicit OpenFile(const std::string &path)
            // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
            : fd_(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
        {
            if (fd_ >= 0 && ::fstat(fd_, &status_) != 0) {
                ::close(fd_);
                fd_ = -1;
            }
        }
        ~OpenFile()
        {
            if (fd_ >= 0)
                ::close(fd_);
        }
        OpenFile(const OpenFile &) = delete;
        OpenFile &operator=(const OpenFile &) = delete;

        int Fd() const { return fd_; }
        const struct stat &Status() const { return status_; }

        // A directory opens, but reading it fails: it counts as unreadable, not as a special file.
        TSmallFile::Status Kind() const
        {
            if (fd_ < 0 || S_ISDIR(status_.st_mode))
                return TSmallFile::CannotRead;
            return S_ISREG(status_.st_mode) ? TSmallFile::Read : TSmallFile::NotRegular;
        }

    private:
        int fd_;
        struct stat status_ {
        };
    };

} // namespace

TSmallFile ReadSmallFile(const std::string &path, std::size_t maxBytes)
{
    TSmallFile result;
    OpenFile file(path);
    result.status = file.Kind();
    if (result.status != TSmallFile::Read)
        return result;
    result.OthersMayRead = (file.Status().st_mode & (S_IRGRP | S_IROTH)) != 0;
    if (file.Status().st_size < 0 || static_cast<std::size_t>(file.Status().st_size) > maxBytes) {
        result.status = TSmallFile::TooLarge;
        return result;
    }
    // One byte more than the limit tells a file that grew since fstat from one that fits.
    result.Content.resize(maxBytes + 1);
    std::size_t done = 0;
    while (done < result.Content.size()) {
        ssize_t n = ::read(file.Fd(), result.Content.data() + done, result.Content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.status = TSmallFile::CannotRead;
            break;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    if (result.status == TSmallFile::Read && done > maxBytes)
        result.status = TSmallFile::TooLarge;
    // Shrinking keeps the buffer, so nothing of the content is copied elsewhere; what a failed read
    // got so far may be part of a secret.
    if (result.status == TSmallFile::Read)
        result.Content.resize(done);
    else
        WipeString(result.Content);
    return result;
}

TSmallFile::Status CheckReadableFile(const std::string &path) { return OpenFile(path).Kind(); }

} // namespace os
