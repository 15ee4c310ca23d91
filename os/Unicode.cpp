/*
 * Normalizes UTF-8 text to NFC with ICU by passing it through UTF-16: decode, compose, then encode
 * back. Any failure along the way returns the input unchanged. The second function classifies a
 * code point by its general category.
 */
#include "os/Unicode.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <vector>

namespace os
{

std::string Utf8ToNfc(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    // One status flows through every call; ICU functions return at once when it already holds a
    // failure, so a failed lookup here surfaces at the first check.
    const UNormalizer2 *nfc = unorm2_getNFCInstance(&status);
    // An invalid byte becomes U+FFFD, so a broken name is still one name.
    std::vector<UChar> wide(utf8.size() + 1);
    int32_t wideLength = 0;
    u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &wideLength, utf8.data(),
        static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status))
        return std::string(utf8);
    // Composition never makes a text longer than three times its UTF-16 length.
    std::vector<UChar> composed(static_cast<std::size_t>(wideLength) * 3 + 1);
    const int32_t composedLength = unorm2_normalize(
        nfc, wide.data(), wideLength, composed.data(), static_cast<int32_t>(composed.size()), &status);
    if (U_FAILURE(status))
        return std::string(utf8);
    // Each UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for two
    // units. For example, "é" as one unit reserves 3 bytes and is trimmed to 2 below.
    std::string result(static_cast<std::size_t>(composedLength) * 3, '\0');
    int32_t resultLength = 0;
    u_strToUTF8(
        result.data(), static_cast<int32_t>(result.size()), &resultLength, composed.data(), composedLength, &status);
    if (U_FAILURE(status))
        return std::string(utf8);
    result.resize(static_cast<std::size_t>(resultLength));
    return result;
}

bool IsControlOrFormat(char32_t c)
{
    const int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

} // namespace os
