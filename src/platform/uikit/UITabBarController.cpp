/*
 * Keeps the tab list, the selection and the More list in step, and swaps the selected controller's
 * view under the tab bar. Selections go through select, selectFromMoreList or setViewControllers.
 * These update selected_, and moreShown_ for a tab reached through More, then call rebuildBarItems
 * to mirror that on the bar and showSelected to run the appearance calls and move views. Bar taps
 * come back through a tap handler that holds only a weak pointer. The More navigation controller
 * and its item are made on first need.
 */
#include "platform/uikit/UITabBarController.h"

#include <algorithm>

#include "platform/uikit/UIContainerView.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIScreen.h"

namespace platform::uikit {

namespace {

// The navigation controller of the More list; it names the controller it
// shows, or that controller's top one when it is a navigation controller.
class MoreNavigationController : public UINavigationController {
public:
    std::string className() const override { return "UIMoreNavigationController"; }

protected:
    std::shared_ptr<UIViewController> controllerToAnnounce(const std::shared_ptr<UIViewController>& c) override {
        if (auto nav = std::dynamic_pointer_cast<UINavigationController>(c); nav && nav->topViewController())
            return nav->topViewController();
        return c;
    }
};

class MoreListController : public UIViewController {
public:
    std::string className() const override { return "UIMoreListController"; }
};

}  // namespace

UITabBarController::UITabBarController() = default;

UITabBarController::~UITabBarController() = default;

// With more tabs than this, the last bar slot holds More, so only this count minus one real tabs
// sit on the bar (4 of 6 on a phone).
size_t UITabBarController::maximumVisibleTabs() const { return UIDevice::currentDevice()->isPad() ? 8 : 5; }

std::shared_ptr<UITabBar> UITabBarController::tabBar() {
    // Made lazily at the screen's bottom edge; needs this controller to be held by a shared_ptr.
    // The handler captures a weak pointer so the bar does not keep the controller alive, and it
    // routes taps to tapped instead of to the bar's own selection.
    if (!tabBar_) {
        CGRect screen = UIScreen::mainScreen()->bounds();
        tabBar_ = UITabBar::create(CGRect(0, screen.height() - UITabBar::kHeight, screen.width(), UITabBar::kHeight));
        std::weak_ptr<UITabBarController> weak = std::static_pointer_cast<UITabBarController>(shared_from_this());
        tabBar_->setTapHandler([weak](size_t index) {
            if (auto tabs = weak.lock()) tabs->tapped(index);
        });
    }
    return tabBar_;
}

std::shared_ptr<UINavigationController> UITabBarController::moreNavigationController() {
    if (!moreNavigation_) {
        moreNavigation_ = std::make_shared<MoreNavigationController>();
        auto list = std::make_shared<MoreListController>();
        list->setTitle("More");
        moreNavigation_->setViewControllers({list}, false);
        moreItem_ = UITabBarItem::create("More", nullptr);
    }
    return moreNavigation_;
}

void UITabBarController::loadView() {
    std::weak_ptr<UITabBarController> weak = std::static_pointer_cast<UITabBarController>(shared_from_this());
    // The container view calls back into layoutContent on layout, again through a weak pointer.
    auto v = UIContainerView::create(UIScreen::mainScreen()->bounds(), [weak] {
        if (auto tabs = weak.lock()) tabs->layoutContent();
    });
    setView(v);
    // The bar goes in first so that the selected view, if any, can be inserted beneath it.
    v->addSubview(tabBar());
    if (selected_) v->insertSubviewBelow(selected_->view(), tabBar_);
    layoutContent();
}

CGRect UITabBarController::contentFrame() const {
    auto v = viewIfLoaded();
    CGRect b = v ? v->bounds() : UIScreen::mainScreen()->bounds();
    // Only a visible, opaque bar takes room from the content: a 568-high view gives content 519
    // high, and max keeps the height non-negative when the view is shorter than the bar. A
    // translucent or hidden bar lets the content run full height underneath.
    if (tabBar_ && !tabBar_->isHidden() && !tabBar_->isTranslucent())
        return CGRect(0, 0, b.width(), std::max(0.0, b.height() - UITabBar::kHeight));
    return CGRect(0, 0, b.width(), b.height());
}

void UITabBarController::layoutContent() {
    auto v = viewIfLoaded();
    if (!v) return;
    CGRect b = v->bounds();
    tabBar()->setFrame(CGRect(0, b.height() - UITabBar::kHeight, b.width(), UITabBar::kHeight));
    // Only resizes the selected view while it is actually this view's subview, so a view placed
    // elsewhere is left alone.
    if (selected_ && selected_->isViewLoaded() && selected_->viewIfLoaded()->superview() == v)
        selected_->viewIfLoaded()->setFrame(contentFrame());
}

void UITabBarController::rebuildBarItems() {
    std::vector<std::shared_ptr<UITabBarItem>> items;
    // With a More list, for example 7 tabs on a phone, shown is 4 and the items are tabs 0 to 3
    // plus More; otherwise every tab gets its own item.
    size_t shown = hasMoreList() ? maximumVisibleTabs() - 1 : tabs_.size();
    for (size_t i = 0; i < shown; ++i) items.push_back(tabs_[i]->tabBarItem());
    if (hasMoreList()) {
        // Called only so that moreItem_ exists before it is appended.
        moreNavigationController();
        items.push_back(moreItem_);
    }
    auto bar = tabBar();
    bar->setItems(std::move(items));
    std::shared_ptr<UITabBarItem> selectedItem;
    // The More item is marked when More itself is selected, or when the selected tab lies beyond
    // the shown ones.
    if (selected_ == moreNavigation_ && moreNavigation_) selectedItem = moreItem_;
    else if (selected_) {
        auto it = std::find(tabs_.begin(), tabs_.end(), selected_);
        size_t index = static_cast<size_t>(it - tabs_.begin());
        selectedItem = index < shown ? selected_->tabBarItem() : moreItem_;
    }
    bar->setSelectedItem(selectedItem);
}

void UITabBarController::setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers, bool) {
    auto self = shared_from_this();
    std::vector<std::shared_ptr<UIViewController>> list;
    // Nulls and duplicates are dropped, and each controller keeps its first position.
    for (auto& c : controllers)
        if (c && std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
    // A tab shown through More is popped and handed back first, so the More stack no longer holds
    // it when children are removed.
    leaveMoreList();
    auto old = selected_;
    // Walks a copy of the old tabs; only controllers that are dropped and still parented here are
    // detached.
    for (auto& c : std::vector<std::shared_ptr<UIViewController>>(tabs_)) {
        if (std::find(list.begin(), list.end(), c) != list.end()) continue;
        if (c->parentViewController() == self) c->removeFromParentViewController();
    }
    tabs_ = list;
    for (auto& c : tabs_) {
        // Controllers that are already children are skipped, so a kept tab is not added a second
        // time.
        if (c->parentViewController() == self) continue;
        addChildViewController(c);
        c->didMoveToParentViewController(self);
    }
    std::shared_ptr<UIViewController> next;
    // The selection survives if its controller is still a tab; otherwise it falls to the first
    // tab, or to none when the list is empty.
    if (old && std::find(tabs_.begin(), tabs_.end(), old) != tabs_.end()) next = old;
    else if (!tabs_.empty()) next = tabs_.front();
    // More stays selected only while the new list still needs a More list.
    if (old == moreNavigation_ && moreNavigation_ && hasMoreList()) next = old;
    selected_ = next;
    rebuildBarItems();
    // The old selection is compared with the new one, so an unchanged selection swaps no views.
    showSelected(old, next);
}

size_t UITabBarController::selectedIndex() const {
    // While a tab is shown through More, that tab's own index is reported. With the More list
    // itself selected, the search misses and gives kNotFound.
    auto shown = moreShown_ ? moreShown_ : selected_;
    auto it = std::find(tabs_.begin(), tabs_.end(), shown);
    return it == tabs_.end() ? kNotFound : static_cast<size_t>(it - tabs_.begin());
}

void UITabBarController::setSelectedIndex(size_t index) {
    // Out-of-range indexes are ignored; as a program selection, this does not consult the
    // delegate.
    if (index < tabs_.size()) select(tabs_[index], false);
}

std::shared_ptr<UIViewController> UITabBarController::selectedViewController() const {
    return moreShown_ ? moreShown_ : selected_;
}

void UITabBarController::setSelectedViewController(const std::shared_ptr<UIViewController>& controller) {
    // Only a current tab or the More navigation controller can be selected; anything else, null
    // included, is ignored.
    if (controller && (std::find(tabs_.begin(), tabs_.end(), controller) != tabs_.end() ||
                       controller == moreNavigation_))
        select(controller, false);
}

void UITabBarController::tapped(size_t itemIndex) {
    std::shared_ptr<UIViewController> target;
    // The last bar slot means More only when a More list exists: with 7 phone tabs, index 4 opens
    // More and indexes 0 to 3 pick those tabs.
    if (hasMoreList() && itemIndex == maximumVisibleTabs() - 1) target = moreNavigationController();
    else if (itemIndex < tabs_.size()) target = tabs_[itemIndex];
    if (target) select(target, true);
}

void UITabBarController::select(const std::shared_ptr<UIViewController>& controller, bool byUser) {
    // keep holds this controller alive through the delegate calls and view swaps.
    auto keep = shared_from_this();
    // Only user selections consult the delegate, and a refusal leaves everything unchanged.
    auto d = byUser ? delegate() : nullptr;
    if (d && !d->tabBarControllerShouldSelectViewController(*this, controller)) return;
    // A tab beyond the bar is shown through the More list.
    auto it = std::find(tabs_.begin(), tabs_.end(), controller);
    // When controller is not a tab, index equals tabs_.size(); the iterator check stops that from
    // counting as a More tab.
    size_t index = static_cast<size_t>(it - tabs_.begin());
    if (it != tabs_.end() && hasMoreList() && index >= maximumVisibleTabs() - 1) {
        selectFromMoreList(index);
    } else if (controller != selected_ || moreShown_) {
        auto old = selected_;
        if (controller != moreNavigation_) leaveMoreList();
        selected_ = controller;
        rebuildBarItems();
        showSelected(old, controller);
    }
    // Did-select is sent whenever the delegate allowed the selection, even if nothing changed.
    if (d) d->tabBarControllerDidSelectViewController(*this, controller);
}

void UITabBarController::selectFromMoreList(size_t index) {
    // Only tabs beyond the bar's real slots can be chosen here: with 7 phone tabs, indexes 4 to 6.
    if (!hasMoreList() || index < maximumVisibleTabs() - 1 || index >= tabs_.size()) return;
    auto controller = tabs_[index];
    auto more = moreNavigationController();
    // More becomes the selected controller first, so its view is on screen before the tab is
    // pushed.
    if (selected_ != more) {
        auto old = selected_;
        selected_ = more;
        showSelected(old, more);
    }
    // Choosing the tab already shown stops here, with no second push.
    if (moreShown_ == controller) return;
    // A different tab shown through More is popped and handed back before the new one is pushed.
    leaveMoreList();
    moreShown_ = controller;
    more->pushViewController(controller, true);
    rebuildBarItems();
}

void UITabBarController::leaveMoreList() {
    if (!moreShown_) return;
    // moreShown_ is cleared before the pop, so selectedIndex and selectedViewController no longer
    // report the tab. moreNavigation_ exists here because moreShown_ is set only after the More
    // controller is made.
    auto shown = std::move(moreShown_);
    moreShown_.reset();
    moreNavigation_->popToRootViewControllerAnimated(false);
    // The tab belongs to the tab bar controller again.
    if (std::find(tabs_.begin(), tabs_.end(), shown) != tabs_.end()) {
        addChildViewController(shown);
        shown->didMoveToParentViewController(shared_from_this());
    }
}

void UITabBarController::showSelected(const std::shared_ptr<UIViewController>& from,
                                      const std::shared_ptr<UIViewController>& to) {
    auto v = viewIfLoaded();
    // Does nothing before the view loads, since loadView inserts the selected view itself, or when
    // the two sides are the same.
    if (!v || from == to) return;
    // Appearance calls run only while this controller is on screen or coming on; otherwise the
    // views swap silently.
    bool visible = appearState() == UIAppearState::Appeared || appearState() == UIAppearState::Appearing;
    if (visible) {
        if (from) from->beginAppearanceTransition(false, false);
        if (to) to->beginAppearanceTransition(true, false);
    }
    // The outgoing view is removed only if it is still this view's subview.
    if (from && from->isViewLoaded() && from->viewIfLoaded()->superview() == v) from->viewIfLoaded()->removeFromSuperview();
    if (to) {
        // view() loads the incoming view if needed; it goes below the bar, at the content frame.
        auto incoming = to->view();
        incoming->setFrame(contentFrame());
        v->insertSubviewBelow(incoming, tabBar());
    }
    if (visible) {
        if (from) from->endAppearanceTransition();
        if (to) to->endAppearanceTransition();
    }
}

}  // namespace platform::uikit
