// One iconv descriptor, for the charset conversions in this folder only: iconv keeps shift state,
// so a descriptor belongs to one converter and is never shared.
#pragma once

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <string>
#include <string_view>

namespace os
{

class TIconv
{
public:
    TIconv(const char *to, const char *from)
        : cd_(::iconv_open(to, from))
    {
    }
    ~TIconv()
    {
        if (Valid())
            ::iconv_close(cd_);
    }
    TIconv(const TIconv &) = delete;
    TIconv &operator=(const TIconv &) = delete;

    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Back to the initial shift state, for a text that starts afresh.
    void Reset() { ::iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

    // Converts as much of in as it can and appends the result to out; in is left at the first
    // byte that could not be converted (undefined, or a sequence cut off by the text's end), and
    // false is returned. When all of in converted, any pending shift state is flushed as well.
    bool Convert(std::string_view &in, std::string &out)
    {
        char buffer[4096];
        while (!in.empty()) {
            char *inPtr = const_cast<char *>(in.data());
            std::size_t inLeft = in.size();
            char *outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t rc = ::iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            const int error = errno;
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            in.remove_prefix(in.size() - inLeft);
            if (rc == static_cast<std::size_t>(-1) && error != E2BIG)
                return false;
        }
        char *outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        ::iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        return true;
    }

private:
    iconv_t cd_;
};

// How many bytes at the start of bytes are below 0x80, looked at eight at a time: long texts are
// mostly such bytes. In a word that holds one above, the first is the lowest top bit set (in the
// byte order that puts the first byte lowest).
inline std::size_t AsciiPrefixLength(std::string_view bytes)
{
    std::size_t i = 0;
    for (std::uint64_t word; i + sizeof word <= bytes.size(); i += sizeof word) {
        std::memcpy(&word, bytes.data() + i, sizeof word);
        if (const std::uint64_t high = word & 0x8080808080808080u) {
            if constexpr (std::endian::native == std::endian::little)
                return i + static_cast<std::size_t>(std::countr_zero(high)) / 8;
            break;
        }
    }
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    return i;
}

// Whether every byte is below 0x80. Every charset the reader meets in practice, and every code
// page, keeps such a text as it is.
inline bool IsAscii(std::string_view bytes) { return AsciiPrefixLength(bytes) == bytes.size(); }

} // namespace os
