/*
 * Base64: the four-to-three engine over base64's table, "=" padding.
 */
#include "coders/IdCoderMIME.h"

TIdDecoderMIME::TIdDecoderMIME()
    : TIdDecoder4to3(kBase64DecodeTable, '=')
{
}
