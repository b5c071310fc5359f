/*
 * Builds the launch picture view. The constructor sizes the image view to the main screen and sets
 * its picture once. resolveImagePath picks a file name from whether the device is a tablet, the
 * status-bar orientation, whether the display is retina, and the screen's point size. It looks
 * first for the application's own file under the application folder and falls back to the bundle's
 * launch image of the matching name. getImageInCorrectOrientation decodes whatever path results.
 */
#include "runtime/core/SplashScreenView.h"

#include <filesystem>

#include "platform/foundation/Bundle.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIScreen.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/NVDevice.h"
#include "runtime/core/SafePath.h"

namespace kestrane {

using namespace platform::uikit;

namespace {

bool screenIs(const CGRect& bounds, double a, double b) {
    // Width and height match in either order, so a screen reported in landscape is recognised too:
    // bounds of 568 by 320 match screenIs(bounds, 320, 568).
    return (bounds.width() == a && bounds.height() == b) || (bounds.width() == b && bounds.height() == a);
}

}  // namespace

SplashScreenView::SplashScreenView() : UIImageView(UIScreen::mainScreen()->bounds()) {
    setImage(getImageInCorrectOrientation());
}

std::shared_ptr<UIImage> SplashScreenView::getImageInCorrectOrientation() {
    auto path = resolveImagePath();
    if (!path) return nullptr;
    return UIImage::decodedImageWithContentsOfFile(*path);
}

std::optional<std::string> SplashScreenView::resolveImagePath() {
    bool tablet = UIDevice::currentDevice()->isPad();
    bool landscape = isLandscape(UIApplication::sharedApplication()->statusBarOrientation());
    bool retina = NVDevice::instance()->isRetinaDisplay();
    CGRect screen = UIScreen::mainScreen()->bounds();

    std::string appFile;
    std::string bundleName;
    if (tablet) {
        appFile = std::string("shared/assets/splashscreen-ipad") + (landscape ? "-Landscape" : "") +
                  (retina ? "@2x" : "") + ".png";
        bundleName = std::string("Default-") + (landscape ? "Landscape" : "Portrait") + (retina ? "@2x" : "") +
                     "~ipad";
    } else if (screenIs(screen, 320, 568)) {
        appFile = "shared/assets/splashscreen-iphone-568h@2x.png";
        bundleName = "Default-568h@2x";
    } else if (screenIs(screen, 414, 736)) {
        // Among the phone screens checked, only this size has landscape names; the 568 and 667
        // sizes use the same file in either orientation.
        appFile = std::string("shared/assets/splashscreen-iphone") + (landscape ? "-Landscape" : "") + "-736h@3x.png";
        bundleName = std::string("Default") + (landscape ? "-Landscape" : "") + "-736h@3x";
    } else if (screenIs(screen, 375, 667)) {
        appFile = "shared/assets/splashscreen-iphone-667h@2x.png";
        bundleName = "Default-667h@2x";
    } else if (retina) {
        // Phone screens of any other size are told apart by the retina flag alone.
        appFile = "shared/assets/splashscreen-iphone@2x.png";
        bundleName = "Default@2x";
    } else {
        appFile = "shared/assets/splashscreen-iphone.png";
        bundleName = "Default";
    }

    // The application folder comes from the application: joined through the one confining helper.
    auto path = SafePath::join(ApplicationPaths::instance()->applicationPath(), appFile);
    std::error_code ec;
    // The application's file is used only when it is a regular file. A join refused by SafePath,
    // or a missing file, falls through to the bundle.
    if (path && std::filesystem::is_regular_file(*path, ec)) return path;
    // The bundle is asked for the name without its extension, with "png" as the type.
    auto resource = platform::foundation::Bundle::main()->pathForResource(bundleName, "png");
    if (!resource) return std::nullopt;
    return resource->string();
}

}  // namespace kestrane
