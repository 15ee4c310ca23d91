// What the reading mode that keeps texts in Unicode shows of a message read whole: its own text and
// every attachment, found in the parts as other readers find them.
#pragma once

#include "common/StringList.h"
#include "message/Attachments.h"

#include <vector>

class TIdMessage;

struct TMessageView {
    // The text: the body lines of a single-part message, or the first text/plain part that is no
    // attachment, parts taken in the order they came (depth first); so in an alternative the plain
    // part wins. Without one, the first HTML part (or HTML body) turned into text. Lines of the
    // message are taken from it, not copied: the body or part they came from is left empty.
    TStringList Text;
    // The first HTML part (or HTML body) as it came, its lines joined by LF; empty without one, and
    // unless asked for, also when the text comes from a plain part. For a window that shows HTML
    // formatted rather than as the text above.
    std::string Html;
    // Every attachment, in order, as it is saved: read this way, every part that is neither text
    // nor HTML is one (a forwarded message, a delivery status, a signature).
    std::vector<TAttachmentRecord> Attachments;
    // Empty when every part was read whole; else one sentence on the first damaged part and how
    // many more there are, for a warning: the view shows what could be read of them.
    std::string DamageWarning;
};

// How an attachment is listed: its name, with " (damaged)" after it when it could not be read whole.
std::string ListedName(const TAttachmentRecord &attachment);

// keepHtml: the view keeps its HTML also where a plain part gives the text, for a window that shows
// it; without, a View copies the HTML only where its text is read from it.
TMessageView ViewMessage(TIdMessage &message, bool keepHtml = false);
