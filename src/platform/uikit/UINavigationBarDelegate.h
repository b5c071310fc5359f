#pragma once

#include <memory>

namespace platform::uikit {

class UINavigationBar;
class UINavigationItem;

// Asked before the user's back button pops the bar's top item. A navigation
// controller is the delegate of its own bar: it pops through its own
// `popViewControllerAnimated` and answers NO, the stack having set the bar's items.
class UINavigationBarDelegate {
public:
    virtual ~UINavigationBarDelegate() = default;
    virtual bool navigationBarShouldPopItem(UINavigationBar&, const std::shared_ptr<UINavigationItem>&) { return true; }
    virtual void navigationBarDidPopItem(UINavigationBar&, const std::shared_ptr<UINavigationItem>&) {}
};

}  // namespace platform::uikit
