#include "pop3/IdHashMessageDigest.h"

#include "common/IdException.h"

#include <openssl/evp.h>

std::string TIdHashMessageDigest5::Hash(std::string_view data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr) != 1)
        throw EIdException("MD5 digest failed");
    return std::string(reinterpret_cast<const char *>(digest), length);
}

std::string TIdHashMessageDigest5::AsHex(std::string_view data)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string digest = Hash(data);
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (unsigned char byte : digest) {
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0F]);
    }
    return hex;
}
