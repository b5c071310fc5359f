#include "platform/uikit/UIColor.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace platform::uikit {

namespace {

// The hexadecimal number the text begins with: reading stops at the first
// character that is not a digit, beyond 32 bits it is the largest 32-bit
// value, and no digit at all reads as 0.
uint32_t leadingHexValue(std::string_view text) {
    uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error == std::errc::result_out_of_range) return std::numeric_limits<uint32_t>::max();
    return error == std::errc() ? value : 0;
}

}  // namespace

double UIColor::hexColorComponent(std::string_view string, size_t start, size_t length) {
    std::string digits(start < string.size() ? string.substr(start, length) : std::string_view());
    if (digits.size() == 1) digits += digits;
    return leadingHexValue(digits) / 255.0;
}

UIColor UIColor::colorWithHexString(std::optional<std::string_view> hexString) {
    if (!hexString) return colorWithRGBA(0, 0, 0, 0);
    std::string_view digits = *hexString;
    if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
    switch (digits.size()) {
    case 3:
    case 4:
    case 6:
    case 8: {
        // One or two digits per component; four and eight digits lead with alpha.
        size_t width = digits.size() < 6 ? 1 : 2;
        size_t red = digits.size() % 3 == 0 ? 0 : width;
        double alpha = red == 0 ? 1.0 : hexColorComponent(digits, 0, width);
        return colorWithRGBA(hexColorComponent(digits, red, width), hexColorComponent(digits, red + width, width),
                             hexColorComponent(digits, red + 2 * width, width), alpha);
    }
    default: {
        uint32_t value = leadingHexValue(digits);
        return colorWithRGBA(((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0,
                             1.0);
    }
    }
}

}  // namespace platform::uikit
