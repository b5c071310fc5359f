#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

// The one conversion between UTF-8 and UTF-16. Broken input never stops it:
// what cannot be read becomes U+FFFD and the rest still converts.
class TextEncoding {
public:
    static constexpr char32_t kReplacementCharacter = 0xFFFD;

    // The code point of the UTF-8 sequence at `i`, moving past it. Overlong
    // forms, encoded surrogates, values past U+10FFFF, truncated sequences and
    // stray bytes give nothing and move one byte.
    static std::optional<char32_t> nextUTF8CodePoint(std::string_view text, size_t& i);
    // True when the bytes are well-formed UTF-8.
    static bool isValidUTF8(std::string_view bytes);
    static void appendUTF8(std::string& out, char32_t code);

    // UTF-16 code units as UTF-8; a surrogate without its partner becomes U+FFFD.
    static std::string utf8FromUTF16(const uint16_t* units, size_t length);
    static std::string utf8FromUTF16(const std::vector<uint16_t>& units) {
        return utf8FromUTF16(units.data(), units.size());
    }
    // UTF-8 as UTF-16 code units; each unreadable byte becomes U+FFFD.
    static std::vector<uint16_t> utf16FromUTF8(std::string_view text);
};

}  // namespace platform::foundation
