#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"

namespace kestrane {

// The option record of the drawers: widths, shadow, gestures, stretching,
// centre interaction, animation and its duration. Loading a dictionary
// changes only what it names, so options loaded later add to earlier ones.
class DrawerOptions {
public:
    static std::shared_ptr<DrawerOptions> defaults();

    // Reads "left.widthOfDrawerInPixels", "right.widthOfDrawerInPixels" and
    // the "options" keys; absent and null keys leave their values alone;
    // numbers and booleans may come as numeric text.
    void loadFromDictionary(const platform::foundation::Dictionary& dictionary);

    int64_t leftWidthOfDrawerInPixels = 280;
    int64_t rightWidthOfDrawerInPixels = 280;
    int64_t widthOfLayerInPixels = 0;
    bool showShadow = true;
    std::optional<std::vector<std::string>> openGestures =
        std::vector<std::string>{"PanNavBar", "PanCenterView", "PanBezelCenterView"};
    std::optional<std::vector<std::string>> closeGestures = std::vector<std::string>{
        "PanNavBar", "PanCenterView", "PanBezelCenterView", "TapNavBar", "TapCenterView", "PanDrawerView"};
    bool stretchDrawer = false;
    std::string centerViewInteractionMode = "None";
    std::string animation = "slide";
    double animationDuration = 0.3;
    double parallaxFactor = 0;
};

}  // namespace kestrane
