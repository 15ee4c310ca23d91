#include "message/MessageView.h"

#include "common/IdGlobal.h"
#include "message/HtmlText.h"
#include "message/IdMessage.h"

#include <algorithm>

namespace
{

// "Text/HTML; charset=x" gives "text/html"; no type at all is plain text.
std::string MediaType(std::string_view contentType)
{
    std::string_view rest = contentType;
    std::string type = LowerCase(TrimView(CutToken(rest, ";")));
    return type.empty() ? "text/plain" : type;
}

std::string NameFromType(std::string_view contentType)
{
    const std::string type = MediaType(contentType);
    struct Known {
        std::string_view type;
        std::string_view name;
    };
    static constexpr Known kKnown[] = {
        { "message/rfc822", "message.eml" },
        { "message/global", "message.eml" },
        { "message/delivery-status", "delivery-status.txt" },
        { "message/global-delivery-status", "delivery-status.txt" },
        { "message/disposition-notification", "disposition-notification.txt" },
        { "text/rfc822-headers", "headers.txt" },
        { "application/pgp-signature", "signature.asc" },
        { "application/pgp-encrypted", "encrypted.asc" },
        { "application/pkcs7-signature", "smime.p7s" },
        { "application/x-pkcs7-signature", "smime.p7s" },
        { "application/octet-stream", "attachment.bin" },
        { "text/plain", "attachment.txt" },
        { "text/html", "attachment.html" },
    };
    for (const Known &known : kKnown)
        if (type == known.type)
            return std::string(known.name);
    // "image/png" gives "image.png": a name of letters, digits and "-.+" only.
    const std::size_t slash = type.find('/');
    const bool tidy = std::all_of(type.begin(), type.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '+' || c == '/';
    });
    if (slash == std::string::npos || slash == 0 || slash + 1 == type.size() || !tidy || type.size() > 64
        || type.find('/', slash + 1) != std::string::npos)
        return "attachment.bin";
    std::string name = type;
    name[slash] = '.';
    return name;
}

} // namespace

std::string SafeFileName(std::string_view givenName)
{
    std::string name;
    // The last segment: a name is never a path, whoever wrote it.
    const std::size_t slash = givenName.find_last_of("/\\");
    std::string_view last = slash == std::string_view::npos ? givenName : givenName.substr(slash + 1);
    for (char c : last)
        name += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '_' : c;
    const std::string_view trimmed = TrimView(name);
    if (trimmed.empty() || trimmed == "." || trimmed == "..")
        return {};
    return name;
}

std::string AttachmentDisplayName(std::string_view givenName, std::string_view contentType)
{
    std::string name = SafeFileName(givenName);
    return name.empty() ? NameFromType(contentType) : name;
}

TMessageView ViewMessage(TIdMessage &message)
{
    TMessageView view;
    TStringList *plain = nullptr;
    const TStringList *html = nullptr;
    const std::string bodyType = MediaType(message.ContentType);
    if (!bodyType.starts_with("multipart/") && !message.Body.Empty()) {
        if (bodyType == "text/html")
            html = &message.Body;
        else
            plain = &message.Body;
    }
    for (int i = 0; i < message.Parts.Count(); ++i) {
        TIdMessagePart &part = message.Parts.Items(i);
        if (const auto *attachment = dynamic_cast<const TIdAttachment *>(&part)) {
            view.Attachments.push_back(
                { AttachmentDisplayName(attachment->AttachmentName, part.ContentType()), attachment->StoredPath });
            continue;
        }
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
        } else {
            view.Attachments.push_back({ NameFromType(type), {} });
        }
    }
    if (plain) {
        view.Text = std::move(*plain);
    } else if (html) {
        THtmlText parser;
        for (std::string_view line : *html) {
            parser.Add(line);
            parser.Add("\n");
        }
        view.Text.SetText(parser.Finish());
    } else {
        // Nothing readable among the parts: what came before them, as the body lines are.
        view.Text = std::move(message.Body);
    }
    return view;
}
