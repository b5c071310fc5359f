#pragma once

#include <string>

namespace platform::foundation {

// Random (version 4) universally unique identifiers.
class UUID {
public:
    // A new identifier in the standard text form: 36 characters, upper-case
    // hexadecimal digits in groups of 8, 4, 4, 4 and 12 joined by "-".
    static std::string UUIDString();
};

}  // namespace platform::foundation
