#pragma once

#include <string>
#include <string_view>

namespace kestrane {

// Base64 text of bytes, for data URLs.
class Base64Service {
public:
    // The standard alphabet with "=" padding, without line breaks.
    static std::string stringFromData(std::string_view bytes);
};

}  // namespace kestrane
