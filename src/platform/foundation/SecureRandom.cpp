/*
 * Draws bytes from getrandom(2) and turns sixteen of them into a lower-case version 4 UUID string,
 * so fill is the only source of randomness here.
 */
#include "platform/foundation/SecureRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace platform::foundation {

void SecureRandom::fill(void* bytes, size_t size) {
    auto* out = static_cast<unsigned char*>(bytes);
    while (size > 0) {
        // A call may return fewer bytes than asked or be interrupted by a signal; the loop retries
        // on EINTR and goes on from where the last read stopped.
        ssize_t got = getrandom(out, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        out += got;
        size -= static_cast<size_t>(got);
    }
}

std::string SecureRandom::uuidV4() {
    uint8_t b[16];
    fill(b, sizeof b);
    // Byte 6's high nibble becomes 4, the version, and byte 8's top two bits become 10, the
    // variant.
    b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kDigits[b[i] >> 4];
        text += kDigits[b[i] & 0x0f];
    }
    return text;
}

}  // namespace platform::foundation
