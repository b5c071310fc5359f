#pragma once

#include <ostream>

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

    bool operator==(const UIColor&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const UIColor& c) {
    return out << "UIColor(" << c.red << ", " << c.green << ", " << c.blue << ", " << c.alpha << ")";
}

}  // namespace platform::uikit
