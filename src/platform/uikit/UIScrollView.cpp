/*
 * Moves the bounds' origin to the offset, inside a 0.3-second animation block when animated.
 */
#include "platform/uikit/UIScrollView.h"

namespace platform::uikit {

void UIScrollView::setContentOffset(CGPoint offset, bool animated) {
    if (animated) {
        UIView::animateWithDuration(0.3, [this, offset] { setBoundsOrigin(offset); });
        return;
    }
    setBoundsOrigin(offset);
}

}  // namespace platform::uikit
