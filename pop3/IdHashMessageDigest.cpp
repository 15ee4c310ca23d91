#include "pop3/IdHashMessageDigest.h"

#include "common/IdException.h"

// OpenSSL's own MD5 functions, which its 3.0 marks as deprecated in favour of the EVP interface. The
// EVP interface first sets up the library (its configuration file, its providers), which touches
// 2 MB of its code: more than the reader needs for anything else when it does not speak TLS, to hash
// a cache file's name and contents. The MD5 functions need no setup.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

std::string TIdHashMessageDigest5::Hash(std::string_view data)
{
    unsigned char digest[MD5_DIGEST_LENGTH];
    MD5_CTX context;
    if (MD5_Init(&context) != 1 || MD5_Update(&context, data.data(), data.size()) != 1
        || MD5_Final(digest, &context) != 1)
        throw EIdException("MD5 digest failed");
    return std::string(reinterpret_cast<const char *>(digest), sizeof digest);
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
