// Quoted-printable (RFC 2045), leniently: no input is rejected. The MIME part decoder hands over one
// body line per call with CR LF appended, all into one stream, so a soft line break ("=" at the end of
// a line) joins the line to the next one's output.
#pragma once

#include "coders/IdCoder.h"

class TIdDecoderQuotedPrintable : public TIdDecoder
{
public:
    // Blanks at the end of the text are dropped, also those before its final line break. "=" with one
    // or two hexadecimal digits (either case) gives their value; "=" before a line break joins the
    // lines; any other "=" disappears and the character after it stays. "=20" before a line break
    // keeps the space and ends the line with CR LF. With KeepInvalid, an "=" that is neither followed
    // by two hexadecimal digits nor ends the line stays as it is, with what follows it ("?ie=UTF8"
    // in a link stays "?ie=UTF8"): mail that was never encoded but says it is reads as it was sent.
    void DecodeInto(std::string_view text, TStream &destination) override;

    bool KeepInvalid = false;
};
