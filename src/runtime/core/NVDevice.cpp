/*
 * Hands out the shared device object from the instance registry and reads the main screen's scale
 * to tell retina displays apart.
 */
#include "runtime/core/NVDevice.h"

#include "platform/foundation/Instances.h"
#include "platform/uikit/UIScreen.h"

namespace kestrane {

std::shared_ptr<NVDevice> NVDevice::instance() { return platform::foundation::Instances::get<NVDevice>(); }

bool NVDevice::isRetinaDisplay() const {
    auto scale = platform::uikit::UIScreen::mainScreen()->scale();
    // A screen whose scale cannot be read counts as not retina.
    return scale && *scale == 2.0;
}

}  // namespace kestrane
