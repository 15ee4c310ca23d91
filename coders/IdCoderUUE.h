// UUE and its relative XXE: one line of a block per call, its first character giving the number of
// bytes the line carries.
#pragma once

#include "coders/IdCoder3to4.h"

class TIdDecoderUUEBase : public TIdDecoder4to3
{
public:
    // Decodes one line without its line end into exactly as many bytes as its count character
    // announces (fewer only when the data itself holds FillChar). Characters beyond the announced data
    // are ignored; characters missing from a short line count as value 0, which restores the zero
    // bytes of a line whose trailing spaces a mail system stripped. A first character outside the
    // alphabet counts as 255 bytes.
    void DecodeInto(std::string_view line, TStream &destination) override;

protected:
    // zeroChar: the alphabet's character of value 0, used for the missing characters.
    TIdDecoderUUEBase(const TIdDecodeTable &decodeTable, char zeroChar)
        : TIdDecoder4to3(decodeTable, '~')
        , zeroChar_(zeroChar)
    {
    }

    // The most characters a line can use: the count character and 85 groups for a count of 255.
    static constexpr std::size_t kMaxLineUsed = 1 + 255 / 3 * 4;

private:
    char zeroChar_;
};

// Traditional uuencode: the grave accent and the space both stand for 0.
class TIdDecoderUUE : public TIdDecoderUUEBase
{
public:
    TIdDecoderUUE();
    void DecodeInto(std::string_view line, TStream &destination) override;
};
