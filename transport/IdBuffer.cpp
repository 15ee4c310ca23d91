/*
 * Implements both buffers on one heap array: bytes before consumed_ are dropped, bytes up to
 * stored_ are the content, and position_ counts from consumed_. Reads and seeks move only
 * position_; Write and the two-step append extend stored_ through EnsureRoom, which compacts when
 * the content fits the current capacity and reallocates otherwise. A drop goes from DropBytes to
 * the virtual Consume: the simple buffer compacts at once, while the managed one resets when
 * emptied and otherwise compacts only past PackThreshold.
 */
#include "transport/IdBuffer.h"

#include "common/IdException.h"

#include <algorithm>
#include <cstring>

std::int64_t TIdSimpleBuffer::Read(void *buffer, std::int64_t count)
{
    std::size_t size = stored_ - consumed_;
    if (count <= 0 || position_ >= size)
        return 0;
    // With 10 bytes held, position 7 and count 5, this copies 3 bytes.
    std::size_t n = std::min(static_cast<std::size_t>(count), size - position_);
    std::memcpy(buffer, Memory() + position_, n);
    position_ += n;
    return static_cast<std::int64_t>(n);
}

std::int64_t TIdSimpleBuffer::Write(const void *buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    auto n = static_cast<std::size_t>(count);
    // Grows so that the content ends at the written range: 4 bytes held, position 2 and count 5
    // give 7; a write that falls inside the content only overwrites.
    if (consumed_ + position_ + n > stored_)
        SetSize(static_cast<std::int64_t>(position_ + n));
    std::memcpy(Memory() + position_, buffer, n);
    position_ += n;
    return count;
}

std::int64_t TIdSimpleBuffer::Seek(std::int64_t offset, TSeekOrigin origin)
{
    std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
        : origin == TSeekOrigin::soCurrent                 ? static_cast<std::int64_t>(position_)
                                                           : Size();
    // A target below zero becomes 0; a target past the end is kept, and a later Write grows the
    // content to reach it.
    std::int64_t target = std::max<std::int64_t>(base + offset, 0);
    position_ = static_cast<std::size_t>(target);
    return target;
}

void TIdSimpleBuffer::Reserve(std::size_t capacity)
{
    // Geometric growth keeps appending chunk after chunk linear overall; only the unconsumed bytes
    // move to the new storage.
    std::size_t grown = std::max({ capacity, capacity_ + capacity_ / 2, std::size_t(64) });
    auto bigger = std::make_unique<char[]>(grown);
    if (stored_ > consumed_)
        std::memcpy(bigger.get(), data_.get() + consumed_, stored_ - consumed_);
    data_ = std::move(bigger);
    capacity_ = grown;
    stored_ -= consumed_;
    consumed_ = 0;
}

void TIdSimpleBuffer::EnsureRoom(std::size_t size)
{
    // Room means size bytes after consumed_: with capacity 100 and 40 consumed, size 70 compacts,
    // while size 120 reallocates to max(120, 150, 64) = 150.
    if (consumed_ + size <= capacity_)
        return;
    if (size <= capacity_)
        MoveToFront();
    else
        Reserve(size);
}

void TIdSimpleBuffer::SetSize(std::int64_t size)
{
    auto wanted = static_cast<std::size_t>(std::max<std::int64_t>(size, 0));
    EnsureRoom(wanted);
    stored_ = consumed_ + wanted;
    position_ = std::min(position_, wanted);
}

void TIdSimpleBuffer::Append(const void *block, std::size_t count)
{
    if (count == 0)
        return;
    std::memcpy(PrepareAppend(count), block, count);
    CommitAppend(count);
}

char *TIdSimpleBuffer::PrepareAppend(std::size_t count)
{
    EnsureRoom(stored_ - consumed_ + count);
    return data_.get() + stored_;
}

void TIdSimpleBuffer::CommitAppend(std::size_t count)
{
    stored_ += count;
    // The position moves to the end of the content.
    position_ = stored_ - consumed_;
}

std::string TIdSimpleBuffer::TakeBytes(std::int32_t count)
{
    // The check comes before the copy, so a failure removes nothing.
    if (count < 0 || count > Size())
        throw EIdNotEnoughDataInBuffer("Not enough data in buffer.");
    std::string result(Memory(), static_cast<std::size_t>(count));
    DropBytes(count);
    return result;
}

void TIdSimpleBuffer::DropBytes(std::int32_t count)
{
    if (count < 0 || count > Size())
        throw EIdNotEnoughDataInBuffer("Not enough data in buffer.");
    Consume(static_cast<std::size_t>(count));
    if (BytesDroppedNotify)
        BytesDroppedNotify(*this, count);
}

void TIdSimpleBuffer::Consume(std::size_t count)
{
    consumed_ += count;
    // Keeps the position on the same byte: position 5 after dropping 3 becomes 2, and a position
    // on a dropped byte becomes 0.
    position_ = position_ > count ? position_ - count : 0;
    MoveToFront();
}

void TIdSimpleBuffer::MoveToFront()
{
    if (consumed_ == 0)
        return;
    std::size_t size = stored_ - consumed_;
    if (size > 0)
        std::memmove(data_.get(), data_.get() + consumed_, size);
    stored_ = size;
    consumed_ = 0;
}

void TIdSimpleBuffer::Clear()
{
    stored_ = 0;
    consumed_ = 0;
    position_ = 0;
}

void TIdManagedBuffer::Pack() { MoveToFront(); }

void TIdManagedBuffer::Consume(std::size_t count)
{
    if (count == stored_ - consumed_) {
        // Everything is consumed: start over at the front. The storage is kept for the next
        // receive, which would otherwise allocate it again.
        Clear();
        return;
    }
    consumed_ += count;
    position_ = position_ > count ? position_ - count : 0;
    // A threshold of 0 or below packs on every drop; with 32768 and lines of 100 bytes, the 328th
    // drop packs (32800 consumed).
    if (consumed_ >= static_cast<std::size_t>(std::max(PackThreshold, 0)))
        Pack();
}
