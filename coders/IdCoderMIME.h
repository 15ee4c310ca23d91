// Base64 (RFC 2045): a whole base64 text without line breaks, or one body line of a base64 part.
#pragma once

#include "coders/IdCoder3to4.h"

// Base64's alphabet as a decode table, also for the B encoding of header words.
inline constexpr TIdDecodeTable kBase64DecodeTable
    = MakeDecodeTable("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");

class TIdDecoderMIME : public TIdDecoder4to3
{
public:
    TIdDecoderMIME();
};
