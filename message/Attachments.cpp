#include "message/Attachments.h"

#include "common/IdGlobal.h"
#include "message/IdMessage.h"
#include "os/CodePage.h"
#include "os/Unicode.h"

#include <algorithm>

namespace
{

constexpr std::size_t kMaxName = 255; // bytes in one name, as the file systems take it
// A dot further from the end than this starts no extension, just a long name with a dot in it.
constexpr std::size_t kMaxExtension = 32;

bool IsMessageType(std::string_view type) { return type == "message/rfc822" || type == "message/global"; }

std::string NameFromType(std::string_view contentType)
{
    if (TrimView(contentType).empty())
        return "attachment";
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

// The UTF-8 name composed, with controls, format characters and invalid bytes as "_".
std::string SafeUtf8(std::string_view name)
{
    const std::string composed = os::Utf8ToNfc(name);
    std::string safe;
    safe.reserve(composed.size());
    for (std::size_t i = 0; i < composed.size();) {
        const auto lead = static_cast<unsigned char>(composed[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        length = std::min(length, composed.size() - i);
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(composed[i + k]) & 0x3F);
        if (os::IsControlOrFormat(c))
            safe += '_';
        else
            safe.append(composed, i, length);
        i += length;
    }
    return safe;
}

// The length of the longest start of name that is whole characters and at most size bytes.
std::size_t CutAtCharacter(std::string_view name, std::size_t size, bool utf8)
{
    if (name.size() <= size)
        return name.size();
    if (utf8) {
        while (size > 0 && (static_cast<unsigned char>(name[size]) & 0xC0) == 0x80)
            --size;
        return size;
    }
    std::size_t end = 0;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = os::IsLeadByte(static_cast<std::uint8_t>(name[i])) ? 2 : 1;
        if (i + length > size)
            break;
        i += length;
        end = i;
    }
    return end;
}

// Where a name's extension starts (its last dot), or the name's end when it has none.
std::size_t ExtensionStart(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kMaxExtension)
        return name.size();
    return dot;
}

} // namespace

std::string MediaType(std::string_view contentType)
{
    std::string_view rest = contentType;
    std::string type = LowerCase(TrimView(CutToken(rest, ";")));
    return type.empty() ? "text/plain" : type;
}

std::string SafeFileName(std::string_view givenName, std::string_view contentType)
{
    const bool utf8 = os::SystemCodePage() == 65001;
    std::string name = ExtractFileName(givenName);
    if (utf8) {
        name = SafeUtf8(name);
    } else {
        for (char &c : name)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                c = '_';
    }
    // A broken double-byte character can hide a "/" as its second byte; no code page has it there.
    std::replace(name.begin(), name.end(), '/', '_');
    // A name of dots is no file, and one that begins with a dot is hidden; one that begins with "-"
    // reads as an option to the commands the user runs on it.
    name.erase(0, name.find_first_not_of(". \t"));
    if (name.starts_with('-'))
        name[0] = '_';
    const bool message = IsMessageType(MediaType(contentType));
    if (TrimView(name).empty())
        name = NameFromType(contentType);
    if (message && !(name.size() >= 4 && SameText(std::string_view(name).substr(name.size() - 4), ".eml")))
        name += ".eml";
    if (name.size() <= kMaxName)
        return name;
    const std::size_t extension = ExtensionStart(name);
    const std::string_view suffix = std::string_view(name).substr(extension);
    std::string cut = name.substr(0, CutAtCharacter(name, kMaxName - suffix.size(), utf8));
    return cut.append(suffix);
}

std::vector<TAttachmentRecord> AttachmentRecords(const TIdMessage &message)
{
    std::vector<TAttachmentRecord> records;
    for (int i = 0; i < message.Parts.Count(); ++i) {
        const auto *attachment = dynamic_cast<const TIdAttachment *>(&message.Parts.Items(i));
        if (!attachment)
            continue;
        const std::string type = attachment->ContentType();
        records.push_back({ SafeFileName(attachment->AttachmentName, type), attachment->StoredPath,
            attachment->StoredSize, type, attachment->Damage });
    }
    return records;
}
