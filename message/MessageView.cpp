/*
 * Builds what the reader shows of a fully read message: the text, an optional HTML copy, the
 * attachment list and a warning about damaged parts.
 */
#include "message/MessageView.h"

#include "common/IdGlobal.h"
#include "message/HtmlText.h"
#include "message/IdMessage.h"

namespace
{

// With three damaged parts, the first a text part, this gives "A text part of the message is
// damaged (...), and so are 2 more of its parts; what could be read is shown."
std::string DamageWarning(const TIdMessage &message)
{
    std::string first;
    int damaged = 0;
    for (int i = 0; i < message.Parts.Count(); ++i) {
        const TIdMessagePart &part = message.Parts.Items(i);
        if (part.Damage.empty())
            continue;
        // The post-increment counts every damaged part, but only the first, seen while damaged was
        // still 0, is described.
        if (damaged++ > 0)
            continue;
        if (const auto *attachment = dynamic_cast<const TIdAttachment *>(&part))
            first = "The attachment \"" + SafeFileName(attachment->AttachmentName, part.ContentType()) + "\"";
        else
            first = "A text part";
        first += " of the message is damaged (" + part.Damage + ")";
    }
    if (damaged == 0)
        return {};
    if (damaged > 1)
        first += ", and so are " + std::to_string(damaged - 1) + " more of its parts";
    return first + "; what could be read is shown.";
}

} // namespace

std::string ListedName(const TAttachmentRecord &attachment)
{
    return attachment.Damage.empty() ? attachment.Name : attachment.Name + " (damaged)";
}

TMessageView ViewMessage(TIdMessage &message, bool keepHtml)
{
    TMessageView view;
    TStringList *plain = nullptr;
    const TStringList *html = nullptr;
    const std::string bodyType = MediaType(message.ContentType);
    // A multipart body's own lines are a preamble, so they are never taken as the text.
    if (!bodyType.starts_with("multipart/") && !message.Body.Empty()) {
        if (bodyType == "text/html")
            html = &message.Body;
        else
            plain = &message.Body;
    }
    view.Attachments = AttachmentRecords(message);
    view.DamageWarning = DamageWarning(message);
    for (int i = 0; i < message.Parts.Count(); ++i) {
        TIdMessagePart &part = message.Parts.Items(i);
        auto *text = dynamic_cast<TIdText *>(&part);
        if (!text)
            continue;
        const std::string type = MediaType(part.ContentType());
        // A nested multipart holds the parts that follow it; its own text is a preamble.
        if (type.starts_with("multipart/"))
            continue;
        if (type == "text/plain") {
            if (!plain)
                plain = &text->TextLines;
        } else if (type == "text/html") {
            if (!html)
                html = &text->TextLines;
        }
    }
    // The copy is made when the caller asks for it, or when it is the only source of the text.
    if (html && (keepHtml || !plain)) {
        // One copy of the HTML, with its line ends: the window may show it formatted, and its text
        // is read from it.
        view.Html.reserve(html->Bytes() + static_cast<std::size_t>(html->Count()));
        for (std::string_view line : *html)
            view.Html.append(line).append(1, '\n');
    }
    if (plain) {
        // The move leaves the body or the part's TextLines empty.
        view.Text = std::move(*plain);
    } else if (html) {
        // Reached only when html was set and plain was not, so the condition above has already
        // filled view.Html.
        view.Text.SetText(HtmlToText(view.Html));
    } else {
        // Nothing readable among the parts: what came before them, as the body lines are.
        view.Text = std::move(message.Body);
    }
    return view;
}
