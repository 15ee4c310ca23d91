// Base64 over any bytes: a text of uneven length fails before anything is written; any other decodes
// to three bytes a group at most, and decodes the same when cut into group-aligned pieces.
#include "DecoderFuzzCheck.h"
#include "coders/IdCoderMIME.h"
#include "common/IdException.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    TIdDecoderMIME decoder;
    TMemoryStream whole(std::string("prefix"));
    whole.Seek(0, TSeekOrigin::soEnd);
    try {
        decoder.DecodeInto(text, whole);
    } catch (const EIdException &) {
        FuzzRequire(size % 4 != 0, "only an uneven text fails");
        FuzzRequire(whole.DataString() == "prefix", "a failing text writes nothing");
        return 0;
    }
    FuzzRequire(size % 4 == 0, "an uneven text fails");
    const std::string_view bytes = std::string_view(whole.DataString()).substr(6);
    FuzzRequire(bytes.size() <= size / 4 * 3 && bytes.size() >= size / 4, "one to three bytes a group");

    // The first byte picks a piece size in groups; the decoder keeps nothing between calls.
    const std::size_t piece = size == 0 ? 4 : (data[0] % 8 + 1) * 4;
    TMemoryStream pieces;
    for (std::size_t at = 0; at < size; at += piece)
        decoder.DecodeInto(text.substr(at, piece), pieces);
    FuzzRequire(pieces.DataString() == bytes, "group-aligned pieces decode like the whole");
    return 0;
}
