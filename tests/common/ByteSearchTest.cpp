// The word-at-a-time byte search must find exactly what a byte-by-byte search finds: the wanted
// byte at every offset of a long text, every byte value in its place, among bytes on either side
// of ASCII.
#include "common/ByteSearch.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace
{

struct Search {
    const char *name;
    std::function<std::uint64_t(std::uint64_t)> marks;
    std::function<bool(unsigned char)> isWanted;
};

TEST(ByteSearch, FindsWhatAByteByByteSearchFinds)
{
    using namespace bytesearch;
    const Search searches[] = {
        { "control_bytes", [](std::uint64_t w) { return BytesBelow(w, 0x20) | BytesEqual(w, 0x7F); },
            [](unsigned char c) { return c < 0x20 || c == 0x7F; } },
        { "line_ends", [](std::uint64_t w) { return BytesEqual(w, '\r') | BytesEqual(w, '\n'); },
            [](unsigned char c) { return c == '\r' || c == '\n'; } },
        { "utf8_leads", [](std::uint64_t w) { return BytesEqual(w, 0xC2) | BytesEqual(w, 0xE2); },
            [](unsigned char c) { return c == 0xC2 || c == 0xE2; } },
    };
    for (const Search &search : searches) {
        for (const char filler : { 'a', '\x80', '\xFF', '\x7E', '\x20', '\x0A' }) {
            for (int value = 0; value < 0x100; ++value) {
                for (std::size_t at = 0; at < 24; ++at) {
                    std::string text(24, filler);
                    text[at] = static_cast<char>(value);
                    for (std::size_t from : { std::size_t { 0 }, std::size_t { 3 }, std::size_t { 24 } }) {
                        std::size_t want = from;
                        while (want < text.size() && !search.isWanted(static_cast<unsigned char>(text[want])))
                            ++want;
                        ASSERT_EQ(Find(text, from, search.marks, search.isWanted), want)
                            << search.name << " value " << value << " at " << at << " from " << from;
                    }
                }
            }
        }
    }
}

} // namespace
