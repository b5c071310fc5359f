// The root's drawers: the container around the tabs, its pages, its options
// and the close operations of the drawer API.

#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StringUtils.h"
#include "runtime/core/Application.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/ApplicationViewControllerInternal.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/DrawerController.h"
#include "runtime/ui/DrawerOptions.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace rootsupport;

// Builds the drawer container with the tab bar controller at its centre and applies default
// options. When the application declares drawers, it overlays their keys onto those defaults and
// loads the left and right pages. It then settles whether the open gestures may be switched on
// now.
void ApplicationViewController::setupDrawerWithApplication(const Application& application) {
    drawerController_ = DrawerController::initWithCenterViewController(tabBarController_, nullptr);
    UIViewController::addChildViewController(drawerController_);
    // Applying the defaults first stores them in drawerOptions_, so the controller gets every
    // value even without a drawers entry. loadFromDictionary then overwrites that same object in
    // place, and it is applied a second time.
    setDrawerOptions(DrawerOptions::defaults());
    if (const auto& drawers = application.drawers()) {
        drawerOptions_->loadFromDictionary(*drawers);
        setDrawerOptions(drawerOptions_);
        // dictionaryEntry yields nullopt when no dictionary sits at that key, and
        // loadWebViewToDrawer returns at once on nullopt.
        loadWebViewToDrawer("left", dictionaryEntry(*drawers, "left"));
        loadWebViewToDrawer("right", dictionaryEntry(*drawers, "right"));
    }
    if (contextMenuHoldsDrawerGestures_) {
        // Drawers rebuilt under the menu: its dismissal switches their open gestures on.
        drawerGestureShouldBeEnabledAfterDisable_ = true;
    } else {
        // Setting the flag directly, rather than through setDrawerEnabled, leaves the open mask as
        // setDrawerOptions left it. It also makes a later setDrawerEnabled(true) return early.
        drawerGestureEnabled_ = true;
    }
}

// An "id" already in preloadedWebViewControllers_ reuses that page, and the entry's "location" is
// then ignored. An unknown id with a location preloads a new page under that id. The page is
// placed in the drawer, and "showOnAppLoad" may then open it.
void ApplicationViewController::loadWebViewToDrawer(const std::string& side,
                                                    const std::optional<platform::foundation::Dictionary>& entry) {
    if (!entry) return;
    auto identifier = stringAtKeyPath(*entry, "id");
    auto location = stringAtKeyPath(*entry, "location");
    std::shared_ptr<WebViewController> page;
    if (identifier) {
        auto registered = preloadedWebViewControllers_.find(*identifier);
        if (registered != preloadedWebViewControllers_.end()) {
            page = registered->second;
        } else if (location) {
            page = preloadWebView(*location, *identifier);
        }
    } else if (location) {
        // Only a location without an id is reported; an entry with neither key is passed over
        // silently.
        Log::warning(str("The ", side, " drawer entry has a \"location\" but no \"id\": it is not loaded"));
    }
    // page is still null when an unknown id comes without a location, or when preloadWebView
    // returns nothing.
    if (!page) return;
    if (side == "left") setLeftDrawerWebViewController(page);
    else if (side == "right") setRightDrawerWebViewController(page);
    // The setter may refuse a page shown elsewhere and keep the old one. Comparing with the member
    // afterwards tells whether this page really went in, so showOnAppLoad opens a drawer only when
    // the drawer holds this page.
    bool placed = page == (side == "left" ? leftDrawerWebViewController_ : rightDrawerWebViewController_);
    if (placed && platform::foundation::boolAtKeyPath(*entry, "showOnAppLoad") && drawerController_) {
        drawerController_->openDrawerSide(getDrawerSide(side), true);
    }
}

void ApplicationViewController::setLeftDrawerWebViewController(const std::shared_ptr<WebViewController>& page) {
    setDrawerWebViewController(true, page);
}

void ApplicationViewController::setRightDrawerWebViewController(const std::shared_ptr<WebViewController>& page) {
    setDrawerWebViewController(false, page);
}

