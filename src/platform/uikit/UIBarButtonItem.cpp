/*
 * Creates bar button items and works out how they look. A tint or title attribute set on the item
 * itself wins. Otherwise the value comes from the first appearance store for the container that
 * sets it. `sendAction` runs the action on the item while holding a strong reference to it.
 */
#include "platform/uikit/UIBarButtonItem.h"

#include "platform/uikit/UIAppearance.h"

namespace platform::uikit {

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::create(std::string title, UIBarButtonItemStyle style,
                                                         Action action) {
    auto item = std::make_shared<UIBarButtonItem>();
    item->title_ = std::move(title);
    item->style_ = style;
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::createWithImage(std::shared_ptr<UIImage> image,
                                                                  UIBarButtonItemStyle style, Action action) {
    auto item = create({}, style, std::move(action));
    item->image_ = std::move(image);
    return item;
}

bool UIBarButtonItem::sendAction() {
    if (!action_) return false;
    // This keeps the item alive while the action runs, even if the action drops the last outside
    // owner. It needs the item to be owned by a shared_ptr, which `create` ensures.
    auto keep = shared_from_this();
    // Calls through a copy, so a `setAction` inside the action does not destroy the closure while
    // it is still running.
    auto action = action_;  // the action may replace itself
    action(*this);
    return true;
}

UITextAttributes UIBarButtonItem::titleTextAttributes(UIControlState state) const {
    return textAttributesForState(titleTextAttributes_, state);
}

void UIBarButtonItem::setTitleTextAttributes(UITextAttributes attributes, UIControlState state) {
    titleTextAttributes_[state] = std::move(attributes);
}

std::optional<UIColor> UIBarButtonItem::effectiveTintColor(UIAppearanceContainer container) const {
    if (tintColor_) return tintColor_;
    // Stores are tried in the order `barButtonItemStoresFor` returns them, and the first one with
    // a tint decides.
    for (auto store : UIAppearance::shared().barButtonItemStoresFor(container))
        if (store->tintColor) return store->tintColor;
    return std::nullopt;
}

UITextAttributes UIBarButtonItem::effectiveTitleTextAttributes(UIControlState state,
                                                                UIAppearanceContainer container) const {
    // Only an exact state key counts here. An entry set on the item, even an empty one, hides
    // every store, and no fallback to the normal state happens at this level.
    auto own = titleTextAttributes_.find(state);
    if (own != titleTextAttributes_.end()) return own->second;
    for (auto store : UIAppearance::shared().barButtonItemStoresFor(container)) {
        auto it = store->titleTextAttributes.find(state);
        if (it != store->titleTextAttributes.end()) return it->second;
    }
    // With no value anywhere, the result is default-constructed attributes.
    return {};
}

}  // namespace platform::uikit
