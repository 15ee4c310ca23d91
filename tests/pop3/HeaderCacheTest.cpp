// The header cache's file format: what it writes it reads back, and nothing else.
#include "pop3/IdPOP3HeaderCache.h"

#include <gtest/gtest.h>

namespace
{

const TIdPOP3HeaderCache::TEntries kEntries = {
    { "id-1", "Subject: one\nFrom: a@b.c" },
    // Any bytes a server may put in a header line: NUL, CR, 8-bit, digits and colons.
    { "id-2", std::string("Subject: \0\r\xff 12:34:\n\tfolded", 28) },
    { "id-3", "" },
};

TEST(HeaderCache, ReadsBackWhatItWrites)
{
    TIdPOP3HeaderCache cache("", "mail.example", 110, "bob");
    TIdPOP3HeaderCache::TEntries read;
    ASSERT_TRUE(cache.Decode(cache.Encode(kEntries), read));
    EXPECT_EQ(read, kEntries);
}

// Cut short anywhere, or any one byte changed, the file gives no entries at all.
TEST(HeaderCache, EveryTruncationAndEveryChangedByteIsRefused)
{
    TIdPOP3HeaderCache cache("", "mail.example", 110, "bob");
    const std::string bytes = cache.Encode(kEntries);
    TIdPOP3HeaderCache::TEntries read;
    for (std::size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(cache.Decode(std::string_view(bytes).substr(0, length), read)) << "cut at " << length;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string changed = bytes;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        EXPECT_FALSE(cache.Decode(changed, read)) << "changed at " << at;
        EXPECT_TRUE(read.empty());
    }
    EXPECT_FALSE(cache.Decode(bytes + "x", read));
}

TEST(HeaderCache, AnotherMailboxsFileIsRefused)
{
    const TIdPOP3HeaderCache bob("", "mail.example", 110, "bob");
    const std::string bytes = bob.Encode(kEntries);
    TIdPOP3HeaderCache::TEntries read;
    for (const TIdPOP3HeaderCache &other : { TIdPOP3HeaderCache("", "mail.example", 110, "alice"),
             TIdPOP3HeaderCache("", "mail.example", 995, "bob"), TIdPOP3HeaderCache("", "other.example", 110, "bob"),
             // The fields cannot run into each other: "b" + "ob" is not "bo" + "b".
             TIdPOP3HeaderCache("", "mail.example", 110, "bo") })
        EXPECT_FALSE(other.Decode(bytes, read));
}

} // namespace
