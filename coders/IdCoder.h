// The content decoders' common base: text in a transfer encoding goes in, the bytes it stands for are
// appended to a stream. Decoders do no reading of their own; the part decoders hand them the lines.
#pragma once

#include "common/Streams.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class TIdDecoder;

// A decoder class as a value: makes a fresh decoder of that class, with the class's defaults.
using TIdDecoderClass = std::unique_ptr<TIdDecoder> (*)();

class TIdDecoder
{
public:
    TIdDecoder() = default;
    virtual ~TIdDecoder() = default;
    TIdDecoder(const TIdDecoder &) = delete;
    TIdDecoder &operator=(const TIdDecoder &) = delete;

    // Decodes text and appends the bytes to destination at its position, in a single write, and
    // writes nothing when no byte results. Errors of the stream pass through.
    virtual void DecodeInto(std::string_view text, TStream &destination) = 0;

    // The decoded bytes as a string, one character per byte.
    std::string DecodeAsText(std::string_view text);

    // Decodes with a temporary decoder of the given class, so the class's defaults apply and not the
    // settings of any instance; the temporary is freed also when decoding fails.
    static std::string DecodeText(TIdDecoderClass decoderClass, std::string_view text);
    template <class Decoder> static std::string DecodeText(std::string_view text)
    {
        return DecodeText(&ClassOf<Decoder>, text);
    }

    template <class Decoder> static std::unique_ptr<TIdDecoder> ClassOf() { return std::make_unique<Decoder>(); }
};

// Room for the output of one call. A body line fits on the stack, so decoding a large attachment
// line by line allocates nothing per line; only a long text handed over whole gets heap space.
class TIdDecodeBuffer
{
public:
    explicit TIdDecodeBuffer(std::size_t capacity);
    char *Data() { return data_; }

private:
    static constexpr std::size_t kLocalSize = 2048;
    char local_[kLocalSize];
    std::unique_ptr<char[]> heap_;
    char *data_;
};

// How leniently a codec reads: Strict as the design reads, Lenient as widespread mail is written.
enum class TCodecPolicy { Strict, Lenient };

// The value of a hexadecimal digit (either case), -1 for any other character: the one table of the
// escapes of quoted-printable, the Q encoding and percent decoding. Inline, as quoted-printable
// looks up every escape of a body.
inline constexpr std::array<signed char, 256> kHexDigitValues = [] {
    std::array<signed char, 256> table {};
    table.fill(-1);
    for (int digit = 0; digit < 10; ++digit)
        table['0' + digit] = static_cast<signed char>(digit);
    for (int digit = 0; digit < 6; ++digit) {
        table['A' + digit] = static_cast<signed char>(10 + digit);
        table['a' + digit] = static_cast<signed char>(10 + digit);
    }
    return table;
}();

inline int HexDigitValue(char c) { return kHexDigitValues[static_cast<unsigned char>(c)]; }
