/*
 * Implements the byte streams. The memory stream keeps its bytes in a std::string, with a position
 * that may pass the end. The line stream searches each write for CR and LF and hands each finished
 * line to its callback, carrying an unfinished line and a trailing CR over to the next write. The
 * file stream collects small writes in a 64 KiB block of its own and writes that block to the FILE
 * before any read, seek, large write or close, so the file gets the bytes in order. Close keeps a
 * temporary file only when both writing and closing succeeded.
 */
#include "common/Streams.h"

#include "common/ByteSearch.h"
#include "common/IdException.h"

#include <cerrno>
#include <cstring>

std::int64_t TStream::Size()
{
    // A negative position means the stream has none (TLineSplitStream answers -1), so it has no
    // size either.
    std::int64_t here = Seek(0, TSeekOrigin::soCurrent);
    if (here < 0)
        return -1;
    std::int64_t end = Seek(0, TSeekOrigin::soEnd);
    // Restores the position, so asking for the size moves nothing.
    Seek(here, TSeekOrigin::soBeginning);
    return end;
}

void TStream::WriteString(std::string_view text)
{
    if (text.empty())
        return;
    auto size = static_cast<std::int64_t>(text.size());
    if (Write(text.data(), size) != size)
        throw EFileStreamError("Stream write error");
}

std::int64_t TMemoryStream::Read(void *buffer, std::int64_t count)
{
    // Seek lets the position pass the end, so a read from there gives 0. With 10 bytes at position
    // 8, a count of 5 reads 2.
    if (count <= 0 || position_ >= data_.size())
        return 0;
    std::size_t n = std::min(static_cast<std::size_t>(count), data_.size() - position_);
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return static_cast<std::int64_t>(n);
}

std::int64_t TMemoryStream::Write(const void *buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    auto n = static_cast<std::size_t>(count);
    // After a seek past the end, resize fills the gap with NUL bytes: at size 4 and position 6,
    // writing 2 bytes gives size 8 with bytes 4 and 5 zero.
    if (position_ == data_.size()) {
        data_.append(static_cast<const char *>(buffer), n);
    } else {
        if (position_ + n > data_.size())
            data_.resize(position_ + n);
        std::memcpy(data_.data() + position_, buffer, n);
    }
    position_ += n;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
        : origin == TSeekOrigin::soCurrent                 ? static_cast<std::int64_t>(position_)
                                                           : static_cast<std::int64_t>(data_.size());
    std::int64_t target = base + offset;
    // Only a target before the start is clamped; one past the end is kept for the next write to
    // fill.
    if (target < 0)
        target = 0;
    position_ = static_cast<std::size_t>(target);
    return target;
}

std::string TMemoryStream::TakeDataString()
{
    std::string result = std::move(data_);
    // Clear empties the moved-from string, frees it and resets the position.
    Clear();
    return result;
}

void TMemoryStream::SetSize(std::int64_t size)
{
    data_.resize(static_cast<std::size_t>(size < 0 ? 0 : size));
    if (position_ > data_.size())
        position_ = data_.size();
}

void TMemoryStream::Clear()
{
    data_.clear();
    data_.shrink_to_fit();
    position_ = 0;
}

std::int64_t TLineSplitStream::Write(const void *buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    std::string_view bytes(static_cast<const char *>(buffer), static_cast<std::size_t>(count));
    // An LF opening this write completes a CR that ended the last one. Writes "ab" CR, then LF
    // "cd", hand over "ab" at once and keep "cd" in line_.
    if (afterCR_ && bytes.front() == '\n')
        bytes.remove_prefix(1);
    afterCR_ = false;
    while (!bytes.empty()) {
        // end is the first CR or LF, or the size of bytes when neither occurs.
        const std::size_t end = bytesearch::Find(
            bytes, 0,
            [](std::uint64_t word) { return bytesearch::BytesEqual(word, '\r') | bytesearch::BytesEqual(word, '\n'); },
            [](unsigned char c) { return c == '\r' || c == '\n'; });
        if (end == bytes.size()) {
            line_.append(bytes);
            break;
        }
        // A line that is whole in one write goes over without a copy.
        if (line_.empty()) {
            onLine_(bytes.substr(0, end));
        } else {
            line_.append(bytes.substr(0, end));
            onLine_(line_);
            line_.clear();
        }
        const bool cr = bytes[end] == '\r';
        bytes.remove_prefix(end + 1);
        if (cr && bytes.empty())
            afterCR_ = true;
        else if (cr && bytes.front() == '\n')
            bytes.remove_prefix(1);
    }
    return count;
}

