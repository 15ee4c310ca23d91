// Quoted-printable over any bytes, whole and line by line with CR LF appended as the MIME part reader
// does. No input is rejected, and no step makes more bytes than it consumes.
#include "DecoderFuzzCheck.h"
#include "coders/IdCoderQuotedPrintable.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    TIdDecoderQuotedPrintable decoder;
    TMemoryStream whole;
    decoder.DecodeInto(text, whole);
    FuzzRequire(whole.DataString().size() <= size, "never more bytes than the text");

    TMemoryStream lines;
    std::string line;
    for (std::string_view piece : FuzzLines(text)) {
        line.assign(piece).append("\r\n");
        const auto before = lines.DataString().size();
        decoder.DecodeInto(line, lines);
        FuzzRequire(lines.DataString().size() - before <= line.size(), "never more bytes than the line");
    }
    return 0;
}
