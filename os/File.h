// Reading the small files the user names (config, password, CA file) without trusting what they
// are: a device, a FIFO or a huge file must neither block the program nor fill its memory.
#pragma once

#include <cstddef>
#include <string>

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

} // namespace os
