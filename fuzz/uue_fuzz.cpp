// UUE and XXE lines over any bytes: every line gives exactly the bytes its count character announces,
// fewer only when the padding character "~" stands inside the data it announces.
#include "DecoderFuzzCheck.h"
#include "coders/IdCoderUUE.h"
#include "coders/IdCoderXXE.h"

#include <string>

namespace
{

// The count a line announces, worked out apart from the decoders' tables.
std::size_t AnnouncedCount(char first, bool uue)
{
    if (uue) {
        if (first == ' ' || first == '`')
            return 0;
        return first >= 0x21 && first <= 0x5F ? static_cast<std::size_t>(first - 0x20) : 255;
    }
    constexpr std::string_view alphabet = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::size_t position = alphabet.find(first);
    return position == std::string_view::npos ? 255 : position;
}

void CheckLines(std::string_view text, TIdDecoder &decoder, bool uue)
{
    TMemoryStream stream;
    for (std::string_view line : FuzzLines(text)) {
        const auto before = stream.DataString().size();
        decoder.DecodeInto(line, stream);
        const std::size_t produced = stream.DataString().size() - before;
        if (line.empty()) {
            FuzzRequire(produced == 0, "an empty line gives nothing");
            continue;
        }
        const std::size_t count = AnnouncedCount(line[0], uue);
        const std::size_t used = count / 3 * 4 + (count % 3 != 0 ? 4 : 0);
        FuzzRequire(produced <= count, "never more than announced");
        if (line.substr(1, used).find('~') == std::string_view::npos)
            FuzzRequire(produced == count, "exactly what is announced");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    TIdDecoderUUE uue;
    CheckLines(text, uue, true);
    TIdDecoderXXE xxe;
    CheckLines(text, xxe, false);
    return 0;
}
