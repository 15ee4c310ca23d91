// What the reading mode that keeps texts in Unicode shows of a message read whole: its own text and
// every attachment, found in the parts as other readers find them.
#pragma once

#include "common/StringList.h"

#include <string>
#include <string_view>
#include <vector>

class TIdMessage;

struct TMessageView {
    // The text: the body lines of a single-part message, or the first text/plain part that is no
    // attachment, parts taken in the order they came (depth first); so in an alternative the plain
    // part wins. Without one, the first HTML part (or HTML body) turned into text. Lines of the
    // message are taken from it, not copied: the body or part they came from is left empty.
    TStringList Text;
    // One name per attachment, in order: the stored attachments, and every part that is neither the
    // text nor another text/plain or text/html part (a forwarded message, a delivery status, a
    // signature). A part without a name is named from its type ("message.eml"). StoredPath is the
    // attachment's file; empty for a part the message keeps as text, which has none.
    struct TAttachment {
        std::string Name;
        std::string StoredPath;
    };
    std::vector<TAttachment> Attachments;
};

TMessageView ViewMessage(TIdMessage &message);

// A file name as a message gives it, made safe to show and to save under: its last segment ("../x"
// gives "x"), control bytes and NUL as "_"; empty when that leaves nothing, "." or "..".
std::string SafeFileName(std::string_view givenName);

// The name an attachment is listed and saved under: the last segment of the name it gives ("../x"
// gives "x"), control bytes and NUL as "_"; from its content type when that leaves nothing.
std::string AttachmentDisplayName(std::string_view givenName, std::string_view contentType);
