// Conversion to UTF-8 by table, for the charsets whose characters are one or two bytes, which keep
// ASCII as it is and have no shift state: the double-byte code pages (Big5 among them) and
// Windows-1252. Each character is converted by iconv once, when a text first holds it, and looked up
// after that. A long text in such a charset is mostly ASCII, which the table copies in runs, and a
// call of iconv costs more than the few characters each of its lines holds.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace os
{

class TIconv;

class TCharTable
{
public:
    // The table of a charset (an iconv name in upper case, as TIconv takes it), made on its first use
    // and kept for the program's life; none for a charset it does not serve.
    static TCharTable *For(std::string_view charset);

    ~TCharTable();
    TCharTable(const TCharTable &) = delete;
    TCharTable &operator=(const TCharTable &) = delete;

    // As TIconv::Convert converts to UTF-8, with the same result: as much of in as converts is
    // appended to out; in is left at the first byte that does not (undefined, or a lead byte cut off
    // by the text's end), and false is returned.
    bool Convert(std::string_view &in, std::string &out);

private:
    explicit TCharTable(std::unique_ptr<TIconv> converter);

    // What a byte or a pair of bytes is: its UTF-8 bytes (the kind is their count, 1 to 3), or one
    // of the kinds below. 0 is an entry not yet filled.
    enum Kind : std::uint8_t { kLead = 0x80, kUndefined = 0x81, kLong = 0x82 };
    static Kind KindOf(std::uint32_t entry) { return static_cast<Kind>(entry >> 24); }

    // The entry of a byte above ASCII, or of a lead byte and the byte after it.
    std::uint32_t Single(unsigned char byte);
    std::uint32_t Pair(unsigned char lead, unsigned char trail);
    std::uint32_t Fill(std::atomic<std::uint32_t> &entry, std::string_view bytes, bool single);
    // A character whose UTF-8 is longer than an entry holds.
    void AppendLong(std::string_view bytes, std::string &out);

    std::unique_ptr<TIconv> converter_; // fills the entries; used under mutex_ only
    std::mutex mutex_;
    // Filled once and then only read, by any thread: an entry read before another thread's filling
    // is seen is filled again, with the same value.
    std::unique_ptr<std::atomic<std::uint32_t>[]> singles_; // bytes 0x80 to 0xFF
    std::unique_ptr<std::atomic<std::uint32_t>[]> pairs_; // (lead - 0x80) * 256 + trail
};

} // namespace os
