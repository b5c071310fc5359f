#pragma once

#include <string>
#include <string_view>

namespace platform::foundation {

// The one Base64 codec: the alphabet of RFC 4648 ("A"-"Z", "a"-"z", "0"-"9",
// "+", "/") with "=" padding. Bytes and text are held in strings.
class Base64 {
public:
    // Every 3 bytes give 4 characters; a final 2 bytes give 3 characters and
    // "=", a final byte 2 characters and "==". With `separateLines`, lines of 64
    // characters (48 bytes) are separated by CR LF (none after the last).
    static std::string encode(std::string_view bytes, bool separateLines = false);
    // Lenient: every character outside the alphabet is skipped wherever it
    // stands (line breaks, blanks and "=" included). Each 4 characters give 3
    // bytes; a final 2 or 3 give 1 or 2 bytes; a final single character gives
    // nothing. Never fails.
    static std::string decode(std::string_view text);
};

}  // namespace platform::foundation
