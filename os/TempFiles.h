// Temporary files: where they go, how a new one is made, and that one left incomplete never stays,
// whether the writer stops by an error or the program is ended by a signal.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace os
{

// The user's temporary directory: $TMPDIR when set and not empty, else /tmp. Read once.
const std::string &TempDirectory();

// A file being written that is worthless unless complete, such as an attachment cut off half-way.
// Until Keep() it is removed when the registration ends, and by SIGINT, SIGTERM or SIGHUP once
// RemovePartialFilesOnFatalSignals() has run. Movable, not copyable.
class PartialFile
{
public:
    PartialFile() = default;
    explicit PartialFile(std::string path);
    ~PartialFile();
    PartialFile(PartialFile &&other) noexcept;
    PartialFile &operator=(PartialFile &&other) noexcept;
    PartialFile(const PartialFile &) = delete;
    PartialFile &operator=(const PartialFile &) = delete;

    const std::string &Path() const { return path_; }
    // The file is complete: it stays, whatever happens next.
    void Keep();

private:
    void Forget();
    void Remove();

    std::string path_;
    // The place in the table the signal handler reads, or -1 when the table was full (the file
    // is then still removed on error, but a signal leaves it).
    int slot_ = -1;
};

// Installs a handler for SIGINT, SIGTERM and SIGHUP that removes every partial file and then ends
// the program as the signal would have. A signal the program was started to ignore (as nohup and
// background jobs do) stays ignored. Called once, at program start, before any other thread.
void RemovePartialFilesOnFatalSignals();

// A new, empty file with mode 0600 whose name begins with prefix, in TempDirectory(), open for
// reading and writing on the descriptor that created it. Nothing opens its path again, so whatever
// another user with write access to the directory puts at that path later is never written to.
// The file is partial from the moment it exists.
struct TempFile {
    std::FILE *File = nullptr;
    PartialFile Partial;
};

// Nothing, with errno's text in error, when the file cannot be made.
std::optional<TempFile> CreateTempFile(const std::string &prefix, std::string &error);

// A new, empty folder with mode 0700 whose name begins with prefix, in TempDirectory(): only this user
// can enter it. Nothing, with errno's text in error, when it cannot be made.
std::optional<std::string> CreatePrivateTempFolder(const std::string &prefix, std::string &error);

// Removes the folder and everything in it; false when something of it stays.
bool RemoveFolderTree(const std::string &path);

// For tests: called with the path of each file CreateTempFile makes, right after it exists and
// before a byte is written to it, so that a test can act as another user would at that moment.
using TempFileCreatedHook = void (*)(const std::string &path);
void SetTempFileCreatedHook(TempFileCreatedHook hook);

} // namespace os
