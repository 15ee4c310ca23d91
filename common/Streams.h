// Byte streams: the abstract stream, an in-memory stream (also used for text) and a buffered file stream.
#pragma once

#include "os/TempFiles.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream
{
public:
    virtual ~TStream() = default;
    // Reads at most count bytes; returns how many were read.
    virtual std::int64_t Read(void *buffer, std::int64_t count) = 0;
    // Writes count bytes; returns how many were written.
    virtual std::int64_t Write(const void *buffer, std::int64_t count) = 0;
    // Returns the new position, or -1 for a stream without positions.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

    std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    std::int64_t Size();

    // Writes the bytes of text; raises EFileStreamError when fewer were taken.
    void WriteString(std::string_view text);
};

// Contiguous bytes with a position. Writing past the end grows it.
class TMemoryStream : public TStream
{
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string data)
        : data_(std::move(data))
    {
    }
    std::int64_t Read(void *buffer, std::int64_t count) override;
    std::int64_t Write(const void *buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

    const std::string &DataString() const { return data_; }
    std::string TakeDataString();
    char *Memory() { return data_.data(); }
    std::int64_t StoredSize() const { return static_cast<std::int64_t>(data_.size()); }
    void SetSize(std::int64_t size);
    void Clear();

protected:
    std::string data_;
    std::size_t position_ = 0;
};

// A text held in memory; the same stream, named for what it holds.
class TStringStream : public TMemoryStream
{
public:
    using TMemoryStream::TMemoryStream;
};

// A stream that makes lines of its bytes: they are split at CR LF, a lone CR or a lone LF, as
// TStringList::SetText splits a text, and each line goes to OnLine as soon as its end is written
// (the last, which needs no end, with Finish). A long text so becomes lines without being held whole
// first. It can be neither read nor positioned.
class TLineSplitStream : public TStream
{
public:
    explicit TLineSplitStream(std::function<void(std::string_view line)> onLine)
        : onLine_(std::move(onLine))
    {
    }
    std::int64_t Read(void *, std::int64_t) override { return 0; }
    std::int64_t Write(const void *buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { return -1; }
    // Hands over the line written since the last line end, unless it is empty.
    void Finish();

private:
    std::function<void(std::string_view line)> onLine_;
    std::string line_; // the bytes of the line not yet ended
    bool afterCR_ = false; // the last byte written was a CR, which an LF next belongs to
};

enum class TFileMode { fmCreate, fmOpenRead };

// A file on disk, written and read through a large buffer. A file it creates collects written bytes
// in a buffer of its own: the part decoders write a line's worth at a time, and the C library's
// per-call work (locking, bookkeeping) cost more than the bytes. Any other operation writes them out
// first, so reads, seeks and the size see everything written.
class TFileStream : public TStream
{
public:
    TFileStream(const std::string &path, TFileMode mode);
    // A new temporary file, written through the descriptor that created it. It is incomplete until
    // Close succeeds: a stream destroyed before that (an error cut the writing off, or the data
    // could not be written) removes its file, and so does a fatal signal meanwhile.
    explicit TFileStream(os::TempFile file);
    ~TFileStream() override;
    TFileStream(const TFileStream &) = delete;
    TFileStream &operator=(const TFileStream &) = delete;

    std::int64_t Read(void *buffer, std::int64_t count) override;
    std::int64_t Write(const void *buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    // Flushes and closes; raises EFileStreamError when the data could not be written.
    void Close();
    const std::string &Path() const { return path_; }

private:
    static constexpr std::size_t kWriteBufferSize = 1 << 16;

    // Hands the collected bytes to the file; false when it did not take them all (errno says why).
    bool WritePending();
    // The same, raising EFileStreamError on failure.
    void FlushPending();
    [[noreturn]] void ThrowWriteError(int error) const;

    std::string path_;
    std::FILE *file_ = nullptr;
    bool buffered_ = false;
    std::unique_ptr<char[]> pending_;
    std::size_t pendingSize_ = 0;
    os::PartialFile partial_;
};
