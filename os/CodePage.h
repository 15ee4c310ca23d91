// The system's 8-bit code page: which bytes lead a double-byte character.
// Every text of the program is a byte string in this code page; 950 (Big5) unless set otherwise.
#pragma once

#include <array>
#include <cstdint>

namespace os
{

int SystemCodePage();
void SetSystemCodePage(int codePage);

// Whether the code page has double-byte characters at all (932, 936, 949, 950).
bool IsDoubleByteCodePage();
bool IsLeadByte(std::uint8_t byte);

// IsLeadByte for every byte value at once, for the current code page. A loop that tests each byte
// of a long text looks the table up once instead of asking IsLeadByte per byte. Valid until the
// code page changes.
using LeadByteTable = std::array<bool, 256>;
const LeadByteTable &LeadBytes();

// The iconv name of the system code page, for the window backend's conversion.
const char *CodePageCharsetName();

// The code page set for as long as the object lives, and the one before put back after.
class TCodePageScope
{
public:
    explicit TCodePageScope(int codePage)
        : saved_(SystemCodePage())
    {
        SetSystemCodePage(codePage);
    }
    ~TCodePageScope() { SetSystemCodePage(saved_); }
    TCodePageScope(const TCodePageScope &) = delete;
    TCodePageScope &operator=(const TCodePageScope &) = delete;

private:
    int saved_;
};

} // namespace os
