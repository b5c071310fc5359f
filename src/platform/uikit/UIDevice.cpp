#include "platform/uikit/UIDevice.h"

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/StringUtils.h"
#include "platform/objrt/ClassDefinition.h"
#include "platform/objrt/Implementation.h"
#include "platform/uikit/UIApplication.h"

namespace platform::uikit {

namespace {

// The device's class in the object run time. Its orientation setter is not
// part of the published interface: callers that force an orientation find it
// here by name, as they must on the phone.
const objrt::ClassDefinition deviceClass = objrt::ClassDefinition::of<UIDevice>(
    UIDevice::kClassName, "", [](objrt::Class& cls) {
        cls.addMethod(UIDevice::kSetOrientationOperation,
                      objrt::implementation<UIDevice, void, int64_t>([](UIDevice& device, int64_t orientation) {
                          device.setOrientation(static_cast<UIDeviceOrientation>(orientation));
                      }),
                      "v@:q");
    });

}  // namespace

std::shared_ptr<UIDevice> UIDevice::currentDevice() { return foundation::Instances::get<UIDevice>(); }

void UIDevice::setOrientation(UIDeviceOrientation orientation) {
    if (orientation == orientation_) return;
    orientation_ = orientation;
    int value = static_cast<int>(orientation);
    // Device orientations 1 to 4 carry the numbers of the interface orientations they give.
    if (value >= 1 && value <= 4)
        UIApplication::sharedApplication()->rotateInterfaceIfAllowed(static_cast<UIInterfaceOrientation>(value));
    if (isGeneratingDeviceOrientationNotifications())
        foundation::NotificationCenter::defaultCenter().post(UIDeviceOrientationDidChangeNotification,
                                                             shared_from_this());
}

int UIDevice::compareSystemVersion(const std::string& other) const {
    return compareVersions(systemVersion_, other);
}

int compareVersions(const std::string& a, const std::string& b) {
    auto left = foundation::split(a, '.');
    auto right = foundation::split(b, '.');
    size_t n = std::max(left.size(), right.size());
    for (size_t i = 0; i < n; ++i) {
        int64_t l = i < left.size() ? foundation::integerValueOfText(left[i]) : 0;
        int64_t r = i < right.size() ? foundation::integerValueOfText(right[i]) : 0;
        if (l != r) return l < r ? -1 : 1;
    }
    return 0;
}

}  // namespace platform::uikit
