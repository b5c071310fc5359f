/*
 * Hashes the text's bytes with OpenSSL's SHA1, then writes each of the 20 digest bytes as two
 * lower-case hex digits, high nibble first, so the result has 40 characters.
 */
#include "runtime/legacy/NSStringSHA1.h"

#include <openssl/sha.h>

namespace kestrane {

std::string NSStringSHA1::sha1(std::string_view text) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * SHA_DIGEST_LENGTH);
    for (unsigned char byte : digest) {
        hex.push_back(kHex[byte >> 4]);
        hex.push_back(kHex[byte & 0xF]);
    }
    return hex;
}

}  // namespace kestrane
