// The reading of a whole message from its lines, with no connection below it: the header, then the
// body with its part decoders (MIME parts, base64, quoted-printable, UUE and XXE blocks), then, in
// the full reading, the view a window shows of it. The first byte picks the reading (bit 0: full) and
// whether the body is decoded at all (bit 1: NoDecode); the rest is the message, lines split at LF.
// Checks that every stored attachment lies in the private temporary directory, and that the view
// lists every name as one a folder can take.
#include "DecoderFuzzCheck.h"
#include "FuzzConnection.h"
#include "message/IdMessage.h"
#include "message/LineSource.h"
#include "message/MessageReader.h"
#include "message/MessageView.h"
#include "os/CodePage.h"
#include "os/System.h"
#include "os/TempFiles.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned flags = data[0];
    const bool full = (flags & 1) != 0;
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    TFuzzTempDir &temp = TFuzzTempDir::Instance();
    {
        os::TCodePageScope codePage(full ? 65001 : 950);
        TIdMessage message;
        message.Reading = full ? TReading::Full : TReading::Design;
        message.NoDecode = (flags & 2) != 0;
        TTextLineSource lines(text);
        try {
            if (ReadHeader(lines, message, false))
                ReadBody(lines, message);
        } catch (const Exception &) {
        }
        RequireStoredInTempDir(message);
        if (full) {
            const TMessageView view = ViewMessage(message);
            for (const TAttachmentRecord &attachment : view.Attachments)
                FuzzRequire(!attachment.Name.empty() && attachment.Name != "." && attachment.Name != ".."
                        && attachment.Name.find('/') == std::string::npos,
                    "a listed attachment name is one a folder can take");
        }
    }
    temp.Empty();
    return 0;
}
