#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/UIView.h"

namespace kestrane {

// The still picture that covers the window while an application starts. The
// picture is chosen once, when the view is made, for the device class, the
// screen size, the orientation and the display scale: the application's own
// under "shared/assets/", else the bundle's launch picture.
class SplashScreenView : public platform::uikit::UIView {
public:
    SplashScreenView();
    static std::shared_ptr<SplashScreenView> create() { return std::make_shared<SplashScreenView>(); }

    // The picture's file, absent when there is none (the view then shows nothing).
    const std::optional<std::string>& imagePath() const { return imagePath_; }

    static std::optional<std::string> resolveImagePath();

    std::string className() const override { return "SplashScreenView"; }

private:
    std::optional<std::string> imagePath_;
};

}  // namespace kestrane
