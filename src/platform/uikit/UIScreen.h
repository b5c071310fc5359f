#pragma once

#include <memory>
#include <optional>

#include "platform/uikit/Geometry.h"

namespace platform::uikit {

// The main screen's facts. Defaults to a 375 x 667 point phone screen at 2x;
// tests set other screens.
class UIScreen {
public:
    static std::shared_ptr<UIScreen> mainScreen();

    CGRect bounds() const { return bounds_; }
    void setBounds(CGRect bounds) { bounds_ = bounds; }
    // Absent on a screen that does not report a scale.
    std::optional<double> scale() const { return scale_; }
    void setScale(std::optional<double> scale) { scale_ = scale; }

private:
    CGRect bounds_{0, 0, 375, 667};
    std::optional<double> scale_ = 2.0;
};

}  // namespace platform::uikit
