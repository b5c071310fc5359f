/*
 * Declares a toolbar view that only stores its bar button items, bar style and translucency for
 * other code to read. It adds no layout or drawing of its own and reports its class name for
 * descriptions and logs.
 */
#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIKitTypes.h"
#include "platform/uikit/UIView.h"

namespace platform::uikit {

// A bar of bar button items.
class UIToolbar : public UIView {
public:
    explicit UIToolbar(CGRect frame = CGRectZero) : UIView(frame) {}
    static std::shared_ptr<UIToolbar> create(CGRect frame = CGRectZero) { return std::make_shared<UIToolbar>(frame); }

    const std::vector<std::shared_ptr<UIBarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool = false) { items_ = std::move(items); }
    UIBarStyle barStyle() const { return barStyle_; }
    void setBarStyle(UIBarStyle style) { barStyle_ = style; }
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent) { translucent_ = translucent; }

    std::string className() const override { return "UIToolbar"; }

private:
    // Items are shared, so the same item object may also be held elsewhere; the order is the one
    // given to setItems.
    std::vector<std::shared_ptr<UIBarButtonItem>> items_;
    UIBarStyle barStyle_ = UIBarStyle::Default;
    bool translucent_ = true;
};

}  // namespace platform::uikit
