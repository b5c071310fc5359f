#pragma once

#include <string>
#include <string_view>

namespace kestrane {

// The data extension's Base64 functions, over the one codec
// (platform::foundation::Base64, which tells the rules).

// With `separateLines`, lines of 64 characters separated by CR LF.
std::string NVNewBase64Encode(std::string_view bytes, bool separateLines);
// Lenient: characters outside the alphabet are skipped.
std::string NVNewBase64Decode(std::string_view text);

// Base64 operations added to data (bytes held in a string).
class NSDataNVBase64 {
public:
    // With line breaks.
    static std::string base64EncodedString(std::string_view data) { return NVNewBase64Encode(data, true); }
    static std::string dataFromBase64String(std::string_view text) { return NVNewBase64Decode(text); }
};

}  // namespace kestrane
