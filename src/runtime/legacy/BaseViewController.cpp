/*
 * Picks the tablet or phone interface file at construction and gives the older flow's screens
 * empty navigation hooks to override.
 */
#include "runtime/legacy/BaseViewController.h"

#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"
#include "runtime/ui/ScreenshotService.h"

namespace kestrane {

BaseViewController::BaseViewController(const std::string& nibName) { setNibName(nibNameForDevice(nibName)); }

std::string BaseViewController::nibNameForDevice(const std::string& name) {
    // A device that does not answer the idiom query counts as a phone.
    auto device = platform::uikit::UIDevice::currentDevice();
    // On a tablet "Home" becomes "Home_iPad"; otherwise the name is kept.
    return device && device->isPad() ? name + kPadSuffix : name;
}

// Tests the name actually set, so a name that already ends in "_iPad" counts on any device.
bool BaseViewController::nibIsForPad() const { return nibName().ends_with(kPadSuffix); }

void BaseViewController::willEnterView(const std::shared_ptr<NVFeature>&) {}
void BaseViewController::willEnterViewWithURL(const std::optional<std::string>&) {}
void BaseViewController::preload(const std::shared_ptr<NVFeature>&) {}
void BaseViewController::preloadURL(const std::optional<std::string>&) {}

std::shared_ptr<platform::uikit::UIImage> BaseViewController::screenshot() const {
    return ScreenshotService::takeScreenshot();
}

}  // namespace kestrane
