/*
 * Hosts the older flow's pages in one content view above a tab bar, with a loading image and a
 * login overlay on top. Page controllers are made on first use and cached by key, either a feature
 * id or a text identifier. navigate puts the incoming page into the content view, starts one of
 * twenty numbered transitions and pushes a history entry that holds the reverse transition. Each
 * animation is registered by name in pendingTransitions_, and its stop handler finishes the step
 * by removing the page left and telling the shown page it entered. removeAllFeatures clears the
 * cache, the history and the pending transitions together, so late stop handlers do nothing.
 */
#include "runtime/legacy/RootViewController.h"

#include <algorithm>

#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIView.h"
#include "runtime/legacy/AppSelectionViewController.h"
#include "runtime/legacy/AssetService.h"
#include "runtime/legacy/HTML5ViewController.h"
#include "runtime/legacy/LoginViewController.h"
#include "runtime/legacy/NVFeature.h"
#include "runtime/legacy/NVTabItem.h"
#include "runtime/legacy/StateManager.h"
#include "runtime/legacy/StructuredLog.h"

namespace kestrane {

using platform::uikit::CGPoint;
using platform::uikit::CGRect;
using platform::uikit::CGSize;
using platform::uikit::UIColor;
using platform::uikit::UIDevice;
using platform::uikit::UIImage;
using platform::uikit::UIImageView;
using platform::uikit::UIInterfaceOrientation;
using platform::uikit::UITabBar;
using platform::uikit::UITabBarItem;
using platform::uikit::UIView;
using platform::uikit::UIViewAnimationTransition;

namespace {

// Logged when a navigation targets the page already at the top of the history.
constexpr const char* kAlreadyShown = "targetFeature is currentFeature. Do nothing.";

// The interface file's sizes: the phone's screen, the pad's below its status bar.
CGSize rootViewSize(bool pad) { return pad ? CGSize(768, 1004) : CGSize(320, 480); }

// True when text ends with suffix; an empty suffix always matches.
bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

RootViewController::RootViewController(const std::string& nibName) : BaseViewController(nibName) {}
RootViewController::~RootViewController() = default;

// Works only once the controller is owned by a shared_ptr, since it rests on shared_from_this.
std::shared_ptr<RootViewController> RootViewController::self() {
    return std::static_pointer_cast<RootViewController>(shared_from_this());
}

// --- the interface file ---------------------------------------------------------------------------

// "RootView" / "RootView_iPad": the content view, the tab bar along the bottom
// (this controller its delegate) and the loading image over everything.
void RootViewController::loadView() {
    // A nib name ending in kPadSuffix picks the 768x1004 layout; any other name picks 320x480.
    CGSize size = rootViewSize(endsWith(nibName(), kPadSuffix));
    auto root = UIView::create(CGRect(0, 0, size.width, size.height));
    root->setBackgroundColor(UIColor::colorWithRGBA(1, 1, 1, 1));

    // The content view stops where the tab bar starts. On a phone it is 320 wide and 480 minus
    // UITabBar::kHeight tall.
    contentView_ = UIView::create(CGRect(0, 0, size.width, size.height - UITabBar::kHeight));
    root->addSubview(contentView_);

    tabBar_ = UITabBar::create(CGRect(0, size.height - UITabBar::kHeight, size.width, UITabBar::kHeight));
    // tabBarDidSelectItem receives the bar's selections through this delegate.
    tabBar_->setDelegate(std::static_pointer_cast<platform::uikit::UITabBarDelegate>(self()));
    root->addSubview(tabBar_);

    // Added last, so it lies over both the content and the tab bar.
    loadingView_ = std::make_shared<UIImageView>(CGRect(0, 0, size.width, size.height));
    loadingView_->setContentMode(UIImageView::ContentMode::ScaleAspectFill);
    root->addSubview(loadingView_);

    setView(root);
}

void RootViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // Sets the nib names and empties the controller cache, which is why cachedController loads the
    // view before it touches the cache.
    setupStates();
    viewStack_.clear();
    // reserve only pre-sizes the vector; navigate bounds the history's length with kMaxHistory.
    viewStack_.reserve(10);
}

void RootViewController::viewDidUnload() {
    // Only the loading image is let go of here; the controller cache and the history are left as
    // they are.
    loadingView_.reset();
    BaseViewController::viewDidUnload();
}

void RootViewController::setupStates() {
    // makeViewController indexes this list with kind constants, so its order must agree with
    // kPageControllerKind and kAppSelectionControllerKind.
    controllerNibNames_ = {HTML5ViewController::kNibName, AppSelectionViewController::kNibName};
    controllers_.clear();
}

// --- the controller cache -------------------------------------------------------------------------

std::shared_ptr<BaseViewController> RootViewController::makeViewController(size_t kind) const {
    // Any kind other than app selection makes an HTML5 page; cachedController only ever asks for
    // the page kind.
    if (kind == kAppSelectionControllerKind)
        return std::make_shared<AppSelectionViewController>(controllerNibNames_[kind]);
    return std::make_shared<HTML5ViewController>(controllerNibNames_[kPageControllerKind]);
}

std::shared_ptr<BaseViewController> RootViewController::cachedController(const Key& key) {
    // The view's loading sets the cache up; it must not empty a cache filled before.
    view();
    // operator[] inserts an empty slot on a miss and the next line fills it, so each key keeps one
    // controller until the cache is cleared.
    auto& controller = controllers_[key];
    if (!controller) controller = makeViewController(kPageControllerKind);
    return controller;
}

std::shared_ptr<BaseViewController> RootViewController::loadViewControllerForFeature(const NVFeature& feature) {
    auto id = feature.featureId();
    if (!id) {
        // Nothing is cached for such a feature; navigate gets null and returns false.
        StructuredLog::error("A feature without an id has no page: " + feature.description());
        return nullptr;
    }
    return cachedController(Key(*id));
}

std::shared_ptr<BaseViewController> RootViewController::loadViewControllerForId(const std::string& identifier) {
    return cachedController(Key(identifier));
}

// Keyed by the URL text with the same kind of key as an identifier, so the two share one key
// space.
std::shared_ptr<BaseViewController> RootViewController::loadViewControllerForURL(const std::string& url) {
    return cachedController(Key(url));
}

void RootViewController::removeAllFeatures() {
    // The map is moved out and then cleared, because a moved-from map is only valid, not
    // guaranteed empty. The old entries are torn down from the local copy.
    auto controllers = std::move(controllers_);
    controllers_.clear();
    for (auto& [key, controller] : controllers) {
        if (!controller) continue;
        // Each page gives up focus and leaves the screen; an HTML5 page also has its web view
        // reset before this loop drops its reference.
        controller->resignFirstResponder();
        if (auto page = controller->viewIfLoaded()) page->removeFromSuperview();
        if (auto html = std::dynamic_pointer_cast<HTML5ViewController>(controller)) html->resetHTMLView();
        controller.reset();
    }
    // Entries would otherwise name pages that are no longer cached.
    viewStack_.clear();
    // Transitions still running end without touching the controllers let go.
    pendingTransitions_.clear();
}

// --- history --------------------------------------------------------------------------------------

std::optional<RootViewController::Key> RootViewController::keyForEntry(const ViewHistoryItem& entry) {
    // A feature entry is keyed by the feature's numeric id; a feature without one has no key.
    if (entry.feature()) {
        auto id = entry.feature()->featureId();
        if (!id) return std::nullopt;
        return Key(*id);
    }
    // URL entries are keyed by identifier, matching navigate, which loads them by identifier
    // rather than by URL.
    return Key(entry.identifier());
}

std::shared_ptr<BaseViewController> RootViewController::controllerForEntry(const ViewHistoryItem& entry) const {
    auto key = keyForEntry(entry);
    if (!key) return nullptr;
    // Uses find rather than operator[], so looking up history never adds an empty slot to the
    // cache.
    auto it = controllers_.find(*key);
    return it == controllers_.end() ? nullptr : it->second;
}

bool RootViewController::isShowing(const Key& key) const {
    if (viewStack_.empty()) return false;
    // Compares keys, so another record of the same feature counts as already shown.
    auto last = keyForEntry(*viewStack_.back());
    return last && *last == key;
}

std::shared_ptr<NVFeature> RootViewController::currentFeature() const {
    // Null for an empty history and for entries opened by URL.
    return viewStack_.empty() ? nullptr : viewStack_.back()->feature();
}

void RootViewController::clearViewStack() { viewStack_.clear(); }

// --- navigation -----------------------------------------------------------------------------------

bool RootViewController::navigateToFeature(const std::shared_ptr<NVFeature>& feature) {
    if (!feature) {
        StructuredLog::error("Cannot navigate to a missing feature");
        return false;
    }
    // The same feature, or another record of it (a refreshed document), is already shown.
    auto id = feature->featureId();
    if (!viewStack_.empty() && (viewStack_.back()->feature() == feature || (id && isShowing(Key(*id))))) {
        StructuredLog::info(kAlreadyShown);
        return false;
    }
    return navigateToFeature(feature, transitionTimeToController(*feature), transitionMethodToController(*feature));
}

// Unlike the one-argument form, this does not check whether the feature is already shown.
bool RootViewController::navigateToFeature(const std::shared_ptr<NVFeature>& feature, float time, int transition) {
    if (!feature) {
        StructuredLog::error("Cannot navigate to a missing feature");
        return false;
    }
    return navigate(Target{feature, {}, {}}, time, transition);
}

bool RootViewController::navigateToFeatureWithURL(const std::string& url, const std::string& identifier) {
    if (url.empty() || identifier.empty()) {
        StructuredLog::error("Cannot navigate by URL without both a URL and an identifier");
        return false;
    }
    if (isShowing(Key(identifier))) {
        StructuredLog::info(kAlreadyShown);
        return false;
    }
    // Uses time 0 and transition 0. Because 0 is in the platform range 0–4, the old page is
    // removed at once and the change goes to the platform transition.
    return navigateToFeatureWithURL(url, 0, 0, identifier);
}

bool RootViewController::navigateToFeatureWithURL(const std::string& url, float time, int transition,
                                                  const std::string& identifier) {
    if (url.empty() || identifier.empty()) {
        StructuredLog::error("Cannot navigate by URL without both a URL and an identifier");
        return false;
    }
    return navigate(Target{nullptr, url, identifier}, time, transition);
}

bool RootViewController::goBack() {
    // Needs the current entry and one before it.
    if (viewStack_.size() < 2) {
        StructuredLog::info("There's no view where to go back");
        return false;
    }
    // Both entries are held before navigating, because navigate pushes a new entry and may trim
    // the front of the history.
    auto previous = viewStack_[viewStack_.size() - 2];
    auto left = viewStack_.back();
    // goingBack_ is true only while this navigation runs.
    goingBack_ = true;
    // A URL entry comes back with time 0 and transition 0; a feature entry comes back with
    // whatever navigateToFeature picks for it.
    bool went = previous->feature() ? navigateToFeature(previous->feature())
                                    : navigateToFeatureWithURL(previous->url(), previous->identifier());
    goingBack_ = false;
    // A refused navigation, with the page missing or already shown, leaves the history unchanged.
    if (!went) return false;
    // Going back pops: the page left and the older entry of the page shown again
    // give way to the new entry, so the next step back goes further back.
    for (auto entry : {left, previous}) {
        // Erased by identity, so another entry for the same page elsewhere in the history stays.
        // With history [A, B], going back pushes A2 to give [A, B, A2]; erasing B and A then
        // leaves [A2].
        auto it = std::find(viewStack_.begin(), viewStack_.end(), entry);
        if (it != viewStack_.end()) viewStack_.erase(it);
    }
    return true;
}

// Maps a transition through the table. 5 and 6 swap, as do 7 and 8, 10 and 11, 14 and 15, 16 and
// 17, and 9 and 18. Values 0–4 give 0, and so does anything outside 0–19.
int RootViewController::reverseTransition(int t) {
    static constexpr int reverses[] = {0, 0, 0, 0, 0, 6, 5, 8, 7, 18, 11, 10, 19, 13, 15, 14, 17, 16, 9, 19};
    return t >= 0 && t < 20 ? reverses[t] : 0;
}

bool RootViewController::navigate(const Target& target, float time, int t) {
    // Feature targets load by feature id and URL targets by identifier. A null result ends the
    // navigation with false before any view moves.
    auto incoming =
        target.feature ? loadViewControllerForFeature(*target.feature) : loadViewControllerForId(target.identifier);
    if (!incoming) return false;
    // The page left is found through the last history entry; on the first navigation there is
    // none.
    std::shared_ptr<ViewHistoryItem> left = viewStack_.empty() ? nullptr : viewStack_.back();
    auto outgoing = left ? controllerForEntry(*left) : nullptr;

    auto content = contentView_;
    auto in = incoming->view();
    std::shared_ptr<UIView> out = outgoing ? outgoing->view() : nullptr;
    // A page never leaves for itself.
    if (out == in) {
        out.reset();
        outgoing.reset();
    }

    // Transitions below 14 put the new page over the old one. From 14 up it goes beneath, so the
    // old page can slide or fade off it.
    if (out) {
        if (t < 14)
            content->insertSubviewAbove(in, out);
        else
            content->insertSubviewBelow(in, out);
    } else {
        content->addSubview(in);
    }

    // Positions are centers. right is at 1.5W, one width right of C, so a 320-wide view centered
    // there spans 320 to 640, just off screen.
    const double W = content->bounds().size.width;
    const double H = content->bounds().size.height;
    const CGRect frame(0, 0, W, H);
    const CGPoint C(W / 2, H / 2);
    const CGPoint right(1.5 * W, H / 2), leftOff(-W / 2, H / 2), below(W / 2, 1.5 * H), above(W / 2, -H / 2);
    // Both frames are reset to fill the content view, which undoes any position a page kept from
    // an earlier slide-out.
    in->setFrame(frame);
    if (out) out->setFrame(frame);

    // Start. A page comes in opaque unless its transition fades it in: one that
    // faded out when it left would otherwise stay invisible.
    in->setAlpha(t == 9 || t == 19 ? 0 : 1);
    // Pages that slide in start one screen away: 5 and 10 from the right, 6 and 11 from the left,
    // 7 and 13 from below, 8 and 12 from above.
    switch (t) {
        case 5:
        case 10: in->setCenter(right); break;
        case 6:
        case 11: in->setCenter(leftOff); break;
        case 7:
        case 13: in->setCenter(below); break;
        case 8:
        case 12: in->setCenter(above); break;
        case 19:
            // For a cross-fade the old page starts fully visible, whatever alpha an earlier fade
            // left it with.
            if (out) out->setAlpha(1);
            break;
        default: in->setCenter(C); break;
    }
    if (out) out->setCenter(C);

    // The incoming page gets willEnter before the old one gets willExit, and both happen before
    // the animation starts. didEnter and didExit come later from finishTransition.
    if (target.feature)
        incoming->willEnterView(target.feature);
    else
        incoming->willEnterViewWithURL(target.url);
    if (outgoing) outgoing->willExitView();

    // A fresh name for each transition lets the stop handler match this animation's pending record
    // even when transitions overlap.
    const std::string name = "RootViewTransition " + std::to_string(++transitionCount_);
    UIView::beginAnimations(name);
    UIView::setAnimationDuration(time);
    // Values 0–4 are cast directly to the platform's transition kinds and animate the whole
    // content view.
    if (t >= 0 && t <= 4) {
        UIView::setAnimationTransition(static_cast<UIViewAnimationTransition>(t), content, true);
        // The platform transition shows the change of the content view.
        if (out) out->removeFromSuperview();
    }
    // Captures by reference; it is used only within this call, while the animation block is open.
    auto move = [&](const std::shared_ptr<UIView>& view, CGPoint to) {
        if (view) view->setCenter(to);
    };
    // These are the end states inside the block. 5–8 push the old page off the far side while the
    // new one centers, and 10–13 slide only the new page in. 14–17 slide only the old page off; 9
    // fades in, 18 fades out and 19 does both.
    switch (t) {
        case 5:
            move(out, leftOff);
            move(in, C);
            break;
        case 6:
            move(out, right);
            move(in, C);
            break;
        case 7:
            move(out, above);
            move(in, C);
            break;
        case 8:
            move(out, below);
            move(in, C);
            break;
        case 9: in->setAlpha(1); break;
        case 10:
        case 11:
        case 12:
        case 13: move(in, C); break;
        case 14: move(out, leftOff); break;
        case 15: move(out, right); break;
        case 16: move(out, above); break;
        case 17: move(out, below); break;
        case 18:
            if (out) out->setAlpha(0);
            break;
        case 19:
            in->setAlpha(1);
            if (out) out->setAlpha(0);
            break;
        default: break;
    }

    // The entry stores the reverse of t and the same duration; an entry pushed with 5, for
    // example, holds 6.
    auto entry = std::make_shared<ViewHistoryItem>(target.feature, reverseTransition(t), time);
    // URL entries have no feature, so they carry the identifier for keying and the URL to load
    // again.
    if (!target.feature) {
        entry->setIdentifier(target.identifier);
        entry->setURL(target.url);
    }
    viewStack_.push_back(entry);
    // Once the history passes kMaxHistory, the oldest entries are dropped from the front.
    if (viewStack_.size() > kMaxHistory)
        viewStack_.erase(viewStack_.begin(), viewStack_.begin() + (viewStack_.size() - kMaxHistory));
    // Registered under the animation's name together with the entry it left, so transitionDone
    // finishes exactly this step.
    pendingTransitions_[name] = PendingTransition{left, entry};

    std::weak_ptr<RootViewController> weak = self();
    // The handler holds only a weak reference, so a running animation does not keep the controller
    // alive.
    UIView::setAnimationDidStopHandler([weak](const std::string& animation, bool finished) {
        auto root = weak.lock();
        // Gone, or its features removed since: nothing is left to finish.
        if (!root || !root->pendingTransitions_.count(animation)) return;
        root->transitionDone(animation, finished);
    });
    UIView::commitAnimations();
    return true;
}

// A name that is not registered falls back to treating the last two history entries as the pages
// left and entered.
void RootViewController::transitionDone(const std::string& animationId, bool) {
    auto it = pendingTransitions_.find(animationId);
    if (it != pendingTransitions_.end()) {
        auto pending = std::move(it->second);
        pendingTransitions_.erase(it);
        finishTransition(pending.left, pending.entered);
        return;
    }
    auto n = viewStack_.size();
    finishTransition(n >= 2 ? viewStack_[n - 2] : nullptr, n >= 1 ? viewStack_.back() : nullptr);
}

void RootViewController::finishTransition(const std::shared_ptr<ViewHistoryItem>& left,
                                          const std::shared_ptr<ViewHistoryItem>& entered) {
    // Only the page of the last entry is on screen once transitions settle,
    // also when a later navigation began before this one ended.
    auto shown = viewStack_.empty() ? nullptr : controllerForEntry(*viewStack_.back());
    // The page left is torn down only when it is not the one now on top. If A goes to B and back
    // to A before the first animation ends, A is kept.
    if (left) {
        auto page = controllerForEntry(*left);
        if (page && page != shown) {
            page->didExitView();
            if (auto view = page->viewIfLoaded()) view->removeFromSuperview();
        }
    }
    if (entered) {
        auto page = controllerForEntry(*entered);
        // Only a page still on top gets didEnterView; one already replaced by a later navigation
        // gets no enter call.
        if (page && page == shown) page->didEnterView();
    }
    // Keeps selectedIndex_ in step with the bar's selected item after every transition.
    if (tabBar_ && !tabBar_->items().empty()) {
        if (auto selected = tabBar_->selectedItem()) {
            const auto& items = tabBar_->items();
            auto at = std::find(items.begin(), items.end(), selected);
            if (at != items.end()) selectedIndex_ = static_cast<unsigned>(at - items.begin());
        }
    }
}

// --- tab bar --------------------------------------------------------------------------------------

void RootViewController::setTabItems(const std::optional<FeatureService::TabItems>& items) {
    // Loads the view first so that tabBar_ exists.
    view();
    if (!items) {
        tabBar_->setItems({});
        return;
    }
    auto assets = AssetService::instance();
    std::vector<std::shared_ptr<UITabBarItem>> barItems;
    int tag = 0;
    for (const auto& item : *items) {
        // A null item still gets a tab, untitled and without an image, so each tag stays equal to
        // its position in the list.
        std::optional<std::string> imagePath = item ? item->imagePath() : std::nullopt;
        // Only files below the application folder.
        auto path = imagePath ? assets->pathInApplicationDirectoryByAppendingPath(*imagePath) : std::nullopt;
        auto image = path ? UIImage::imageWithContentsOfFile(*path) : nullptr;
        if (!image) StructuredLog::error("bottom bar image missing. File path = " + imagePath.value_or("(null)"));
        std::string title = item ? item->name().value_or("") : "";
        // Tags count from 0 in list order; tabBarDidSelectItem passes the tag to the state manager
        // as the tab's index.
        barItems.push_back(UITabBarItem::create(title, image, nullptr, tag++));
    }
    tabBar_->setItems(barItems);
    if (!barItems.empty()) tabBar_->setSelectedItem(barItems.front());
}

void RootViewController::tabBarDidSelectItem(UITabBar&, const std::shared_ptr<UITabBarItem>& item) {
    // Negative tags are ignored rather than cast to a huge index.
    if (!item || item->tag() < 0) return;
    StateManager::instance()->tabWithIndexSelected(static_cast<size_t>(item->tag()));
}

void RootViewController::setBottomBarVisible(bool visible, bool animated) {
    auto root = view();
    auto bar = tabBar_;
    // The root view's height decides the bar's place. Visible puts the bar's top at that height
    // minus the bar's height; hidden puts it just below the bottom edge.
    const CGRect bounds = root->frame();
    const CGRect barFrame = bar->frame();
    const double y = visible ? bounds.size.height - barFrame.size.height : bounds.size.height;
    const CGRect target(0, y, barFrame.size.width, barFrame.size.height);
    // Each call takes a new number, and a completion that finds a newer number does nothing. So a
    // quick show after a hide is not hidden when the hide's animation ends.
    const uint64_t request = ++bottomBarRequest_;
    // Unhidden before moving, so a bar sliding in can be seen; it is hidden again only when a
    // slide-out completes.
    bar->setHidden(false);
    if (animated) {
        std::weak_ptr<RootViewController> weak = self();
        UIView::animateWithDuration(
            kBottomBarAnimationDuration, [bar, target] { bar->setFrame(target); },
            [weak, bar, visible, request](bool) {
                auto self = weak.lock();
                // A later request decides what the bar shows.
                if (!self || self->bottomBarRequest_ != request) return;
                if (!visible) bar->setHidden(true);
            });
        // The animated path moves only the bar; the content view keeps its height.
        return;
    }
    bar->setFrame(target);
    // Without animation, the content view is resized to end where the bar begins, or to full
    // height when the bar is hidden.
    contentView_->setFrame(
        CGRect(0, 0, bounds.size.width, visible ? bounds.size.height - barFrame.size.height : bounds.size.height));
}

void RootViewController::setTabBarHidden(bool hidden) {
    view();
    tabBar_->setHidden(hidden);
}

CGRect RootViewController::frameForTabBar() const { return tabBar_ ? tabBar_->frame() : CGRect(); }

// --- login overlay --------------------------------------------------------------------------------

void RootViewController::showLoginOptiosWithInfo(const platform::foundation::Dictionary& authInfo) {
    auto root = view();
    // One overlay at a time: a newer one replaces the one shown.
    if (loginViewController_) {
        if (auto old = loginViewController_->viewIfLoaded()) old->removeFromSuperview();
    }
    // A new controller each time, so no text or pending state carries over from the last overlay.
    auto login = std::make_shared<LoginViewController>(LoginViewController::kNibName);
    root->addSubview(login->view());
    // The overlay's view is loaded and on screen before showViewWithAuthInfo fills it and lays it
    // out.
    login->showViewWithAuthInfo(authInfo);
    loginViewController_ = login;
}

void RootViewController::hideLoginView() {
    if (!loginViewController_) return;
    // Only removes the view. loginViewController_ is kept, so a later show still finds it and
    // replaces it.
    if (auto overlay = loginViewController_->viewIfLoaded()) overlay->removeFromSuperview();
}

// --- screen ---------------------------------------------------------------------------------------

CGSize RootViewController::screenSize() const {
    // Sizes are fixed for each device and orientation, not measured. A pad in landscape gives
    // 1004x768; a phone in portrait gives 320x480.
    bool pad = UIDevice::currentDevice()->isPad();
    auto orientation = interfaceOrientation();
    bool landscape =
        orientation == UIInterfaceOrientation::LandscapeLeft || orientation == UIInterfaceOrientation::LandscapeRight;
    if (landscape) return pad ? CGSize(1004, 768) : CGSize(480, 320);
    return pad ? CGSize(768, 1004) : CGSize(320, 480);
}

// Portrait only, matching shouldAutorotateToInterfaceOrientation below.
unsigned RootViewController::supportedInterfaceOrientations() const {
    return platform::uikit::UIInterfaceOrientationMaskPortrait;
}

bool RootViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
    return orientation == UIInterfaceOrientation::Portrait;
}

}  // namespace kestrane
