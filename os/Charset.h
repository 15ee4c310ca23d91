// Conversion between the system code page and UTF-8, for the window backends: the program's texts
// stay code-page bytes everywhere else, and only what reaches the screen or terminal is converted.
#pragma once

#include <string>
#include <string_view>

namespace os
{

// Code-page bytes to UTF-8. Never fails: a byte sequence the code page does not define becomes one
// U+FFFD. A lead byte followed by a byte above ASCII counts as one character, so that the trail byte
// of a broken double-byte character does not start another; an ASCII byte after a broken lead byte
// is never taken with it ("M", 0xFC, "ller" shows as "M", U+FFFD, "ller").
std::string CodePageToUtf8(std::string_view bytes);

// UTF-8 to code-page bytes. Never fails: a character the code page lacks, or malformed UTF-8,
// becomes "?".
std::string Utf8ToCodePage(std::string_view utf8);

} // namespace os
