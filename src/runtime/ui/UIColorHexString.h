#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/uikit/UIColor.h"

namespace kestrane {

// Colours from hexadecimal text: the one colour parser of the runtime (the
// API and the UI use it; it reads through `UIColor::colorWithHexString`, which
// the stylesheet engine uses in the platform layer).
class UIColorHexString {
public:
    // An optional leading "#", then by the number of digits: RGB, ARGB, RRGGBB
    // or AARRGGBB (a one-digit component is doubled). Any other length is read
    // as one hexadecimal number whose low 24 bits give red, green and blue, with
    // alpha 1. No text at all (nullopt) gives black with alpha 0.
    static platform::uikit::UIColor colorWithHexString(std::optional<std::string_view> hexString);
    // The component of `length` (1 or 2) digits at `start`, as a fraction of 255.
    static double colorComponentFrom(std::string_view string, size_t start, size_t length);
};

}  // namespace kestrane
