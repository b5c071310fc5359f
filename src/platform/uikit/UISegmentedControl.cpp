/*
 * A tap's x position is mapped to a segment slot of equal width, and that segment is selected with
 * a value-changed action. Setting the selection by program checks the range but sends no action.
 */
#include "platform/uikit/UISegmentedControl.h"

#include <algorithm>

namespace platform::uikit {

void UISegmentedControl::setSelectedSegmentIndex(int index) {
    // Out-of-range indices are ignored silently, and -1 clears the selection.
    if (index >= kNoSegment && index < static_cast<int>(titles_.size())) selected_ = index;
}

void UISegmentedControl::tapSegmentAtIndex(size_t index) {
    if (!isEnabled() || index >= titles_.size()) return;
    selected_ = static_cast<int>(index);
    sendActionsForControlEvents(UIControlEventValueChanged);
}

void UISegmentedControl::tapped(CGPoint location) {
    if (titles_.empty() || bounds().width() <= 0) return;
    // For example, a width of 300 with 3 titles gives slots of 100: x=250 selects 2, and x=300
    // gives 3, which is clamped to the last index, 2.
    double slot = bounds().width() / static_cast<double>(titles_.size());
    tapSegmentAtIndex(std::min(titles_.size() - 1, static_cast<size_t>(location.x / slot)));
}

}  // namespace platform::uikit
