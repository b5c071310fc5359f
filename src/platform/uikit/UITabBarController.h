#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UIViewController.h"

namespace platform::uikit {

class UITabBarController;

// Asked and told about the user's tab selections only (a selection made by the
// program, through the selected index or controller, tells nobody).
class UITabBarControllerDelegate {
public:
    virtual ~UITabBarControllerDelegate() = default;
    virtual bool tabBarControllerShouldSelectViewController(UITabBarController&,
                                                            const std::shared_ptr<UIViewController>&) {
        return true;
    }
    virtual void tabBarControllerDidSelectViewController(UITabBarController&,
                                                         const std::shared_ptr<UIViewController>&) {}
};

// Tabs: one controller per tab, one selected, its view shown above the tab
// bar. Beyond five tabs on a phone (eight on a pad) the bar shows the first
// ones and a "More" item whose navigation controller lists the rest. A
// selection change is synchronous: will-disappear, will-appear, the views
// swap, did-disappear, did-appear (docs/uikit.md).
class UITabBarController : public UIViewController {
public:
    static constexpr size_t kNotFound = SIZE_MAX;

    UITabBarController();
    ~UITabBarController() override;

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return tabs_; }
    // The tabs, in order; the selection stays when its controller stays, else the first tab.
    void setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers, bool animated = false);
    // The selected tab's index; kNotFound with no tabs or while the More list itself is shown.
    size_t selectedIndex() const;
    void setSelectedIndex(size_t index);
    // The selected tab's controller, or the More navigation controller while its list is shown.
    std::shared_ptr<UIViewController> selectedViewController() const;
    void setSelectedViewController(const std::shared_ptr<UIViewController>& controller);

    std::shared_ptr<UITabBar> tabBar();
    std::shared_ptr<UITabBarControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<UITabBarControllerDelegate>& delegate) { delegate_ = delegate; }

    std::shared_ptr<UINavigationController> moreNavigationController();
    size_t maximumVisibleTabs() const;
    bool hasMoreList() const { return tabs_.size() > maximumVisibleTabs(); }
    // What the user's choice of tab `index` in the More list does (an index beyond the bar's tabs).
    void selectFromMoreList(size_t index);

    std::string className() const override { return "UITabBarController"; }
    void layoutContent();

protected:
    void loadView() override;

private:
    void select(const std::shared_ptr<UIViewController>& controller, bool byUser);
    void tapped(size_t itemIndex);
    void showSelected(const std::shared_ptr<UIViewController>& from, const std::shared_ptr<UIViewController>& to);
    void rebuildBarItems();
    void leaveMoreList();
    CGRect contentFrame() const;

    std::vector<std::shared_ptr<UIViewController>> tabs_;
    std::shared_ptr<UIViewController> selected_;  // a tab, or the More navigation controller
    std::shared_ptr<UIViewController> moreShown_;  // the tab shown through the More list
    std::shared_ptr<UINavigationController> moreNavigation_;
    std::shared_ptr<UITabBarItem> moreItem_;
    std::shared_ptr<UITabBar> tabBar_;
    std::weak_ptr<UITabBarControllerDelegate> delegate_;
};

}  // namespace platform::uikit
