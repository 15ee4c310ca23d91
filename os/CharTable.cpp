#include "os/CharTable.h"

#include "os/Iconv.h"

#include <bit>
#include <cstring>
#include <iterator>

namespace os
{

TCharTable *TCharTable::For(std::string_view charset)
{
    static constexpr std::string_view kServed[]
        = { "CP932", "CP936", "CP949", "CP950", "CP1252", "WINDOWS-1252", "ISO-8859-1" };
    static std::mutex mutex;
    static std::unique_ptr<TCharTable> tables[std::size(kServed)];
    static bool made[std::size(kServed)] = {};
    std::size_t k = 0;
    while (k < std::size(kServed) && kServed[k] != charset)
        ++k;
    if (k == std::size(kServed))
        return nullptr;
    const std::lock_guard lock(mutex);
    if (!made[k]) {
        made[k] = true;
        auto converter = std::make_unique<TIconv>("UTF-8", std::string(charset).c_str());
        // Only a charset that keeps every ASCII byte as it is has its ASCII copied in runs.
        std::string ascii;
        for (int c = 0; c < 0x80; ++c)
            ascii += static_cast<char>(c);
        std::string_view in = ascii;
        std::string converted;
        if (converter->Valid() && converter->Convert(in, converted) && converted == ascii)
            tables[k].reset(new TCharTable(std::move(converter)));
    }
    return tables[k].get();
}

TCharTable::TCharTable(std::unique_ptr<TIconv> converter)
    : converter_(std::move(converter))
    , singles_(std::make_unique<std::atomic<std::uint32_t>[]>(0x80))
    , pairs_(std::make_unique<std::atomic<std::uint32_t>[]>(0x80 * 0x100))
{
}

TCharTable::~TCharTable() = default;

inline std::uint32_t TCharTable::Single(unsigned char byte)
{
    std::atomic<std::uint32_t> &entry = singles_[byte - 0x80];
    if (const std::uint32_t value = entry.load(std::memory_order_relaxed))
        return value;
    return Fill(entry, std::string_view(reinterpret_cast<const char *>(&byte), 1), true);
}

inline std::uint32_t TCharTable::Pair(unsigned char lead, unsigned char trail)
{
    std::atomic<std::uint32_t> &entry = pairs_[(lead - 0x80) * 0x100 + trail];
    if (const std::uint32_t value = entry.load(std::memory_order_relaxed))
        return value;
    const char bytes[2] = { static_cast<char>(lead), static_cast<char>(trail) };
    return Fill(entry, std::string_view(bytes, 2), false);
}

std::uint32_t TCharTable::Fill(std::atomic<std::uint32_t> &entry, std::string_view bytes, bool single)
{
    std::string utf8;
    {
        const std::lock_guard lock(mutex_);
        converter_->Reset();
        if (!converter_->Convert(bytes, utf8)) {
            // A byte that is no character alone leads a pair: the pair's entry says whether the two
            // make one. (An undefined byte makes none with any byte after it.)
            const std::uint32_t value = static_cast<std::uint32_t>(single ? kLead : kUndefined) << 24;
            entry.store(value, std::memory_order_relaxed);
            return value;
        }
    }
    std::uint32_t value = static_cast<std::uint32_t>(kLong) << 24;
    if (!utf8.empty() && utf8.size() <= 3) {
        value = static_cast<std::uint32_t>(utf8.size()) << 24;
        for (std::size_t i = 0; i < utf8.size(); ++i)
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[i])) << (8 * i);
    }
    entry.store(value, std::memory_order_relaxed);
    return value;
}

void TCharTable::AppendLong(std::string_view bytes, std::string &out)
{
    const std::lock_guard lock(mutex_);
    converter_->Reset();
    converter_->Convert(bytes, out);
}

bool TCharTable::Convert(std::string_view &in, std::string &out)
{
    // Characters are collected in a buffer and appended to out a buffer at a time: appending each
    // to the string cost more than looking it up. ASCII is copied eight bytes at a time, up to the
    // first byte above it among them, which may then be written as three more: one step writes up
    // to eleven bytes, so each step begins with room for that many.
    char buffer[4096];
    constexpr std::size_t kStepRoom = 8 + 3;
    std::size_t used = 0;
    auto flush = [&] {
        out.append(buffer, used);
        used = 0;
    };
    const std::size_t n = in.size();
    std::size_t i = 0;
    bool whole = true;
    while (i < n) {
        if (used + kStepRoom > sizeof buffer)
            flush();
        if (std::uint64_t word; i + sizeof word <= n) {
            std::memcpy(&word, in.data() + i, sizeof word);
            std::memcpy(buffer + used, &word, sizeof word);
            const std::uint64_t high = word & 0x8080808080808080u;
            const int ascii
                = (std::endian::native == std::endian::little ? std::countr_zero(high) : std::countl_zero(high)) / 8;
            used += static_cast<std::size_t>(ascii);
            i += static_cast<std::size_t>(ascii);
            if (ascii == sizeof word)
                continue;
        }
        const auto byte = static_cast<unsigned char>(in[i]);
        if (byte < 0x80) {
            buffer[used++] = static_cast<char>(byte);
            ++i;
            continue;
        }
        std::uint32_t entry = Single(byte);
        std::size_t length = 1;
        if (KindOf(entry) == kLead) {
            if (i + 1 == n) {
                whole = false;
                break;
            }
            entry = Pair(byte, static_cast<unsigned char>(in[i + 1]));
            length = 2;
        }
        const Kind kind = KindOf(entry);
        if (kind == kUndefined) {
            whole = false;
            break;
        }
        if (kind == kLong) {
            flush();
            AppendLong(in.substr(i, length), out);
        } else {
            buffer[used] = static_cast<char>(entry);
            buffer[used + 1] = static_cast<char>(entry >> 8);
            buffer[used + 2] = static_cast<char>(entry >> 16);
            used += kind;
        }
        i += length;
    }
    flush();
    in.remove_prefix(i);
    return whole;
}

} // namespace os
