#include "app/AttachmentFiles.h"

#include "message/Attachments.h"
#include "message/IdMessage.h"
#include "os/Charset.h"
#include "os/File.h"
#include "os/FileCopy.h"

#include <unordered_map>

namespace
{

constexpr std::size_t kMaxName = 255; // bytes in one name, as the file systems take it
// A dot further from the end than this starts no extension, just a long name with a dot in it.
constexpr std::size_t kMaxExtension = 32;

// The longest start of text that is whole UTF-8 characters and at most size bytes.
std::string_view CutAtCharacter(std::string_view text, std::size_t size)
{
    if (text.size() <= size)
        return text;
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
        --size;
    return text.substr(0, size);
}

// Where a name's extension starts (its last dot), or the name's end when it has none.
std::size_t ExtensionStart(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kMaxExtension)
        return name.size();
    return dot;
}

std::string WithinLimit(std::string_view stem, std::string_view suffix, std::string_view extension)
{
    std::string name(CutAtCharacter(stem, kMaxName - suffix.size() - extension.size()));
    return name.append(suffix).append(extension);
}

} // namespace

std::string SafeAttachmentName(std::string_view name)
{
    // Made safe again: a safe name stays as it is, and one a caller took from elsewhere becomes one.
    std::string utf8 = os::CodePageToUtf8(SafeFileName(name, {}));
    // The name holds no "/" in the code page, but a byte that is not one of its characters must not
    // become one either.
    for (char &c : utf8)
        if (c == '/')
            c = '_';
    const std::size_t extension = ExtensionStart(utf8);
    return WithinLimit(std::string_view(utf8).substr(0, extension), {}, std::string_view(utf8).substr(extension));
}

std::string NumberedName(const std::string &safeName, int n)
{
    if (n == 0)
        return safeName;
    const std::size_t extension = ExtensionStart(safeName);
    return WithinLimit(std::string_view(safeName).substr(0, extension), " (" + std::to_string(n) + ")",
        std::string_view(safeName).substr(extension));
}

void SaveAttachmentAs(const std::string &storedPath, const std::string &target)
{
    std::string error;
    if (!os::CopyFileReplacing(storedPath, target, error))
        throw EAttachmentSave(os::Utf8ToCodePage(target) + ": " + error);
}

void SaveMessageAttachments(const TIdMessage &message, const std::string &folder,
    const std::function<void(const std::string &)> &saved, const TNewFileCopy &copy)
{
    SaveAttachmentRecords(AttachmentRecords(message), folder, saved, false, copy);
}

void SaveAttachmentRecords(const std::vector<TAttachmentRecord> &records, const std::string &folder,
    const std::function<void(const std::string &)> &saved, bool keepStored, const TNewFileCopy &copy)
{
    // Enough numbers for any message; past them something else fills the folder.
    constexpr int kMaxNumber = 10000;
    const TNewFileCopy copyToNew = copy ? copy : TNewFileCopy(os::CopyFileToNew);
    const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
    // The first number not tried yet, per safe name. A number tried once is taken, by this save or
    // by a file that was there: trying it again for the next copy could only fail, and starting
    // each copy from 0 made saving k copies of one name take k * k / 2 tries.
    std::unordered_map<std::string, int> nextNumber;
    for (const TAttachmentRecord &attachment : records) {
        const std::string name = SafeAttachmentName(attachment.Name);
        int &n = nextNumber[name];
        for (;; ++n) {
            const std::string path = prefix + NumberedName(name, n);
            std::string error;
            bool exists = false;
            if (copyToNew(attachment.StoredPath, path, error, exists)) {
                // The copy is the user's now; the stored file would only fill the temporary
                // directory, one more on every run. One that cannot go stays, as every stored file
                // does without this. (An attachment without bytes has none.)
                if (!keepStored && !attachment.StoredPath.empty())
                    os::RemoveFile(attachment.StoredPath);
                saved(path);
                ++n;
                break;
            }
            if (!exists || n >= kMaxNumber)
                throw EAttachmentSave(os::Utf8ToCodePage(path) + ": " + error);
        }
    }
}
