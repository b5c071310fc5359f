#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string_view>

namespace platform::uikit {

// A colour in RGBA components from 0 to 1. Where the platform allows "no
// colour" the runtime uses std::optional<UIColor>.
struct UIColor {
    double red = 0, green = 0, blue = 0, alpha = 1;

    static UIColor colorWithRGBA(double r, double g, double b, double a) { return {r, g, b, a}; }
    static UIColor colorWithWhite(double white, double a) { return {white, white, white, a}; }
    static UIColor blackColor() { return {0, 0, 0, 1}; }
    static UIColor whiteColor() { return {1, 1, 1, 1}; }
    static UIColor grayColor() { return {0.5, 0.5, 0.5, 1}; }
    static UIColor clearColor() { return {0, 0, 0, 0}; }

    // Colours from hexadecimal text, the system's one parser. An optional
    // leading "#", then by the number of digits: RGB, ARGB, RRGGBB or AARRGGBB
    // (a one-digit component is doubled). Any other length is read as one
    // hexadecimal number whose low 24 bits give red, green and blue, with alpha
    // 1. No text at all (nullopt) gives black with alpha 0.
    static UIColor colorWithHexString(std::optional<std::string_view> hexString);
    // The component of `length` (1 or 2) digits at `start`, as a fraction of 255.
    static double hexColorComponent(std::string_view string, size_t start, size_t length);

    bool operator==(const UIColor&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const UIColor& c) {
    return out << "UIColor(" << c.red << ", " << c.green << ", " << c.blue << ", " << c.alpha << ")";
}

}  // namespace platform::uikit
