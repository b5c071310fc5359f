/*
 * Implements the navigation bar's item stack and its back button. The constructor takes its
 * colours, title attributes and background images from the shared appearance. tapBackButton asks
 * the delegate before popping and tells it afterwards. didMoveToWindow runs the styling hook when
 * the bar enters a window.
 */
#include "platform/uikit/UINavigationBar.h"

#include "platform/uikit/UIAppearance.h"

namespace platform::uikit {

UINavigationBar::UINavigationBar(CGRect frame) : UIView(frame) {
    auto& look = UIAppearance::shared().navigationBar();
    barTintColor_ = look.barTintColor;
    tintColor_ = look.tintColor;
    if (look.titleTextAttributes) titleTextAttributes_ = *look.titleTextAttributes;
    backgroundImages_ = look.backgroundImages;
}

// The animation flags are ignored throughout, and the items change at once.
void UINavigationBar::setItems(std::vector<std::shared_ptr<UINavigationItem>> items, bool) {
    items_ = std::move(items);
}

void UINavigationBar::pushNavigationItem(std::shared_ptr<UINavigationItem> item, bool) {
    // A null item is ignored.
    if (item) items_.push_back(std::move(item));
}

std::shared_ptr<UINavigationItem> UINavigationBar::popNavigationItem(bool) {
    if (items_.empty()) return nullptr;
    auto top = items_.back();
    items_.pop_back();
    return top;
}

bool UINavigationBar::showsBackButton() const {
    auto top = topItem();
    // Hidden when there is no item to go back to, the top item hides it, or the bar is hidden;
    // left items replace it unless they supplement it.
    if (!backItem() || top->hidesBackButton() || isHidden()) return false;
    return top->leftBarButtonItems().empty() || top->leftItemsSupplementBackButton();
}

bool UINavigationBar::tapBackButton() {
    if (!showsBackButton()) return false;
    // Keeps the bar alive across delegate calls that might release it.
    auto keep = shared_from_this();
    auto item = topItem();
    auto d = delegate();
    // A veto from the delegate still returns true, since the tap was handled.
    if (d && !d->navigationBarShouldPopItem(*this, item)) return true;
    // If the delegate's callback changed the stack, the pop is skipped because the approved item
    // is no longer on top.
    if (topItem() != item) return true;
    popNavigationItem(true);
    if (auto after = delegate()) after->navigationBarDidPopItem(*this, item);
    return true;
}

std::shared_ptr<UIImage> UINavigationBar::backgroundImage(UIBarMetrics metrics) const {
    auto it = backgroundImages_.find(metrics);
    return it == backgroundImages_.end() ? nullptr : it->second;
}

void UINavigationBar::setBackgroundImage(std::shared_ptr<UIImage> image, UIBarMetrics metrics) {
    // A null image erases the entry, so backgroundImage returns null for those metrics.
    if (image) backgroundImages_[metrics] = std::move(image);
    else backgroundImages_.erase(metrics);
}

void UINavigationBar::didMoveToWindow() {
    UIView::didMoveToWindow();
    if (window() && uiStylingHook()) uiStylingHook()(shared_from_this());
}

}  // namespace platform::uikit
