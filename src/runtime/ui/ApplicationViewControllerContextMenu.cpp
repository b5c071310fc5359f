// The root's context menu, its one "touchEvent" listener and its orientation answer.

#include <atomic>
#include <cmath>
#include <typeinfo>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIInterfaceOrientation.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UIViewAnimator.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/ApplicationViewControllerInternal.h"
#include "runtime/ui/DrawerController.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/ScreenController.h"
#include "runtime/ui/StartPreviewController.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace rootsupport;

namespace {

// Given once per process.
std::atomic<bool> orientationWarningGiven{false};

}  // namespace

// --- context menu ----------------------------------------------------------------------------

void ApplicationViewController::initializeContextMenuWebViewController() {
    // The menu page is built once per run, sized to the key window (a zero frame when there is
    // none), and kept in contextMenuWebViewController_; handleContextMenuGesture does nothing
    // while this field is empty.
    auto page = WebViewController::controllerWithURL(platform::foundation::URL::URLWithString(kContextMenuURL));
    page->setShouldNotBeReleased(true);
    auto window = UIApplication::sharedApplication()->keyWindow();
    page->view()->setFrame(window ? window->frame() : CGRectZero);
    contextMenuWebViewController_ = page;
}

void ApplicationViewController::initializeAllTouchRecognizers() { initializeContextMenuGestureRecognizer(); }

void ApplicationViewController::removeContextMenuGestureRecognizer() {
    // Moving out leaves the field empty even when the recognizer was attached to no view, so a
    // second call is a no-op.
    if (auto previous = std::move(contextMenuGestureRecognizer_)) {
        if (auto view = previous->view()) view->removeGestureRecognizer(previous);
    }
}

void ApplicationViewController::initializeContextMenuGestureRecognizer() {
    // One gesture at a time: a start replaces the one an earlier run left on the window.
    removeContextMenuGestureRecognizer();
    // The gesture needs three fingers held for 0.5 s that move no more than 100 points. The delays
    // keep those touches from reaching the views underneath while it is being recognized.
    auto recognizer = std::make_shared<UILongPressGestureRecognizer>();
    std::weak_ptr<ApplicationViewController> weak = self();
    // Only the Began state opens the menu, so one long hold opens it once. The root is captured
    // weakly so the window's gesture does not keep it alive.
    recognizer->addTarget([weak](UIGestureRecognizer& gesture) {
        if (gesture.state() != UIGestureRecognizerState::Began) return;
        if (auto root = weak.lock()) root->handleContextMenuGesture();
    });
    recognizer->setNumberOfTouchesRequired(3);
    recognizer->setMinimumPressDuration(0.5);
    recognizer->setAllowableMovement(100);
    recognizer->setDelaysTouchesBegan(true);
    recognizer->setDelaysTouchesEnded(true);
    contextMenuGestureRecognizer_ = recognizer;
    // Without a key window the recognizer is still stored but attached nowhere.
    if (auto window = UIApplication::sharedApplication()->keyWindow()) window->addGestureRecognizer(recognizer);
}

void ApplicationViewController::handleContextMenuGesture() {
    auto page = contextMenuWebViewController_;
    // No running application, or the menu is up already: nothing to do.
    if (!page || (page->isViewLoaded() && page->view()->superview())) return;
    auto window = UIApplication::sharedApplication()->keyWindow();
    // The gesture stays off while the menu is shown; the completion of an animated hide puts it
    // back. The drawer state is saved before the switch-off so that hideContextMenu restores the
    // value from before the menu. The holds flag makes setDrawerOptions change only the remembered
    // mask.
    removeContextMenuGestureRecognizer();
    drawerGestureShouldBeEnabledAfterDisable_ = drawerGestureEnabled_;
    setDrawerEnabled(false);
    contextMenuHoldsDrawerGestures_ = true;
    // Portrait is requested both before the flip and again when it completes.
    manager()->setOrientation(static_cast<int>(UIInterfaceOrientation::Portrait));
    if (!window) return;
    std::weak_ptr<ApplicationViewController> weak = self();
    UIView::transitionWithView(
        window, kContextMenuFlipDuration, UIViewAnimationOptionTransitionFlipFromLeft,
        [weak, window, page] {
            auto root = weak.lock();
            if (!root) return;
            // The style is saved and forced to 0 while the menu shows. For example, saved style 1
            // is restored to 1 on hide; a saved 0 leaves 0, which is what was shown anyway.
            root->previousStatusBarStyle_ = root->currentStatusBarStyle_;
            root->currentStatusBarStyle_ = 0;
            root->setNeedsStatusBarAppearanceUpdate();
            window->addSubview(page->view());
        },
        [](bool) { manager()->setOrientation(static_cast<int>(UIInterfaceOrientation::Portrait)); });
}

