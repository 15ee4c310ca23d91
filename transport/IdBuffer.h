// The connection's byte buffers: in-memory streams that also give up bytes from their front.
//
// TIdSimpleBuffer moves what is left to the front on every drop. TIdManagedBuffer only advances
// ConsumedCount and compacts once PackThreshold consumed bytes have piled up, so taking lines off a
// large buffer one by one costs no copying of the rest. Seen from outside both hold only the bytes
// not yet consumed: Size, Memory and the stream position all start at the first of them.
#pragma once

#include "common/Streams.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TIdSimpleBuffer : public TStream
{
public:
    TIdSimpleBuffer() = default;
    ~TIdSimpleBuffer() override = default;
    TIdSimpleBuffer(const TIdSimpleBuffer &) = delete;
    TIdSimpleBuffer &operator=(const TIdSimpleBuffer &) = delete;

    // Called after every DropBytes with the buffer and the count dropped; may be unset.
    std::function<void(TIdSimpleBuffer &buffer, std::int32_t count)> BytesDroppedNotify;

    std::int64_t Read(void *buffer, std::int64_t count) override;
    std::int64_t Write(const void *buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

    // The unconsumed bytes.
    std::int64_t Size() const { return static_cast<std::int64_t>(stored_ - consumed_); }
    char *Memory() { return data_.get() + consumed_; }
    const char *Memory() const { return data_.get() + consumed_; }
    std::string_view View() const { return { Memory(), stored_ - consumed_ }; }
    // Grows or cuts the unconsumed bytes to size; bytes a growth adds hold no particular value.
    void SetSize(std::int64_t size);

    // Appends at the end, wherever the position is.
    void Append(const void *block, std::size_t count);
    // Append in two steps, for a producer that writes straight into the storage (a receive): room
    // for count more bytes at the end, then the number actually written there. Nothing counts as
    // held before CommitAppend, and nothing else may change the buffer in between.
    char *PrepareAppend(std::size_t count);
    void CommitAppend(std::size_t count);

    // The first count bytes, removed. Raises EIdNotEnoughDataInBuffer "Not enough data in buffer."
    // and removes nothing when fewer are held.
    std::string TakeBytes(std::int32_t count);
    // Removes the first count bytes, with the same check.
    virtual void DropBytes(std::int32_t count);
    virtual void Clear();

protected:
    // Removes count bytes at the front; the check is done.
    virtual void Consume(std::size_t count);
    // Moves the unconsumed bytes to the start of the storage.
    void MoveToFront();
    // Makes room for size unconsumed bytes: compacts when that is enough, grows otherwise.
    void EnsureRoom(std::size_t size);
    void Reserve(std::size_t capacity);

    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
    std::size_t stored_ = 0; // bytes in the storage, consumed ones included
    std::size_t consumed_ = 0; // bytes at the front that no longer count
    std::size_t position_ = 0; // counted from the first unconsumed byte
};

class TIdManagedBuffer : public TIdSimpleBuffer
{
public:
    std::int32_t PackThreshold = 32768;

    std::int32_t ConsumedCount() const { return static_cast<std::int32_t>(consumed_); }
    // Bytes in the storage, consumed ones included.
    std::int64_t StoredSize() const { return static_cast<std::int64_t>(stored_); }

    void Pack();

protected:
    void Consume(std::size_t count) override;
};
