// The attachments of a message as the reader lists and saves them: one record each, from which the
// window's list, its save dialog and the console's --save-attachments all take the name, so a name
// listed is the name saved (up to " (1)" where the folder holds one already).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TIdMessage;

struct TAttachmentRecord {
    // The name to list and save it under (SafeFileName), code-page text.
    std::string Name;
    // The file that holds its decoded content; empty for an attachment without bytes, which has none.
    std::string StoredPath;
    std::int64_t Size = 0;
    std::string ContentType;
    // Why the attachment could not be read whole ("a base64 line is cut short"); empty when it was.
    // Its file holds what could be read, and it is listed with " (damaged)" after its name.
    std::string Damage;
};

// One record per stored attachment of the message, in the order of its parts.
std::vector<TAttachmentRecord> AttachmentRecords(const TIdMessage &message);

// A file name as a message gives it (code-page text), made safe to list and to save under: its last
// path part (after "/", "\" or a drive's ":"); control bytes, and where the code page is UTF-8 also
// the C1 controls and the format characters (bidirectional marks and isolates, zero-width ones) as
// "_"; in UTF-8 composed (NFC); without leading dots and blanks; a leading "-" as "_"; at most 255
// bytes, cut at a character with its extension kept. Named from the content type when nothing is
// left ("image/png" gives "image.png", no type "attachment"); a message/rfc822 part ends in ".eml".
std::string SafeFileName(std::string_view givenName, std::string_view contentType);

// "Text/HTML; charset=x" gives "text/html"; no type at all is plain text.
std::string MediaType(std::string_view contentType);
