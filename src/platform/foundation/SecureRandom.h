#pragma once

#include <cstddef>
#include <string>

namespace platform::foundation {

// Randomness from the operating system's generator (getrandom(2)), fit for
// keys and identifiers that must not be guessed.
class SecureRandom {
public:
    // Fills `size` bytes at `bytes`; throws std::system_error when the system cannot.
    static void fill(void* bytes, size_t size);
    // A version 4 UUID in lower case, as web pages get it ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx").
    static std::string uuidV4();
};

}  // namespace platform::foundation
