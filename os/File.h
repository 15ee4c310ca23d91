// Reading the small files the user names (config, password, CA file) without trusting what they
// are: a device, a FIFO or a huge file must neither block the program nor fill its memory. Files of
// the program's own (the header cache) read at any offset, and written as a stream to replace one
// whole.
#pragma once

#include "os/Descriptor.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace os
{

struct TSmallFile {
    enum Status {
        Read, // Content holds the whole file
        CannotRead, // missing, not permitted, a directory, or a read error
        NotRegular, // a device, FIFO or socket: never read
        TooLarge, // more than the limit; not read beyond it
    };
    Status status = CannotRead;
    std::string Content;
    // Whether the file's permissions let its group or all users read it.
    bool OthersMayRead = false;
};

// Reads a regular file of at most maxBytes whole. The file is opened without blocking (a FIFO
// opens at once) and checked before a byte is read. The content's buffer is sized before the read
// and never grows, so a secret in it exists once; the caller wipes it when done.
TSmallFile ReadSmallFile(const std::string &path, std::size_t maxBytes);

// Whether path names a regular file this process may open for reading. Nothing is read.
TSmallFile::Status CheckReadableFile(const std::string &path);

// Who besides this process's user may change a file or folder.
enum class TOwnership {
    Missing, // nothing is there (or it cannot be looked at)
    Private, // the user owns it, and neither its group nor others may write it
    Shared, // another user owns it, or its group or others may write it
};

// The ownership of the folder at path (a link followed); a file that is no folder counts as shared:
// it is nothing of ours either.
TOwnership FolderOwnership(const std::string &path);

// Makes the folder path and any missing folder above it, each new one with mode 0700 (only the
// user may look inside). True when path is a folder afterwards.
bool MakePrivateFolder(const std::string &path);

// A regular file open for reading at any offset. The descriptor reads the file it opened for as
// long as it lives, also when another process renames a new file over the path meanwhile.
class TReadOnlyFile
{
public:
    // The file at path when it is a regular file of at most maxBytes this process may read; nullptr
    // otherwise. Opened without blocking, checked before anything is read.
    static std::unique_ptr<TReadOnlyFile> Open(const std::string &path, std::size_t maxBytes);

    // The size when it was opened.
    std::uint64_t Size() const { return size_; }
    // Whether the file was the user's alone when it was opened (see TOwnership). Told from the open
    // descriptor, so it is the file that is read, whatever is renamed over the path since.
    bool Private() const { return private_; }
    // Reads size bytes at offset into buffer, resuming after a signal. False on an error or when the
    // file ends first.
    bool ReadAt(std::uint64_t offset, char *buffer, std::size_t size) const;

private:
    TReadOnlyFile(int fd, std::uint64_t size, bool isPrivate);

    TDescriptor fd_;
    std::uint64_t size_;
    bool private_;
};

// A new file that replaces the one at path once it is complete, or never. Its content goes to a
// temporary file beside path ("path.new-XXXXXX", mode 0600), which Commit renames over path. Two
// writers, or a writer that stops half-way, therefore never leave a torn file, only one writer's
// whole file. A replacement that is not committed removes its temporary file; one left behind by a
// process that died is removed by the next replacement of the same path (a writer holds a lock on
// its file while it lives, so only the files of dead writers are taken).
class TFileReplacement
{
public:
    // nullptr when the temporary file cannot be made.
    static std::unique_ptr<TFileReplacement> Begin(const std::string &path);
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement &) = delete;
    TFileReplacement &operator=(const TFileReplacement &) = delete;

    // Appends data, collected in blocks of BlockBytes: a file of many small records takes one write
    // per block, not one per record. After one write failed, every later one fails too, and so does
    // Commit.
    bool Write(std::string_view data);
    static constexpr std::size_t BlockBytes = std::size_t(64) << 10;
    // Puts the file at path once its bytes are on disk. False when it could not be done; the
    // temporary file is then gone and path untouched.
    bool Commit();

private:
    TFileReplacement(std::string path, std::string temporary, int fd);

    std::string path_;
    std::string temporary_;
    // Writes the collected bytes; false when that failed.
    bool WriteBlock();

    TDescriptor file_;
    std::string block_;
    bool failed_ = false;
};

// Removes the file at path; true when there is none afterwards.
bool RemoveFile(const std::string &path);

} // namespace os
