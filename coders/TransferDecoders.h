// The content decoders of the transfer encodings a body part names, found by name in one registry
// for both readings. The strict policy reads as the design does: "base64" and "quoted-printable"
// (any letter case), quoted-printable dropping an "=" that encodes nothing. The lenient policy reads
// as widespread mail is written: the name trimmed, quoted-printable keeping an "=" that encodes
// nothing as the sender's own, and a uuencoded body ("x-uuencode", "x-uue", "uuencode") as uuencode.
#pragma once

#include "coders/IdCoder.h"

#include <memory>
#include <string_view>

// How a part's lines are decoded: copied as they are; each base64 or uuencoded line alone, without
// its line end; each quoted-printable line with CR LF after it, so that a soft line break joins it
// to the next.
enum class TTransferKind { Copy, Base64, QuotedPrintable, Uuencode };

struct TTransferDecoder {
    TTransferKind Kind = TTransferKind::Copy;
    // None for Copy.
    std::unique_ptr<TIdDecoder> Decoder;
};

// The decoder of the transfer encoding name; Copy for an identity encoding ("7bit", "8bit",
// "binary", none) and for any name the policy does not know.
TTransferDecoder NewTransferDecoder(std::string_view name, TCodecPolicy policy);

// A uuencoded body, one line per call: its "begin" line and blank lines give nothing, the lines
// after it are uuencode, and nothing after its "end" line is data.
class TIdDecoderUuencodedBody final : public TIdDecoder
{
public:
    void DecodeInto(std::string_view line, TStream &destination) override;

private:
    std::unique_ptr<TIdDecoder> lines_;
    bool ended_ = false;
};
