// HTML to text over any bytes (made valid UTF-8 first, as the reading does): the text is valid UTF-8
// and not much longer than the HTML.
#include "DecoderFuzzCheck.h"
#include "message/HtmlText.h"
#include "os/CharsetDecoder.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string html = os::CharsetToUtf8("utf-8", std::string_view(reinterpret_cast<const char *>(data), size));
    const std::string text = HtmlToText(html);
    FuzzRequire(os::IsValidUtf8(text), "the text is valid UTF-8");
    FuzzRequire(text.size() <= 2 * html.size() + 2, "the text is not much longer than the HTML");
    return 0;
}
