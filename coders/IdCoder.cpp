/*
 * Gives every decoder its string and by-class entry points on top of the subclass's DecodeInto,
 * and picks each call's output room.
 */
#include "coders/IdCoder.h"

std::string TIdDecoder::DecodeAsText(std::string_view text)
{
    TStringStream stream;
    DecodeInto(text, stream);
    return stream.TakeDataString();
}

std::string TIdDecoder::DecodeText(TIdDecoderClass decoderClass, std::string_view text)
{
    std::unique_ptr<TIdDecoder> decoder = decoderClass();
    return decoder->DecodeAsText(text);
}

TIdDecodeBuffer::TIdDecodeBuffer(std::size_t capacity)
{
    // Capacities up to kLocalSize use the member array; only larger ones allocate, uninitialized,
    // as decoders overwrite it.
    if (capacity > kLocalSize)
        heap_ = std::make_unique_for_overwrite<char[]>(capacity);
    data_ = heap_ ? heap_.get() : local_;
}
