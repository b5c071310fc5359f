#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"

namespace kestrane {

// The still picture that covers the window while an application starts: an
// image view filled with the picture chosen once, when the view is made, for
// the device class, the screen size, the orientation and the display scale:
// the application's own under "shared/assets/", else the bundle's launch
// picture. It takes no part in touch blocking, timing or the status bar.
class SplashScreenView : public platform::uikit::UIImageView {
public:
    SplashScreenView();
    static std::shared_ptr<SplashScreenView> create() { return std::make_shared<SplashScreenView>(); }

    // The picture of `resolveImagePath`, decoded; none when there is no such
    // file or it does not decode.
    static std::shared_ptr<platform::uikit::UIImage> getImageInCorrectOrientation();
    // The full path of the picture to show, or none.
    static std::optional<std::string> resolveImagePath();

    std::string className() const override { return "SplashScreenView"; }
};

}  // namespace kestrane
