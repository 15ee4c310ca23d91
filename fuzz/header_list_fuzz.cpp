// Header lines looked up by name and stored with folding. The first input line is a field name, the
// second a value to store under it, the rest are the header lines.
#include "common/IdGlobal.h"
#include "message/IdHeaderList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

std::string WithoutBreaks(std::string_view text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 3) == "\r\n ") {
            i += 2;
            continue;
        }
        result += text[i];
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char *>(data), size);
    std::string_view name = CutToken(input, "\n");
    std::string_view value = CutToken(input, "\n");
    TIdHeaderList headers;
    headers.SetText(input);
    for (int i = -1; i <= headers.Count(); ++i)
        (void)headers.HeaderValueAt(i);
    (void)headers.HeaderValue(name);

    // Folding only inserts breaks: without them, a text free of CR reads as it went in.
    const std::string line = std::string(name) + ": " + std::string(value);
    if (line.find('\r') == std::string::npos && WithoutBreaks(WrapLine(line, "\r\n ", "\t ,", 78)) != line)
        std::abort();

    headers.StoreHeader(name, value);
    (void)headers.HeaderValue(name);
    headers.StoreHeader(name, "");
    return 0;
}
