/*
 * XXE's table, built at compile time; "+", its value 0, fills what short lines lack.
 */
#include "coders/IdCoderXXE.h"

namespace
{

constexpr std::string_view kXXEAlphabet = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr TIdDecodeTable kXXEDecodeTable = MakeDecodeTable(kXXEAlphabet);

} // namespace

TIdDecoderXXE::TIdDecoderXXE()
    : TIdDecoderUUEBase(kXXEDecodeTable, kXXEAlphabet[0])
{
}
