#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/uikit/UITabBarItem.h"
#include "platform/uikit/UIView.h"

namespace platform::uikit {

class UITabBar;

class UITabBarDelegate {
public:
    virtual ~UITabBarDelegate() = default;
    // The user selected an item (not called for a selection by the program).
    virtual void tabBarDidSelectItem(UITabBar&, const std::shared_ptr<UITabBarItem>&) {}
};

// A tab bar: items side by side, one selected. A tap on an item (a touch, or
// `tapItemAtIndex`) selects it and tells the delegate; a tab bar controller
// takes the taps of its own bar instead. 49 points high; looks start from the
// appearance store when the bar is made.
class UITabBar : public UIView {
public:
    static constexpr double kHeight = 49;

    explicit UITabBar(CGRect frame);
    static std::shared_ptr<UITabBar> create(CGRect frame) { return std::make_shared<UITabBar>(frame); }

    const std::vector<std::shared_ptr<UITabBarItem>>& items() const { return items_; }
    // A selected item that is not among the new items is unselected.
    void setItems(std::vector<std::shared_ptr<UITabBarItem>> items, bool animated = false);
    std::shared_ptr<UITabBarItem> selectedItem() const { return selected_; }
    void setSelectedItem(const std::shared_ptr<UITabBarItem>& item);

    std::shared_ptr<UITabBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<UITabBarDelegate>& delegate) { delegate_ = delegate; }

    // What a user's tap on item `index` does.
    void tapItemAtIndex(size_t index);
    // The bar's owner takes the taps (the tab bar controller).
    void setTapHandler(std::function<void(size_t)> handler) { tapHandler_ = std::move(handler); }

    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent) { translucent_ = translucent; }
    const std::optional<UIColor>& barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<UIColor> color) { barTintColor_ = color; }
    const std::optional<UIColor>& tintColor() const { return tintColor_; }
    void setTintColor(std::optional<UIColor> color) { tintColor_ = color; }
    const std::optional<UIColor>& selectedImageTintColor() const { return selectedImageTintColor_; }
    void setSelectedImageTintColor(std::optional<UIColor> color) { selectedImageTintColor_ = color; }
    const std::shared_ptr<UIImage>& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(std::shared_ptr<UIImage> image) { backgroundImage_ = std::move(image); }
    const std::shared_ptr<UIImage>& selectionIndicatorImage() const { return selectionIndicatorImage_; }
    void setSelectionIndicatorImage(std::shared_ptr<UIImage> image) { selectionIndicatorImage_ = std::move(image); }

    void touchesEnded(const UITouchList& touches, UIEvent& event) override;
    std::string className() const override { return "UITabBar"; }
    void drawRect(UIGraphicsImageContext& context, CGRect rect) const override;

protected:
    // Styled with the current stylesheet when it comes into a window.
    void didMoveToWindow() override;

private:
    std::vector<std::shared_ptr<UITabBarItem>> items_;
    std::shared_ptr<UITabBarItem> selected_;
    std::weak_ptr<UITabBarDelegate> delegate_;
    std::function<void(size_t)> tapHandler_;
    std::optional<UIColor> barTintColor_;
    std::optional<UIColor> tintColor_;
    std::optional<UIColor> selectedImageTintColor_;
    std::shared_ptr<UIImage> backgroundImage_;
    std::shared_ptr<UIImage> selectionIndicatorImage_;
    bool translucent_ = true;
};

}  // namespace platform::uikit
