#pragma once

#include <string>
#include <string_view>

namespace kestrane {

// The text extension that names downloaded files.
class NSStringSHA1 {
public:
    // The SHA-1 of the text's UTF-8 bytes as 40 lower-case hexadecimal digits.
    static std::string sha1(std::string_view text);
};

}  // namespace kestrane
