#pragma once

#include <memory>
#include <string>

#include "platform/uikit/Geometry.h"

namespace platform::uikit {
class UIImage;
class UIImageView;
class UIView;
}  // namespace platform::uikit

namespace kestrane {

// A picture of everything the application shows: all its windows on the main
// screen, drawn at the screen's scale.
class ScreenshotService {
public:
    static std::shared_ptr<platform::uikit::UIImage> takeScreenshot();
    // "data:image/png;base64,..." when `format` is exactly "png", otherwise
    // "data:image/jpeg;base64,..." at quality 0.6.
    static std::string takeScreenshotAsBase64EncodedString(const std::string& format);
    // Cropped to a rectangle in points; none when the rectangle lies wholly outside.
    static std::shared_ptr<platform::uikit::UIImage> takeScreenshotWithBounds(platform::uikit::CGRect bounds);
    // The part of the screen the view covers, in an image view framed where the
    // view lies in its window; the zero rectangle (and no picture) for no view.
    static std::shared_ptr<platform::uikit::UIImageView> screenshotImageViewFromView(
        const std::shared_ptr<platform::uikit::UIView>& view);
};

}  // namespace kestrane
