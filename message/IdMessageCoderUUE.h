// UUE and XXE blocks inside a body: a "begin <mode> <name>" line, encoded lines, and "end".
#pragma once

#include "message/IdMessageCoder.h"

class TIdMessageDecoderUUE : public TIdMessageDecoder
{
public:
    using TIdMessageDecoder::TIdMessageDecoder;

    // The first non-empty line chooses the alphabet by its count character: "M" (45 bytes) is UUE,
    // "h" is XXE; anything else, and the message's end, raises "Unrecognized UUE encoding scheme.".
    // Reads up to "end", or to the message's end, which cuts the block off.
    std::unique_ptr<TIdMessageDecoder> ReadPartBody(TStream &destination, bool &messageEnded) override;
};

class TIdMessageDecoderInfoUUE : public TIdMessageDecoderInfo
{
public:
    // "begin " (any case), a mode of three characters that reads as a number above 0, a space, then
    // the file name to the end of the line.
    std::unique_ptr<TIdMessageDecoder> RecognizePartStart(TIdMessage &message, std::string_view line) const override;
};
