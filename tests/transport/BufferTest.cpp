/*
 * Tests for TIdManagedBuffer and TIdSimpleBuffer, where bytes are appended at the back and taken
 * or dropped from the front. The managed buffer keeps a consumed offset into its storage and moves
 * the remaining bytes to the front only when that offset reaches a threshold or the buffer
 * empties. It also reports each successful drop through BytesDroppedNotify. It works as a stream
 * too, and its positions count from the first unconsumed byte.
 */
#include "common/IdException.h"
#include "support/Raised.h"
#include "transport/IdBuffer.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

// Repeats 'a' to 'z', so any shift or reordering of bytes changes the compared text; for example,
// Pattern(28) is the alphabet followed by "ab".
std::string Pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

TEST(ManagedBuffer, TakeBytesTakesFromTheFront)
{
    TIdManagedBuffer buffer;
    buffer.Append("abcdef", 6);
    EXPECT_EQ(buffer.TakeBytes(2), "ab");
    EXPECT_EQ(buffer.View(), "cdef");
    EXPECT_EQ(buffer.Size(), 4);
    EXPECT_EQ(buffer.TakeBytes(4), "cdef");
    EXPECT_EQ(buffer.Size(), 0);
    EXPECT_EQ(buffer.ConsumedCount(), 0) << "taking everything starts over at the front";
}

TEST(ManagedBuffer, TakingMoreThanHeldRaisesAndRemovesNothing)
{
    TIdManagedBuffer buffer;
    buffer.Append("abc", 3);
    auto error = Raised<EIdNotEnoughDataInBuffer>([&] { buffer.TakeBytes(4); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "Not enough data in buffer.");
    EXPECT_THROW(buffer.DropBytes(4), EIdNotEnoughDataInBuffer);
    EXPECT_EQ(buffer.View(), "abc");
}

TEST(ManagedBuffer, CompactsOnlyAtThePackThreshold)
{
    TIdManagedBuffer buffer;
    std::string bytes = Pattern(40000);
    buffer.Append(bytes.data(), bytes.size());

    buffer.DropBytes(32767);
    EXPECT_EQ(buffer.ConsumedCount(), 32767);
    EXPECT_EQ(buffer.StoredSize(), 40000) << "the storage is not moved below the threshold";
    EXPECT_EQ(buffer.Size(), 40000 - 32767);

    buffer.DropBytes(1);
    EXPECT_EQ(buffer.ConsumedCount(), 0);
    EXPECT_EQ(buffer.StoredSize(), 7232);
    EXPECT_EQ(buffer.View(), std::string_view(bytes).substr(32768));
}

TEST(ManagedBuffer, AppendingAfterDropsKeepsTheBytesInOrder)
{
    // Many appends and takes, as the line reader does: the content must never be disturbed by
    // growth or compaction.
    TIdManagedBuffer buffer;
    std::string expected;
    std::string all = Pattern(300000);
    std::size_t fed = 0;
    std::size_t taken = 0;
    for (int round = 0; fed < all.size(); ++round) {
        // Sizes change with the round: round 1 appends 1000 + 37 = 1037 bytes and takes 700 + 53 =
        // 753. Compaction therefore happens at varying offsets, and no take asks for more than has
        // been fed.
        std::size_t piece = std::min<std::size_t>(1000 + round * 37 % 5000, all.size() - fed);
        buffer.Append(all.data() + fed, piece);
        fed += piece;
        std::size_t take = std::min<std::size_t>(700 + round * 53 % 4000, fed - taken);
        ASSERT_EQ(buffer.TakeBytes(static_cast<std::int32_t>(take)), all.substr(taken, take));
        taken += take;
        ASSERT_EQ(buffer.Size(), static_cast<std::int64_t>(fed - taken));
    }
    EXPECT_EQ(buffer.View(), std::string_view(all).substr(taken));
}

TEST(SimpleBuffer, DropMovesTheRestToTheFrontAtOnce)
{
    TIdSimpleBuffer buffer;
    buffer.Append("hello world", 11);
    buffer.DropBytes(6);
    EXPECT_EQ(buffer.View(), "world");
    // Memory() already points at the first unread byte, so the simple buffer keeps no consumed
    // offset.
    EXPECT_EQ(buffer.Memory(), buffer.View().data());
}

TEST(ManagedBuffer, DropsAreReportedWithTheirCount)
{
    TIdManagedBuffer buffer;
    std::vector<std::int32_t> reported;
    buffer.BytesDroppedNotify = [&](TIdSimpleBuffer &sender, std::int32_t count) {
        EXPECT_EQ(&sender, &buffer);
        reported.push_back(count);
    };
    buffer.Append("abcdef", 6);
    buffer.TakeBytes(2);
    buffer.DropBytes(4);
    // The failed drop is not reported; only the successful counts 2 and 4 reach the callback.
    EXPECT_THROW(buffer.DropBytes(1), EIdNotEnoughDataInBuffer);
    EXPECT_EQ(reported, (std::vector<std::int32_t> { 2, 4 }));
}

TEST(ManagedBuffer, StreamPositionCountsFromTheFirstUnconsumedByte)
{
    TIdManagedBuffer buffer;
    buffer.Append("0123456789", 10);
    buffer.DropBytes(4);
    // Seeking to the end gives 6, the number of unconsumed bytes rather than the 10 stored, and
    // the write there appends.
    EXPECT_EQ(buffer.Seek(0, TSeekOrigin::soEnd), 6);
    EXPECT_EQ(buffer.Write("ab", 2), 2);
    EXPECT_EQ(buffer.View(), "456789ab");
    // Position 1 is the second unconsumed byte, '5'.
    buffer.SetPosition(1);
    char two[2];
    EXPECT_EQ(buffer.Read(two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "56");
    buffer.Clear();
    EXPECT_EQ(buffer.Size(), 0);
    EXPECT_EQ(buffer.ConsumedCount(), 0);
    EXPECT_EQ(buffer.Position(), 0);
}

} // namespace
