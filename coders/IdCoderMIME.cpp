#include "coders/IdCoderMIME.h"

namespace
{

constexpr TIdDecodeTable kMIMEDecodeTable
    = MakeDecodeTable("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");

} // namespace

TIdDecoderMIME::TIdDecoderMIME()
    : TIdDecoder4to3(kMIMEDecodeTable, '=')
{
}
