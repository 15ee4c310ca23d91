#include "os/File.h"

#include "os/Descriptor.h"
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
            if (fd_.Open() && ::fstat(fd_.Fd(), &status_) != 0)
                fd_.Close();
        }

        int Fd() const { return fd_.Fd(); }
        const struct stat &Status() const { return status_; }

        // A directory opens, but reading it fails: it counts as unreadable, not as a special file.
        TSmallFile::Status Kind() const
        {
            if (!fd_.Open() || S_ISDIR(status_.st_mode))
                return TSmallFile::CannotRead;
            return S_ISREG(status_.st_mode) ? TSmallFile::Read : TSmallFile::NotRegular;
        }

    private:
        TDescriptor fd_;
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
    // One byte more than the file's size tells a file that grew since fstat from one that fits; the
    // buffer takes what the file holds, not the limit, which may be far larger.
    result.Content.resize(static_cast<std::size_t>(file.Status().st_size) + 1);
    std::size_t done = 0;
    for (;;) {
        if (done == result.Content.size()) {
            if (done > maxBytes)
                break;
            // The file grew: up to one byte past the limit, in a new buffer, the old one wiped.
            std::string larger(maxBytes + 1, '\0');
            larger.replace(0, done, result.Content, 0, done);
            WipeString(result.Content);
            result.Content.swap(larger);
        }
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

bool MakePrivateFolder(const std::string &path)
{
    struct stat status {
    };
    if (path.empty())
        return false;
    if (::stat(path.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode);
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakePrivateFolder(path.substr(0, slash)))
        return false;
    // Another process may make it at the same moment: that is as good.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool ReplaceFile(const std::string &path, std::string_view content)
{
    std::string temporary = path + ".XXXXXX";
    TDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.Open())
        return false;
    bool written = ::fchmod(file.Fd(), 0600) == 0 && file.WriteAll(content);
    // The rename must not land before the bytes: a crash would leave an empty file at path.
    written = written && ::fsync(file.Fd()) == 0;
    written = file.Close() && written;
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

} // namespace os
