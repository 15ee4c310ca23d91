// Reading the small files the user names (config, password, CA file) without trusting what they
// are: a device, a FIFO or a huge file must neither block the program nor fill its memory.
#pragma once

#include <cstddef>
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

// Makes the folder path and any missing folder above it, each new one with mode 0700 (only the
// user may look inside). True when path is a folder afterwards.
bool MakePrivateFolder(const std::string &path);

// Replaces the file at path with content, or leaves it as it was: the content goes to a new file
// with mode 0600 beside it, which is renamed over path once complete. Two writers, or a writer
// that stops half-way, therefore never leave a torn file, only one writer's whole file. False when
// it could not be done.
bool ReplaceFile(const std::string &path, std::string_view content);

} // namespace os
