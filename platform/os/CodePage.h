// The system's 8-bit code page: which bytes lead a double-byte character.
// Every text of the program is a byte string in this code page; 950 (Big5) unless set otherwise.
#pragma once

#include <cstdint>

namespace os
{

int SystemCodePage();
void SetSystemCodePage(int codePage);

// Whether the code page has double-byte characters at all (932, 936, 949, 950).
bool IsDoubleByteCodePage();
bool IsLeadByte(std::uint8_t byte);

// The iconv name of the system code page, for the window backend's conversion.
const char *CodePageCharsetName();

} // namespace os
