#include "os/Charset.h"

#include "os/CharsetDecoder.h"
#include "os/CodePage.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace os
{
namespace
{

    constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

    // One iconv descriptor for one conversion call: iconv keeps shift state, so it is not shared.
    class Converter
    {
    public:
        Converter(const char *to, const char *from)
            : cd_(::iconv_open(to, from))
        {
        }
        ~Converter()
        {
            if (Valid())
                ::iconv_close(cd_);
        }
        Converter(const Converter &) = delete;
        Converter &operator=(const Converter &) = delete;

        bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

        // Converts as much of in as it can and appends the result to out; in is left at the first
        // byte that could not be converted. Returns false on such a byte, with errno from iconv.
        bool Convert(std::string_view &in, std::string &out)
        {
            char buffer[1024];
            while (!in.empty()) {
                char *inPtr = const_cast<char *>(in.data());
                std::size_t inLeft = in.size();
                char *outPtr = buffer;
                std::size_t outLeft = sizeof buffer;
                std::size_t rc = ::iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
                out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
                in.remove_prefix(in.size() - inLeft);
                if (rc == static_cast<std::size_t>(-1) && errno != E2BIG)
                    return false;
            }
            // Flush any pending shift state.
            char *outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            ::iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            return true;
        }

    private:
        iconv_t cd_;
    };

    // Every code page the reader knows, and UTF-8, keeps the bytes below 0x80 as ASCII, so such a
    // text converts to itself. Times, addresses and most lines are plain ASCII, and opening a
    // converter costs far more than the conversion.
    bool IsAscii(std::string_view text)
    {
        return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }

} // namespace

std::string CodePageToUtf8(std::string_view bytes)
{
    // Already UTF-8: only a malformed sequence needs replacing, which needs no converter.
    if (SystemCodePage() == 65001)
        return CharsetToUtf8("UTF-8", bytes);
    if (IsAscii(bytes))
        return std::string(bytes);
    std::string out;
    Converter converter("UTF-8", CodePageCharsetName());
    if (!converter.Valid()) {
        // Without a converter only ASCII can be shown faithfully.
        for (char c : bytes)
            out += static_cast<unsigned char>(c) < 0x80 ? std::string_view(&c, 1) : kReplacementUtf8;
        return out;
    }
    while (!converter.Convert(bytes, out)) {
        // A lead byte and a byte above ASCII after it are one broken character. An ASCII byte after
        // a broken lead byte is a character of its own and stays: the lead byte alone is replaced.
        std::size_t skip = 1;
        if (bytes.size() >= 2 && IsLeadByte(static_cast<std::uint8_t>(bytes[0]))
            && static_cast<unsigned char>(bytes[1]) >= 0x80)
            skip = 2;
        out += kReplacementUtf8;
        bytes.remove_prefix(skip);
    }
    return out;
}

std::string Utf8ToCodePage(std::string_view utf8)
{
    if (IsAscii(utf8))
        return std::string(utf8);
    std::string out;
    Converter converter(CodePageCharsetName(), "UTF-8");
    if (!converter.Valid()) {
        for (char c : utf8)
            out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
        return out;
    }
    while (!converter.Convert(utf8, out)) {
        out += '?';
        // A malformed sequence a byte at a time, so that it never swallows the ASCII after it.
        utf8.remove_prefix(std::max<std::size_t>(Utf8Length(utf8), 1));
    }
    return out;
}

} // namespace os
