#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIKitTypes.h"
#include "platform/uikit/UINavigationBarDelegate.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIView.h"

namespace platform::uikit {

// A navigation bar: a stack of navigation items (the top one is shown, the
// one below gives the back button) and the bar's looks. Looks start from the
// appearance store when the bar is made. 44 points high.
class UINavigationBar : public UIView {
public:
    static constexpr double kHeight = 44;

    explicit UINavigationBar(CGRect frame);
    static std::shared_ptr<UINavigationBar> create(CGRect frame) { return std::make_shared<UINavigationBar>(frame); }

    const std::vector<std::shared_ptr<UINavigationItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<UINavigationItem>> items, bool animated = false);
    void pushNavigationItem(std::shared_ptr<UINavigationItem> item, bool animated = false);
    std::shared_ptr<UINavigationItem> popNavigationItem(bool animated = false);
    std::shared_ptr<UINavigationItem> topItem() const { return items_.empty() ? nullptr : items_.back(); }
    // The item below the top one.
    std::shared_ptr<UINavigationItem> backItem() const {
        return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
    }

    // The back button shows when there is an item below the top one, the top
    // one does not hide it, its left items (if any) supplement it, and the bar
    // is not hidden.
    bool showsBackButton() const;
    // Told before the back button pops (weak).
    std::shared_ptr<UINavigationBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UINavigationBarDelegate> delegate) { delegate_ = std::move(delegate); }
    // Test hook: the user taps the back button. The delegate is asked whether
    // the top item should pop; when it agrees (or there is none) the bar pops
    // it and tells the delegate. False when no back button shows.
    bool tapBackButton();

    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent) { translucent_ = translucent; }
    UIBarStyle barStyle() const { return barStyle_; }
    void setBarStyle(UIBarStyle style) { barStyle_ = style; }
    const std::optional<UIColor>& barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<UIColor> color) { barTintColor_ = color; }
    const std::optional<UIColor>& tintColor() const { return tintColor_; }
    void setTintColor(std::optional<UIColor> color) { tintColor_ = color; }
    const UITextAttributes& titleTextAttributes() const { return titleTextAttributes_; }
    void setTitleTextAttributes(UITextAttributes attributes) { titleTextAttributes_ = std::move(attributes); }
    std::shared_ptr<UIImage> backgroundImage(UIBarMetrics metrics) const;
    void setBackgroundImage(std::shared_ptr<UIImage> image, UIBarMetrics metrics);

    std::string className() const override { return "UINavigationBar"; }
    void drawRect(UIGraphicsImageContext& context, CGRect rect) const override;

protected:
    // Styled with the current stylesheet when it comes into a window.
    void didMoveToWindow() override;

private:
    std::vector<std::shared_ptr<UINavigationItem>> items_;
    std::weak_ptr<UINavigationBarDelegate> delegate_;
    std::map<UIBarMetrics, std::shared_ptr<UIImage>> backgroundImages_;
    std::optional<UIColor> barTintColor_;
    std::optional<UIColor> tintColor_;
    UITextAttributes titleTextAttributes_;
    UIBarStyle barStyle_ = UIBarStyle::Default;
    bool translucent_ = true;
};

}  // namespace platform::uikit
