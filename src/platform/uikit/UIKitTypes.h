#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/uikit/Geometry.h"
#include "platform/uikit/UIColor.h"

namespace platform::uikit {

// Control states as the platform numbers them; they combine by `|`.
enum UIControlState : unsigned {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1 << 0,
    UIControlStateDisabled = 1 << 1,
    UIControlStateSelected = 1 << 2,
};

// Bar metrics: the bar's height class (the landscape phone bar is shorter).
enum class UIBarMetrics { Default = 0, LandscapePhone = 1 };

enum class UIBarStyle { Default = 0, Black = 1 };

// Where a bar button item sits, for the appearance values "when contained in".
enum class UIAppearanceContainer { None, NavigationBar, NavigationController, Toolbar };

struct UIFont {
    std::string name;
    double pointSize = 17;
    bool operator==(const UIFont&) const = default;
};

struct NSShadow {
    std::optional<UIColor> shadowColor;
    CGSize shadowOffset;
    double shadowBlurRadius = 0;
    bool operator==(const NSShadow&) const = default;
};

// The text attributes of titles: colour, font and shadow, each optional.
struct UITextAttributes {
    std::optional<UIColor> foregroundColor;
    std::optional<UIFont> font;
    std::optional<NSShadow> shadow;
    bool empty() const { return !foregroundColor && !font && !shadow; }
    bool operator==(const UITextAttributes&) const = default;
};

// The attributes kept for `state`, or none.
inline UITextAttributes textAttributesForState(const std::map<UIControlState, UITextAttributes>& byState,
                                               UIControlState state) {
    auto it = byState.find(state);
    return it == byState.end() ? UITextAttributes{} : it->second;
}

}  // namespace platform::uikit
