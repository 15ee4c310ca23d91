// Saving attachments: the stored file of an attachment (its decoded content in the temporary
// directory) copied to where the user wants it, under a name that cannot reach outside that place.
#pragma once

#include "common/IdException.h"
#include "message/Attachments.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TIdMessage;

// A copy that failed; the text names the file and gives the system's reason.
class EAttachmentSave : public Exception
{
    using Exception::Exception;
};

// The name an attachment is saved under, from the name it is listed under (code-page text, made safe
// by SafeFileName): the same name in UTF-8, at most 255 bytes (cut at a character, the extension
// kept). A name given by the message is made safe first, "attachment" when nothing is left of it.
std::string SafeAttachmentName(std::string_view name);

// A safe name with " (n)" before its extension, still at most 255 bytes; n = 0 gives the name itself.
std::string NumberedName(const std::string &safeName, int n);

// Copies an attachment's stored file to target (a path the user chose), replacing what is there
// only once the copy is complete. Raises EAttachmentSave.
void SaveAttachmentAs(const std::string &storedPath, const std::string &target);

// Copies a stored file to a new file at path, as os::CopyFileToNew does: false with the reason in
// error when it fails, and exists true when that was because path is taken.
using TNewFileCopy
    = std::function<bool(const std::string &stored, const std::string &path, std::string &error, bool &exists)>;

// Copies the stored file of every attachment of the message (AttachmentRecords) into folder, each
// under the name it is listed under, never replacing a file: a name that is taken gets " (1)", " (2)" and so on. Within
// one save the numbers of a name go on from the last one it gave that name, so each copy of a name tries the names
// after the one before it only. Removes each stored file once its copy is complete, and calls saved with each path as
// soon as that file is complete. Raises EAttachmentSave; the files saved before stay, and so do the stored files of the
// attachments not saved, which are then their only copies. copy makes each file (a test counts its tries).
void SaveMessageAttachments(const TIdMessage &message, const std::string &folder,
    const std::function<void(const std::string &)> &saved, const TNewFileCopy &copy = {});

// The same for the given attachments; with keepStored, their stored files stay (the window still
// lists them, to save or open again).
void SaveAttachmentRecords(const std::vector<TAttachmentRecord> &records, const std::string &folder,
    const std::function<void(const std::string &)> &saved, bool keepStored, const TNewFileCopy &copy = {});
