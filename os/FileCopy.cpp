#include "os/FileCopy.h"

#include "os/Descriptor.h"
#include "os/TempFiles.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os
{
namespace
{

    std::string ErrorText(int number) { return std::strerror(number); }

    // Copies the whole of source into the open file to: 0, or the error number of what failed (kept
    // here, as closing the source may change errno).
    int CopyInto(const std::string &source, TDescriptor &to)
    {
        // No source is no bytes: an empty attachment is kept without a file.
        TDescriptor from(source.empty() ? -1 : ::open(source.c_str(), O_RDONLY | O_CLOEXEC));
        if (!source.empty() && from.Fd() < 0)
            return errno;
        char buffer[1 << 16];
        for (; !source.empty();) {
            const ssize_t n = ::read(from.Fd(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno;
            if (n == 0)
                break;
            if (!to.WriteAll(std::string_view(buffer, static_cast<std::size_t>(n))))
                return errno;
        }
        if (::fsync(to.Fd()) != 0 || !to.Close())
            return errno;
        return 0;
    }

    // A new file with the permissions a saved file usually gets (0666 less the umask); never follows
    // a link and never opens what is already there.
    int CreateNew(const std::string &path)
    {
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    }

} // namespace

bool IsDirectory(const std::string &path)
{
    struct stat status {
    };
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool PathExists(const std::string &path)
{
    struct stat status {
    };
    return ::lstat(path.c_str(), &status) == 0;
}

bool CopyFileReplacing(const std::string &source, const std::string &target, std::string &error)
{
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    // A hidden name of the reader's own in the target's folder, so that the rename stays on one file
    // system; a name that is taken is skipped, never opened.
    static std::atomic<unsigned> counter { 0 };
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = (slash == std::string::npos ? std::string() : folder) + ".mailreader-save-"
            + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd = CreateNew(temporary);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error = ErrorText(errno);
        return false;
    }
    PartialFile partial(temporary);
    TDescriptor file(fd);
    int failure = CopyInto(source, file);
    if (failure == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        failure = errno;
    if (failure != 0) {
        error = ErrorText(failure);
        return false;
    }
    partial.Keep();
    return true;
}

bool CopyFileToNew(const std::string &source, const std::string &target, std::string &error, bool &exists)
{
    exists = false;
    const int fd = CreateNew(target);
    if (fd < 0) {
        exists = errno == EEXIST;
        error = ErrorText(errno);
        return false;
    }
    PartialFile partial(target);
    TDescriptor file(fd);
    if (const int failure = CopyInto(source, file); failure != 0) {
        error = ErrorText(failure);
        return false;
    }
    partial.Keep();
    return true;
}

} // namespace os