void ApplicationViewController::dismissContextMenu() { hideContextMenu(true); }

void ApplicationViewController::hideContextMenu(bool animated) {
    auto page = contextMenuWebViewController_;
    // With no menu on screen, the drawer gestures and the recognizer are left as they are.
    if (!page || !page->isViewLoaded() || !page->view()->superview()) return;
    contextMenuHoldsDrawerGestures_ = false;
    setDrawerEnabled(drawerGestureShouldBeEnabledAfterDisable_);
    auto window = UIApplication::sharedApplication()->keyWindow();
    std::weak_ptr<ApplicationViewController> weak = self();
    auto change = [weak, page] {
        auto root = weak.lock();
        // A saved style of 0 skips the update, because the current style is already 0.
        if (root && root->previousStatusBarStyle_ != 0) {
            root->currentStatusBarStyle_ = root->previousStatusBarStyle_;
            root->setNeedsStatusBarAppearanceUpdate();
        }
        page->view()->removeFromSuperview();
    };
    // The non-animated path runs `change` directly, so the gesture is not reinstalled.
    if (!animated || !window) {
        // The stop: the menu goes at once and no gesture comes back for it.
        change();
        return;
    }
    // A stop in the meantime took the menu away: no gesture for a menu that is gone.
    auto done = [weak](bool) {
        auto root = weak.lock();
        // Whether the menu page still exists is checked when the flip ends, not when it starts.
        if (root && root->contextMenuWebViewController_) root->initializeContextMenuGestureRecognizer();
    };
    UIView::transitionWithView(window, kContextMenuFlipDuration, UIViewAnimationOptionTransitionFlipFromLeft, change,
                               done);
}

// --- touch listener --------------------------------------------------------------------------

void ApplicationViewController::addEventListenerForType(const std::string& type, Callback callback,
                                                        const std::shared_ptr<WebViewController>& page) {
    // Only one listener exists. Each accepted call replaces the callback and its owner together,
    // so a pageless listener never inherits an earlier page's lifetime.
    if (type != "touchEvent") return;
    touchEventCallback_ = std::move(callback);
    touchEventOwner_ = page;
    // The flag tells a listener registered without a page apart from one whose page has expired,
    // since both leave the weak pointer empty.
    touchEventHasOwner_ = page != nullptr;
}

ApplicationViewController::Callback ApplicationViewController::touchEventCallback() {
    // Clearing happens lazily on read: a dead or destroyed owner empties the callback, the owner
    // and the flag, and nullptr is returned.
    if (touchEventHasOwner_) {
        auto owner = touchEventOwner_.lock();
        // The page that listened has died: its listener goes with it.
        if (!owner || owner->viewDestroyed()) initializeAllEventListeners();
    }
    return touchEventCallback_;
}

void ApplicationViewController::fireTouchEventListenerWithPoint(double x, double y) {
    auto callback = touchEventCallback();
    if (!callback) return;
    // Values are truncated toward zero, so 12.9 becomes 12 and -3.7 becomes -3. NaN and infinities
    // become 0.
    auto whole = [](double value) { return std::isfinite(value) ? static_cast<int64_t>(std::trunc(value)) : 0; };
    callback(platform::foundation::Dictionary{{"x", whole(x)}, {"y", whole(y)}});
}

// --- orientation -----------------------------------------------------------------------------

bool ApplicationViewController::orientationWarningGiven() { return ::kestrane::orientationWarningGiven.load(); }

void ApplicationViewController::setOrientationWarningGiven(bool given) {
    ::kestrane::orientationWarningGiven.store(given);
}

unsigned ApplicationViewController::defaultSupportedInterfaceOrientations() {
    // With the bits of getTargetOrientations, 30 is 2|4|8|16 (all four) and 26 is 2|8|16
    // (everything except upside down).
    return UIDevice::currentDevice()->isPad() ? kDefaultPadOrientations : kDefaultPhoneOrientations;
}

