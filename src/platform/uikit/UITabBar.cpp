/*
 * Holds the bar's items and selection and turns touches into item taps. The x position of a touch
 * picks one of several equal-width slots. The tap then either goes to the owner's tap handler or
 * selects the item and tells the delegate. Colours and images are copied from the appearance store
 * once, at construction.
 */
#include "platform/uikit/UITabBar.h"

#include <algorithm>

#include "platform/uikit/UIAppearance.h"
#include "platform/uikit/UITouch.h"

namespace platform::uikit {

UITabBar::UITabBar(CGRect frame) : UIView(frame) {
    auto& look = UIAppearance::shared().tabBar();
    barTintColor_ = look.barTintColor;
    tintColor_ = look.tintColor;
    selectedImageTintColor_ = look.selectedImageTintColor;
    backgroundImage_ = look.backgroundImage;
    selectionIndicatorImage_ = look.selectionIndicatorImage;
}

void UITabBar::setItems(std::vector<std::shared_ptr<UITabBarItem>> items, bool) {
    items_ = std::move(items);
    // Keeps selected_ among items_: a selection missing from the new list is dropped, and an empty
    // selection stays empty.
    if (std::find(items_.begin(), items_.end(), selected_) == items_.end()) selected_.reset();
}

void UITabBar::setSelectedItem(const std::shared_ptr<UITabBarItem>& item) {
    // A null item clears the selection, and an item not on the bar is ignored, so the selection
    // never names a foreign item.
    if (!item || std::find(items_.begin(), items_.end(), item) != items_.end()) selected_ = item;
}

void UITabBar::tapItemAtIndex(size_t index) {
    // Out-of-range indexes and disabled items do nothing.
    if (index >= items_.size() || !items_[index]->isEnabled()) return;
    // With a handler set, the handler alone decides what happens; the bar neither selects nor
    // tells its delegate.
    if (tapHandler_) {
        tapHandler_(index);
        return;
    }
    auto item = items_[index];
    selected_ = item;
    if (auto d = delegate()) d->tabBarDidSelectItem(*this, item);
}

void UITabBar::touchesEnded(const UITouchList& touches, UIEvent&) {
    if (touches.empty() || items_.empty()) return;
    auto self = shared_from_this();
    CGPoint p = touches.front()->locationInView(self);
    if (!bounds().contains(p)) return;
    // Slots are equal: with 4 items on a 320-point bar each slot is 80 wide, so x = 250 gives
    // index 3. The min keeps a point at the far edge inside the last slot.
    double slot = bounds().width() / static_cast<double>(items_.size());
    tapItemAtIndex(std::min(items_.size() - 1, static_cast<size_t>(p.x / slot)));
}

void UITabBar::didMoveToWindow() {
    UIView::didMoveToWindow();
    // Styling runs only on entering a window, not on leaving one, and only when a hook is set.
    if (window() && uiStylingHook()) uiStylingHook()(shared_from_this());
}

}  // namespace platform::uikit
