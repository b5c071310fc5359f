#include "runtime/ui/ScreenshotService.h"

#include "platform/foundation/Log.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/core/Base64Service.h"
#include "runtime/ui/UIImageCrop.h"

namespace kestrane {

using namespace platform::uikit;

namespace {

double mainScreenScale() {
    auto scale = UIScreen::mainScreen()->scale();
    return scale && *scale > 0 ? *scale : 1.0;
}

}  // namespace

std::shared_ptr<UIImage> ScreenshotService::takeScreenshot() {
    auto screen = UIScreen::mainScreen();
    auto context = UIGraphicsImageContext::create(screen->bounds().size, mainScreenScale());
    if (!context) return nullptr;
    // Every window sits on the main screen here; there is no other to leave out.
    for (const auto& window : UIApplication::sharedApplication()->windows()) {
        CGRect bounds = window->bounds();
        CGPoint center = window->center();
        context->saveState();
        // Windows have no transform and an anchor point in their middle.
        context->translate(center.x, center.y);
        context->translate(-bounds.size.width * 0.5, -bounds.size.height * 0.5);
        context->renderView(*window);
        context->restoreState();
    }
    return context->image();
}

std::string ScreenshotService::takeScreenshotAsBase64EncodedString(const std::string& format) {
    auto image = takeScreenshot();
    bool png = format == "png";
    std::string data;
    if (image) data = png ? UIImagePNGRepresentation(*image) : UIImageJPEGRepresentation(*image, 0.6);
    return std::string("data:image/") + (png ? "png" : "jpeg") + ";base64," + Base64Service::stringFromData(data);
}

std::shared_ptr<UIImage> ScreenshotService::takeScreenshotWithBounds(CGRect bounds) {
    auto image = takeScreenshot();
    if (!image) return nullptr;
    // The picture is in pixels: every scale maps points onto it, not only 2.
    double scale = image->scale();
    CGRect pixels(bounds.origin.x * scale, bounds.origin.y * scale, bounds.size.width * scale,
                  bounds.size.height * scale);
    return UIImageCrop::croppedToBounds(image, pixels);
}

std::shared_ptr<UIImageView> ScreenshotService::screenshotImageViewFromView(const std::shared_ptr<UIView>& view) {
    // Where the view sits in its window, so the picture is the part of the
    // screen it covers and the image view can lie over it.
    CGRect rect = view ? view->convertRectToView(view->bounds(), view->window()) : CGRectZero;
    auto imageView = UIImageView::create(takeScreenshotWithBounds(rect));
    imageView->setFrame(rect);
    return imageView;
}

}  // namespace kestrane
