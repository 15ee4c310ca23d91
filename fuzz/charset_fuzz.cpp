// Charset conversion over any bytes: the first byte picks a charset that mail comes in (or none, or a
// name that is no charset), the rest is the text. The result is always valid UTF-8, and no byte makes
// more than a few bytes of it.
#include "DecoderFuzzCheck.h"
#include "os/CharsetDecoder.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const char *const kCharsets[] = { "utf-8", "big5", "big5-hkscs", "gb2312", "gbk", "gb18030", "iso-8859-1",
        "iso-8859-2", "iso-8859-15", "windows-1251", "windows-1252", "koi8-r", "iso-2022-jp", "shift_jis", "euc-jp",
        "euc-kr", "us-ascii", "utf-7", "utf-16", "", "x-unknown", "UTF-8//TRANSLIT" };
    if (size == 0)
        return 0;
    const char *charset = kCharsets[data[0] % (sizeof kCharsets / sizeof kCharsets[0])];
    const std::string_view text(reinterpret_cast<const char *>(data) + 1, size - 1);
    const std::string utf8 = os::CharsetToUtf8(charset, text);
    FuzzRequire(os::IsValidUtf8(utf8), "the result is valid UTF-8");
    FuzzRequire(utf8.size() <= 4 * text.size() + 16, "a byte makes a few bytes at most");
    return 0;
}
