#pragma once

#include <string>
#include <string_view>

namespace kestrane {

// The one Base64 codec of the runtime: the alphabet of RFC 4648 ("A"-"Z",
// "a"-"z", "0"-"9", "+", "/") with "=" padding.

// Every 3 bytes give 4 characters; a final 2 bytes give 3 characters and "=",
// a final byte 2 characters and "==". With `separateLines`, lines of 64
// characters (48 bytes) are separated by CR LF (none after the last).
std::string NVNewBase64Encode(std::string_view bytes, bool separateLines);
// Lenient: every character outside the alphabet is skipped wherever it stands
// (line breaks, blanks and "=" included). Each 4 characters give 3 bytes; a
// final 2 or 3 give 1 or 2 bytes; a final single character gives nothing.
std::string NVNewBase64Decode(std::string_view text);

// Base64 operations added to data (bytes held in a string).
class NSDataNVBase64 {
public:
    // With line breaks.
    static std::string base64EncodedString(std::string_view data) { return NVNewBase64Encode(data, true); }
    static std::string dataFromBase64String(std::string_view text) { return NVNewBase64Decode(text); }
};

}  // namespace kestrane
