/*
 * The main screen is the UIScreen object that foundation::Instances keeps, shared by every caller.
 */
#include "platform/uikit/UIScreen.h"

#include "platform/foundation/Instances.h"

namespace platform::uikit {

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
    return foundation::Instances::get<UIScreen>();
}

}  // namespace platform::uikit