void TLineSplitStream::Finish()
{
    if (!line_.empty())
        onLine_(line_);
    line_.clear();
}

TFileStream::TFileStream(const std::string &path, TFileMode mode)
    : path_(path)
    , buffered_(mode == TFileMode::fmCreate)
{
    // Update mode ("w+b") truncates any existing file and lets it be read back after writing.
    file_ = std::fopen(path.c_str(), mode == TFileMode::fmCreate ? "w+b" : "rb");
    if (!file_) {
        const char *verb = mode == TFileMode::fmCreate ? "create" : "open";
        throw EFileStreamError("Cannot " + std::string(verb) + " file \"" + path + "\". " + std::strerror(errno));
    }
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
}

TFileStream::TFileStream(os::TempFile file)
    : path_(file.Partial.Path())
    , file_(file.File)
    , buffered_(true)
    , partial_(std::move(file.Partial))
{
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
}

TFileStream::~TFileStream()
{
    if (file_) {
        // A destructor cannot report a failure, so the result is dropped here; Close reports it.
        WritePending();
        std::fclose(file_);
    }
}

bool TFileStream::WritePending()
{
    if (pendingSize_ == 0)
        return true;
    const std::size_t size = pendingSize_;
    // Cleared before writing, so the collected bytes are handed over once, even when fwrite fails.
    pendingSize_ = 0;
    return std::fwrite(pending_.get(), 1, size, file_) == size;
}

void TFileStream::FlushPending()
{
    if (!WritePending())
        ThrowWriteError(errno);
}

void TFileStream::ThrowWriteError(int error) const
{
    throw EFileStreamError("Cannot write file \"" + path_ + "\". " + std::strerror(error));
}

std::int64_t TFileStream::Read(void *buffer, std::int64_t count)
{
    if (!file_ || count <= 0)
        return 0;
    FlushPending();
    return static_cast<std::int64_t>(std::fread(buffer, 1, static_cast<std::size_t>(count), file_));
}

std::int64_t TFileStream::Write(const void *buffer, std::int64_t count)
{
    if (!file_ || count <= 0)
        return 0;
    const auto n = static_cast<std::size_t>(count);
    // With 65,000 bytes collected, a 1,000-byte write flushes them and starts again at offset 0.
    if (buffered_ && n < kWriteBufferSize) {
        if (pendingSize_ + n > kWriteBufferSize)
            FlushPending();
        if (!pending_)
            pending_ = std::make_unique<char[]>(kWriteBufferSize);
        std::memcpy(pending_.get() + pendingSize_, buffer, n);
        pendingSize_ += n;
        return count;
    }
    // The collected bytes go first, so a large write keeps its place in the order.
    FlushPending();
    if (std::fwrite(buffer, 1, n, file_) != n)
        ThrowWriteError(errno);
    return count;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    if (!file_)
        return -1;
    // The FILE must hold every written byte before ftell, or the position would fall short by
    // them.
    FlushPending();
    int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
    if (std::fseek(file_, static_cast<long>(offset), whence) != 0)
        return -1;
    return static_cast<std::int64_t>(std::ftell(file_));
}

void TFileStream::Close()
{
    if (!file_)
        return;
    const bool written = WritePending();
    // Saved before fclose can change it.
    const int writeError = errno;
    std::FILE *file = file_;
    // Cleared before anything can throw, so the destructor does not write or close the FILE again.
    file_ = nullptr;
    if (std::fclose(file) != 0 && written)
        ThrowWriteError(errno);
    if (!written)
        ThrowWriteError(writeError);
    partial_.Keep();
}
