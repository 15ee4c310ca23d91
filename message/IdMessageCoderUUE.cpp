#include "message/IdMessageCoderUUE.h"

#include "coders/IdCoderUUE.h"
#include "coders/IdCoderXXE.h"
#include "common/IdGlobal.h"

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderInfoUUE::RecognizePartStart(
    TIdMessage &message, std::string_view line) const
{
    if (line.size() < 10 || !StartsText("begin ", line) || line[9] != ' ' || StrToIntDef(line.substr(6, 3), 0) <= 0)
        return nullptr;
    auto decoder = std::make_unique<TIdMessageDecoderUUE>(message);
    decoder->PartFileName = line.substr(10);
    decoder->PartKind = pkAttachment;
    return decoder;
}

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderUUE::ReadPartBody(TStream &destination, bool &messageEnded)
{
    messageEnded = false;
    std::unique_ptr<TIdDecoder4to3> decoder;
    std::string line;
    // The line after "begin" is taken as a block line even when it is "end" or the message ends
    // there: a block without a line names no alphabet.
    bool more = NextLine(line);
    for (;;) {
        if (!decoder && (!more || !line.empty())) {
            // A block's first line is full, so its count character names the alphabet. A block that
            // opens with an empty line is given its alphabet by the first line that is not empty.
            if (more && line[0] == 'M')
                decoder = std::make_unique<TIdDecoderUUE>();
            else if (more && line[0] == 'h')
                decoder = std::make_unique<TIdDecoderXXE>();
            else
                throw EIdException("Unrecognized UUE encoding scheme.");
        }
        if (decoder && !TrimView(line).empty() && !(line.size() == 1 && line[0] == decoder->FillChar))
            decoder->DecodeInto(line, destination);
        more = NextLine(line);
        if (!more) {
            messageEnded = true;
            return nullptr;
        }
        if (SameText(TrimView(line), "end"))
            return nullptr;
    }
}
