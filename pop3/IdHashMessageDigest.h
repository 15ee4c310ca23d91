// MD5 (RFC 1321), used for the APOP login's digest.
#pragma once

#include <string>
#include <string_view>

class TIdHashMessageDigest5
{
public:
    // The 16 digest bytes of data.
    static std::string Hash(std::string_view data);
    // The digest as 32 lower-case hexadecimal digits, high half of each byte first.
    static std::string AsHex(std::string_view data);
};