// The refusal check comes before the old page is removed, so a refused page leaves the drawer as
// it was. A null page empties the drawer but keeps its container layer. The layer is made once and
// is handed to drawerController_ only if that controller exists at that moment.
void ApplicationViewController::setDrawerWebViewController(bool left, const std::shared_ptr<WebViewController>& page) {
    auto& current = left ? leftDrawerWebViewController_ : rightDrawerWebViewController_;
    auto& layer = left ? leftDrawerViewController_ : rightDrawerViewController_;
    // One page is shown in one place only, as for tabs.
    if (page && page != current && page->parentViewController()) {
        Log::warning(str("A page that is shown already cannot go into the ", left ? "left" : "right",
                         " drawer: the drawer keeps what it has"));
        return;
    }
    // The old page is detached only when it differs, so setting the same page again does not
    // remove it.
    if (current && current != page) current->removeFromParentViewController();
    current = page;
    if (!page) return;
    if (!layer) {
        layer = ContainerViewController::create();
        layer->layerOptions()->setHidesNavigationBar(true);
        layer->setIsDrawer(true);
        if (drawerController_) {
            if (left) drawerController_->setLeftDrawerViewController(layer);
            else drawerController_->setRightDrawerViewController(layer);
        }
    }
    // Skips adding a page that already sits in this layer, so it is never added twice.
    if (page->parentViewController() != layer) layer->addWebViewController(page);
}

// Does nothing until setupDrawerWithApplication has created the drawer controller.
void ApplicationViewController::addDrawerToViewStack() {
    if (drawerController_) addSubview(drawerController_->view());
}

// The match ignores case: "Left" gives Left, and any other text gives None.
int ApplicationViewController::getDrawerSide(const std::string& side) {
    auto lower = platform::foundation::toLower(side);
    if (lower == "right") return DrawerController::Right;
    if (lower == "left") return DrawerController::Left;
    return DrawerController::None;
}

