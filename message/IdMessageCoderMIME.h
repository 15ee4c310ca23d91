// MIME part decoding: the parts of a multipart body, delimited by boundary lines, and the body of a
// single-part message whose whole body is base64 or quoted-printable.
#pragma once

#include "message/IdMessageCoder.h"

#include <optional>
#include <string>

class TIdMessageDecoderMIME : public TIdMessageDecoder
{
public:
    // Takes the message's current boundary; the part is whole-body encoded when the message's own
    // transfer encoding is base64 or quoted-printable.
    explicit TIdMessageDecoderMIME(TIdMessage &owner);

    // A body line the caller has read already; handed out before anything is read from Lines.
    // An empty line is a line too: a blank first line of a whole-body part.
    std::optional<std::string> PendingLine;
    // The boundary whose lines delimit this part.
    std::string BoundaryText;
    // The message's own header describes the part, which has no header lines of its own.
    bool WholeBodyEncoded = false;

    // Reads the part's header into PartHeaderList ("name=value", folded lines joined with a space),
    // pushes the boundary of a nested multipart, and classifies the part as text or attachment.
    void ReadPartHeader() override;
    // Decodes the body up to the next boundary line (returning that part's decoder), the closing
    // boundary line (popping the boundary) or the message's end.
    std::unique_ptr<TIdMessageDecoder> ReadPartBody(TStream &destination, bool &messageEnded) override;

private:
    void Classify(std::string_view contentType, std::string_view contentDisposition);
    bool KeptAsFile(std::string_view contentType) const;
    // Whether a line ends the part's header (see EndsHeader of the message).
    bool EndsHeader(std::string_view line) const;
    // The pending line, else the next of Lines; false at the message's end.
    bool TakeLine(std::string &line);
};

class TIdMessageDecoderInfoMIME : public TIdMessageDecoderInfo
{
public:
    // A boundary line of the current multipart, or the first body line of a whole-body encoded message.
    std::unique_ptr<TIdMessageDecoder> RecognizePartStart(TIdMessage &message, std::string_view line) const override;
};

// Whether a transfer encoding is one the whole body can be decoded from.
bool IsWholeBodyEncoding(std::string_view contentTransferEncoding);
// line equals "--" + boundary (and "--" again when closing), letters compared without regard to case.
bool IsBoundaryLine(std::string_view line, std::string_view boundary, bool closing);
