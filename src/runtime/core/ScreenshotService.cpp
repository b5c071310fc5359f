/*
 * Gives the screenshot entry points fixed empty results. Each picture method returns null, and the
 * base64 form returns only the data-URL prefix for the requested format, with no encoded bytes
 * after it.
 */
#include "runtime/core/ScreenshotService.h"

#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"

namespace kestrane {

// Drawing comes with the renderer; until then there is no picture.
std::shared_ptr<platform::uikit::UIImage> ScreenshotService::takeScreenshot() { return nullptr; }

std::string ScreenshotService::takeScreenshotAsBase64EncodedString(const std::string& format) {
    // Any format other than exactly "png", including "PNG", gets the JPEG prefix.
    return format == "png" ? "data:image/png;base64," : "data:image/jpeg;base64,";
}

std::shared_ptr<platform::uikit::UIImage> ScreenshotService::takeScreenshotWithBounds(platform::uikit::CGRect) {
    return nullptr;
}

std::shared_ptr<platform::uikit::UIImageView> ScreenshotService::screenshotImageViewFromView(
    const std::shared_ptr<platform::uikit::UIView>&) {
    return nullptr;
}

}  // namespace kestrane
