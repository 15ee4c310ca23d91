/*
 * Looks up a transfer-encoding name in a fixed registry and builds the matching line decoder, and
 * decodes a uuencoded body one line at a time. Under the lenient policy the name is trimmed first
 * and the uuencode names become visible. Quoted-printable's KeepInvalid follows the policy.
 * TIdDecoderUuencodedBody has three states: before "begin", when lines_ is empty; inside, when
 * lines_ holds a uuencode line decoder; and after "end", when ended_ is set.
 */
#include "coders/TransferDecoders.h"

#include "coders/IdCoderMIME.h"
#include "coders/IdCoderQuotedPrintable.h"
#include "coders/IdCoderUUE.h"
#include "common/IdGlobal.h"

#include <array>

namespace
{

// lenientOnly entries are skipped under the strict policy, so there "x-uue" falls through to Copy.
struct TRegistered {
    std::string_view name;
    TTransferKind kind;
    bool lenientOnly;
};

constexpr std::array<TRegistered, 5> kRegistry { {
    { "base64", TTransferKind::Base64, false },
    { "quoted-printable", TTransferKind::QuotedPrintable, false },
    { "x-uuencode", TTransferKind::Uuencode, true },
    { "x-uue", TTransferKind::Uuencode, true },
    { "uuencode", TTransferKind::Uuencode, true },
} };

} // namespace

TTransferDecoder NewTransferDecoder(std::string_view name, TCodecPolicy policy)
{
    // Only lenient reading trims, so " Base64 " is base64 there but Copy under the strict policy.
    const bool lenient = policy == TCodecPolicy::Lenient;
    if (lenient)
        name = TrimView(name);
    for (const TRegistered &entry : kRegistry) {
        if ((entry.lenientOnly && !lenient) || !SameText(name, entry.name))
            continue;
        TTransferDecoder found;
        found.Kind = entry.kind;
        switch (entry.kind) {
        case TTransferKind::Base64:
            found.Decoder = std::make_unique<TIdDecoderMIME>();
            break;
        case TTransferKind::QuotedPrintable: {
            auto quotedPrintable = std::make_unique<TIdDecoderQuotedPrintable>();
            quotedPrintable->KeepInvalid = lenient;
            found.Decoder = std::move(quotedPrintable);
            break;
        }
        case TTransferKind::Uuencode:
            found.Decoder = std::make_unique<TIdDecoderUuencodedBody>();
            break;
        case TTransferKind::Copy:
            break;
        }
        return found;
    }
    // A default TTransferDecoder is Copy with no decoder.
    return {};
}

void TIdDecoderUuencodedBody::DecodeInto(std::string_view line, TStream &destination)
{
    if (ended_)
        return;
    const std::string_view trimmed = TrimView(line);
    // An empty lines_ means no "begin" line has been seen yet, and the "begin" line itself yields
    // no bytes.
    if (!lines_) {
        // Whatever comes before the "begin" line (blank lines, a note) is no data.
        if (StartsText("begin ", trimmed))
            lines_ = std::make_unique<TIdDecoderUUE>();
        return;
    }
    // "END" in any case, with blanks around it, also ends the body, and every later call returns
    // at once.
    if (SameText(trimmed, "end")) {
        ended_ = true;
        return;
    }
    // A line of the grave accent alone (or a blank line, as a mail system may leave it) carries no
    // bytes.
    if (!trimmed.empty() && trimmed != "`")
        lines_->DecodeInto(line, destination);
}