unsigned ApplicationViewController::getTargetOrientations() {
    auto bundle = platform::foundation::Bundle::main();
    if (!bundle) return 0;
    // Only string elements that exactly match a known name add a bit; other entries are skipped,
    // and repeated names OR in the same bit.
    const auto* list = platform::foundation::valueAtKeyPath(bundle->infoDictionary(), "UISupportedInterfaceOrientations");
    const auto* array = list ? list->if_array() : nullptr;
    if (!array) return 0;
    static const std::pair<const char*, unsigned> kNames[] = {
        {"UIInterfaceOrientationPortrait", 2},
        {"UIInterfaceOrientationPortraitUpsideDown", 4},
        {"UIInterfaceOrientationLandscapeRight", 8},
        {"UIInterfaceOrientationLandscapeLeft", 16},
    };
    unsigned mask = 0;
    for (const auto& element : *array) {
        const auto* text = element.if_string();
        if (!text) continue;
        for (const auto& [name, bit] : kNames) {
            if (*text == name) mask |= bit;
        }
    }
    return mask;
}

std::string ApplicationViewController::getOrientationDescription(unsigned mask) {
    std::string description;
    if (mask & 2) description += "Portrait\n";
    if (mask & 4) description += "Portrait (upside down)\n";
    if (mask & 8) description += "Landscape (right)\n";
    if (mask & 16) description += "Landscape (left)\n";
    // Mask 10 gives "Portrait\nLandscape (right)\n"; a mask with none of the four bits gives
    // "None\n".
    return description.empty() ? "None\n" : description;
}

unsigned ApplicationViewController::supportedInterfaceOrientationsImpl() const {
    // The order of the checks decides the answer. No children or an empty tab bar gives the
    // default. A start preview as the first child gives the default. Tabs defer to the selected
    // screen. Otherwise the initial view's screen answers, and the default is the last resort.
    // Tabs are checked before the initial view, so tabs built under it win.
    const auto& children = childViewControllers();
    // A tab bar controller without screens shows nothing that could answer.
    bool emptyTabs = tabBarController_ && tabBarController_->viewControllers().empty();
    if (children.empty() || emptyTabs) return defaultSupportedInterfaceOrientations();
    const auto& first = *children.front();
    // typeid matches the exact type only, so a subclass of StartPreviewController falls through to
    // the later checks.
    if (typeid(first) == typeid(StartPreviewController)) return defaultSupportedInterfaceOrientations();
    if (tabBarController_) {
        auto selected = tabBarController_->selectedViewController();
        return selected ? selected->supportedInterfaceOrientations() : defaultSupportedInterfaceOrientations();
    }
    if (auto page = manager()->initialView()) {
        if (auto screen = page->screenController()) return screen->supportedInterfaceOrientations();
    }
    return defaultSupportedInterfaceOrientations();
}

unsigned ApplicationViewController::supportedInterfaceOrientations() const {
    unsigned shown = supportedInterfaceOrientationsImpl();
    unsigned app = getTargetOrientations();
    // The whole shown mask is returned, not the overlap. For example, shown 26 and app 8 overlap
    // in 8, so 26 is returned. Shown 2 and app 24 do not overlap, so the result is 24.
    if (shown & app) return shown;
    // An application that declares no orientations has nothing to conflict
    // with; answering its empty mask would leave the platform no orientation at all.
    if (app == 0) return shown;
    // exchange returns the previous value, so only the first conflict in the process logs and
    // alerts. Later conflicts return the application mask silently.
    if (::kestrane::orientationWarningGiven.exchange(true)) return app;
    std::string text =
        "Could not find common orientations between application and webview configurations. This most commonly "
        "happens when app is configured to landscape and the webview is configured to portrait.\n\nApp "
        "orientations: " +
        getOrientationDescription(app) + "\nWebview orientations: " + getOrientationDescription(shown);
    Log::error("ERROR: " + text);
    // The error is always logged; the alert appears only when the application is not a stand-alone
    // package.
    if (!ApplicationManager::isStandAlonePackage()) {
        UIAlertView::create("No common supported orientations", text, {}, "OK")->show();
    }
    return app;
}

}  // namespace kestrane
