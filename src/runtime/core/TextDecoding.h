#pragma once

#include <string>
#include <string_view>

namespace kestrane {

// Text files whose encoding is not declared, read as the platform reads them.
class TextDecoding {
public:
    // True when the bytes are well-formed UTF-8.
    static bool isValidUTF8(std::string_view bytes);
    // The text as UTF-8: a byte-order mark decides UTF-8 or UTF-16 (little or
    // big end; the mark is dropped); without one, valid UTF-8 stays as it is
    // and anything else is read as ISO Latin-1.
    static std::string decodeDetectingEncoding(std::string_view bytes);
};

}  // namespace kestrane
