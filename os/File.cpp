#include "os/File.h"

#include "os/Descriptor.h"
#include "os/SecretMemory.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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
        int Release() { return fd_.Release(); }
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

    // Root reads every file anyway, but a file root does not own can still be changed by its owner:
    // ownership counts for root too.
    bool IsPrivate(const struct stat &status)
    {
        return status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    }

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

TOwnership FolderOwnership(const std::string &path)
{
    struct stat status {
    };
    if (path.empty() || ::stat(path.c_str(), &status) != 0)
        return TOwnership::Missing;
    return S_ISDIR(status.st_mode) && IsPrivate(status) ? TOwnership::Private : TOwnership::Shared;
}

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

std::unique_ptr<TReadOnlyFile> TReadOnlyFile::Open(const std::string &path, std::size_t maxBytes)
{
    OpenFile file(path);
    if (file.Kind() != TSmallFile::Read || file.Status().st_size < 0
        || static_cast<std::uint64_t>(file.Status().st_size) > maxBytes)
        return nullptr;
    const auto size = static_cast<std::uint64_t>(file.Status().st_size);
    const bool isPrivate = IsPrivate(file.Status());
    return std::unique_ptr<TReadOnlyFile>(new TReadOnlyFile(file.Release(), size, isPrivate));
}

TReadOnlyFile::TReadOnlyFile(int fd, std::uint64_t size, bool isPrivate)
    : fd_(fd)
    , size_(size)
    , private_(isPrivate)
{
}

bool TReadOnlyFile::ReadAt(std::uint64_t offset, char *buffer, std::size_t size) const
{
    while (size > 0) {
        const ssize_t n = ::pread(fd_.Fd(), buffer, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buffer += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

namespace
{

    constexpr std::string_view kNewSuffix = ".new-";

    // The temporary files of earlier replacements of path whose writers are gone: a living writer
    // holds the lock of its file, so a file whose lock can be taken is one nobody writes any more.
    void RemoveAbandonedFiles(const std::string &path)
    {
        const std::size_t slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        const std::string prefix
            = (slash == std::string::npos ? path : path.substr(slash + 1)) + std::string(kNewSuffix);
        DIR *dir = ::opendir(folder.c_str());
        if (!dir)
            return;
        while (const dirent *entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (!name.starts_with(prefix) || name.size() != prefix.size() + 6)
                continue;
            const std::string abandoned = folder + std::string(name);
            TDescriptor file(::open(abandoned.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            if (file.Open() && ::flock(file.Fd(), LOCK_EX | LOCK_NB) == 0)
                ::unlink(abandoned.c_str());
        }
        ::closedir(dir);
    }

} // namespace

std::unique_ptr<TFileReplacement> TFileReplacement::Begin(const std::string &path)
{
    RemoveAbandonedFiles(path);
    std::string temporary = path + std::string(kNewSuffix) + "XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<TFileReplacement> replacement(new TFileReplacement(path, temporary, fd));
    // mkostemp makes the file 0600 already; the lock marks it as written by a living process.
    if (::fchmod(fd, 0600) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return nullptr;
    return replacement;
}

TFileReplacement::TFileReplacement(std::string path, std::string temporary, int fd)
    : path_(std::move(path))
    , temporary_(std::move(temporary))
    , file_(fd)
{
}

TFileReplacement::~TFileReplacement()
{
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
}

bool TFileReplacement::Write(std::string_view data)
{
    if (failed_)
        return false;
    if (block_.size() + data.size() > BlockBytes && !WriteBlock())
        return false;
    if (data.size() >= BlockBytes) {
        failed_ = !file_.WriteAll(data);
    } else {
        block_.reserve(BlockBytes);
        block_.append(data);
    }
    return !failed_;
}

bool TFileReplacement::WriteBlock()
{
    failed_ = failed_ || !file_.WriteAll(block_);
    block_.clear();
    return !failed_;
}

bool TFileReplacement::Commit()
{
    // The rename must not land before the bytes: a crash would leave an empty file at path.
    bool written = WriteBlock() && ::fsync(file_.Fd()) == 0;
    // Renamed while still locked, so that no one takes it for an abandoned file before it is in place.
    written = written && ::rename(temporary_.c_str(), path_.c_str()) == 0;
    if (written)
        temporary_.clear();
    // The bytes are on disk already: a close that fails now loses nothing.
    file_.Close();
    return written;
}

bool RemoveFile(const std::string &path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

} // namespace os