// The options are stored even when they cannot be applied yet, so setupDrawerWithApplication can
// later load into the same object.
void ApplicationViewController::setDrawerOptions(std::shared_ptr<DrawerOptions> options) {
    drawerOptions_ = std::move(options);
    if (!drawerOptions_ || !drawerController_) return;
    const auto& o = *drawerOptions_;
    auto& drawer = *drawerController_;
    int64_t left = o.leftWidthOfDrawerInPixels;
    int64_t right = o.rightWidthOfDrawerInPixels;
    // A layer width overrides both side widths with what the view leaves over. Example: bounds 375
    // wide and widthOfLayerInPixels 60 give 315 for each side. A layer wider than the view gives a
    // negative value, so no maximum is set.
    if (o.widthOfLayerInPixels >= 1) {
        double width = intermediateView()->bounds().size.width - static_cast<double>(o.widthOfLayerInPixels);
        left = right = static_cast<int64_t>(std::trunc(width));
    }
    // Widths below 1 count as unset and keep the controller's current maximum.
    if (left >= 1) drawer.setMaximumLeftDrawerWidth(static_cast<double>(left));
    if (right >= 1) drawer.setMaximumRightDrawerWidth(static_cast<double>(right));
    // A duration of zero or less keeps the controller's current duration.
    if (o.animationDuration > 0) drawer.setAnimationDuration(o.animationDuration);
    // Names are compared in lower case, so "SlideAndScale" matches. An unknown or empty name keeps
    // the current visual state.
    auto animation = platform::foundation::toLower(o.animation);
    if (animation == "slide") drawer.setDrawerVisualState(DrawerVisualState::slide());
    else if (animation == "slideandscale") drawer.setDrawerVisualState(DrawerVisualState::slideAndScale());
    else if (animation == "swingingdoor") drawer.setDrawerVisualState(DrawerVisualState::swingingDoor());
    else if (animation == "parallax") drawer.setDrawerVisualState(DrawerVisualState::parallax(o.parallaxFactor));
    // Unlike the values above, shadow and stretch are always applied.
    drawer.setShowsShadow(o.showShadow);
    drawer.setShouldStretchDrawer(o.stretchDrawer);
    // Each name toggles its bit, so a name given twice cancels itself; taps and
    // the drawer's own pan only close.
    struct Gesture {
        const char* name;
        unsigned bit;
        bool closeOnly;
    };
    static constexpr Gesture kGestures[] = {
        {"pannavbar", DrawerController::kPanNavBar, false},
        {"pancenterview", DrawerController::kPanCenterView, false},
        {"panbezelcenterview", DrawerController::kPanBezelCenterView, false},
        {"tapnavbar", DrawerController::kTapNavBar, true},
        {"tapcenterview", DrawerController::kTapCenterView, true},
        {"pandrawerview", DrawerController::kPanDrawerView, true},
    };
    // Unknown names are ignored. Example: an open mask from {"PanNavBar","tapCenterView"} has only
    // kPanNavBar, while a close mask from the same list has both bits. {"pannavbar","pannavbar"}
    // gives 0.
    auto maskOf = [](const std::vector<std::string>& names, bool close) {
        unsigned mask = 0;
        for (const auto& name : names) {
            auto lower = platform::foundation::toLower(name);
            for (const auto& gesture : kGestures) {
                if (lower == gesture.name && (close || !gesture.closeOnly)) mask ^= gesture.bit;
            }
        }
        return mask;
    };
    if (contextMenuHoldsDrawerGestures_) {
        // The menu has the open gestures off: only the mask it restores changes.
        if (o.openGestures) drawerOpenGestureOptionsHolder_ = maskOf(*o.openGestures, false);
    } else {
        if (o.openGestures) drawer.setOpenDrawerGestureModeMask(maskOf(*o.openGestures, false));
        // The holder is read back from the controller so that it matches the mask in force.
        // setDrawerEnabled(true) restores that mask.
        drawerOpenGestureOptionsHolder_ = drawer.openDrawerGestureModeMask();
    }
    // Close gestures are set whether or not the menu holds the open gestures. setDrawerEnabled
    // never touches them.
    if (o.closeGestures) drawer.setCloseDrawerGestureModeMask(maskOf(*o.closeGestures, true));
    auto interaction = platform::foundation::toLower(o.centerViewInteractionMode);
    // The index of the matching name is the mode: "none" is 0, "full" 1 and "navbar" 2. Any other
    // text leaves the mode unchanged.
    static const char* const kInteractions[] = {"none", "full", "navbar"};
    for (int mode = 0; mode < 3; ++mode) {
        if (interaction == kInteractions[mode]) drawer.setCenterHiddenInteractionMode(mode);
    }
}

// Disabling zeroes only the open mask, and enabling restores drawerOpenGestureOptionsHolder_. The
// flag changes even when no controller exists.
void ApplicationViewController::setDrawerEnabled(bool enabled) {
    if (enabled == drawerGestureEnabled_) return;
    drawerGestureEnabled_ = enabled;
    if (!drawerController_) return;
    drawerController_->setOpenDrawerGestureModeMask(enabled ? drawerOpenGestureOptionsHolder_ : 0);
}

void ApplicationViewController::closeDrawerWithQuickChange(bool animated, std::function<void(bool)> completion) {
    if (!drawerController_) {
        DrawerController::Completion done = std::move(completion);
        // Without a controller, the completion still runs with false. It is posted to the main run
        // loop, so it never runs before this call returns.
        if (done) platform::foundation::RunLoop::main().post([done] { done(false); });
        return;
    }
    drawerController_->closeDrawerAnimated(animated, std::move(completion));
}

// Sets the current centre controller again so that the controller's full close animation plays.
// Without a controller, only completion is called and drawerFullClose never runs.
void ApplicationViewController::closeDrawerWithFullChange(bool animated, std::function<void(bool)> drawerFullClose,
                                                          std::function<void(bool)> completion) {
    if (!drawerController_) {
        DrawerController::Completion done = std::move(completion);
        if (done) platform::foundation::RunLoop::main().post([done] { done(false); });
        return;
    }
    drawerController_->setCenterViewControllerWithFullCloseAnimation(drawerController_->centerViewController(), animated,
                                                                     std::move(drawerFullClose), std::move(completion));
}

}  // namespace kestrane
