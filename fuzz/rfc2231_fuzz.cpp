// Header values and their parameters read as Unicode, over any bytes: encoded words, RFC 2231 forms
// and the attachment name made of them. The texts are valid UTF-8, the decoded value holds no NUL,
// and the name is never a path nor holds a control byte.
#include "DecoderFuzzCheck.h"
#include "coders/ParameterValue.h"
#include "coders/UnicodeHeader.h"
#include "message/Attachments.h"
#include "os/CharsetDecoder.h"
#include "os/CodePage.h"

#include <algorithm>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view value(reinterpret_cast<const char *>(data), size);
    const std::string decoded = DecodeHeaderToUtf8(value);
    FuzzRequire(os::IsValidUtf8(decoded), "a decoded value is valid UTF-8");
    FuzzRequire(decoded.find('\0') == std::string::npos, "a decoded value holds no NUL");

    // The names of the full reading, which is where RFC 2231 names are read.
    os::TCodePageScope codePage(65001);
    for (const char *parameter : { "filename", "name" }) {
        const std::optional<std::string> found = ParameterValueUtf8(value, parameter);
        if (!found)
            continue;
        FuzzRequire(os::IsValidUtf8(*found), "a parameter is valid UTF-8");
        const std::string name = SafeFileName(*found, value);
        FuzzRequire(!name.empty() && name != "." && name != "..", "a name is a name");
        FuzzRequire(name.find_first_of("/\\") == std::string::npos, "a name is no path");
        FuzzRequire(std::none_of(name.begin(), name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
            "a name holds no control byte");
    }
    return 0;
}
