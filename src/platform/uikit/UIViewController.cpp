/*
 * Implements the headless view controller: lazy view loading, parent and child containment, the
 * appearance state machine, modal presentation and dismissal, and the rotation, status-bar and
 * responder questions. Each constructed controller records itself in a mutex-guarded list so that
 * memory warnings can reach every live one. Appearance calls move a controller through
 * Disappeared, Appearing, Appeared and Disappearing, and each call is forwarded to the controllers
 * whose views are topmost inside its view. A presentation or dismissal is run by the top of a
 * containment, which stays busy while the animator's controller animation runs. Requests made
 * meanwhile are queued and replayed once that animation's completion has finished the transition.
 */
#include "platform/uikit/UIViewController.h"

#include <algorithm>
#include <mutex>
#include <sstream>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITabBarController.h"
#include "platform/uikit/UIViewAnimator.h"
#include "platform/uikit/UIWindow.h"

namespace platform::uikit {

namespace {

// Modal presentations and dismissals take this long when animated.
constexpr double kModalTransitionDuration = 0.4;

// Every live controller, oldest first, for the memory warning.
std::mutex registryMutex;
// A function-local static, so the list exists before any controller built during static
// initialisation registers itself.
std::vector<UIViewController*>& registry() {
    static std::vector<UIViewController*> controllers;
    return controllers;
}

// Posting with zero delay runs the work on a later run-loop turn, never inside the caller. An
// empty function is dropped, so callers can pass an absent completion.
void callSoon(std::function<void()> work) {
    if (!work) return;
    foundation::RunLoop::main().postAfter(foundation::Seconds(0), std::move(work));
}

// The controller that owns `view` as its view, if any.
std::shared_ptr<UIViewController> ownerOf(UIView& view) {
    // A view can name a controller without being that controller's view; only an exact match with
    // the loaded view counts. Using viewIfLoaded means this never triggers a load.
    auto c = view.viewController();
    if (c && c->viewIfLoaded().get() == &view) return c;
    return nullptr;
}

}  // namespace

// The registry holds raw pointers; the destructor below is what takes them out again.
UIViewController::UIViewController() {
    std::lock_guard lock(registryMutex);
    registry().push_back(this);
}

UIViewController::~UIViewController() {
    std::lock_guard lock(registryMutex);
    auto& list = registry();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void UIViewController::forEachLiveController(const std::function<void(UIViewController&)>& fn) {
    std::vector<std::weak_ptr<UIViewController>> live;
    {
        std::lock_guard lock(registryMutex);
        // Weak pointers are copied under the lock and `fn` runs outside it, so `fn` may create or
        // destroy controllers without deadlock. A controller not owned by a shared_ptr, or one
        // whose last owner is gone but whose destructor has not run yet, yields an expired pointer
        // and is skipped.
        for (auto* c : registry()) live.push_back(c->weak_from_this());
    }
    for (auto& weak : live)
        if (auto c = weak.lock()) fn(*c);
}

std::shared_ptr<UIView> UIViewController::view() {
    // `loadingView_` stops re-entry: a `loadView` that calls `view()` gets null instead of
    // recursing. If `loadView` sets no view, a plain view with the main screen's bounds is used.
    // `viewDidLoad` runs once per load, after the flag is cleared.
    if (!view_ && !loadingView_) {
        loadingView_ = true;
        loadView();
        if (!view_) setView(UIView::create(UIScreen::mainScreen()->bounds()));
        loadingView_ = false;
        viewDidLoad();
    }
    return view_;
}

void UIViewController::setView(const std::shared_ptr<UIView>& view) {
    // The old view's back link is cleared first, so `ownerOf` no longer reports this controller
    // for it.
    if (view_) view_->setViewController({});
    view_ = view;
    if (view_) view_->setViewController(weak_from_this());
}

void UIViewController::loadView() { setView(UIView::create(UIScreen::mainScreen()->bounds())); }

// Titling both items creates them on demand if they do not exist yet.
void UIViewController::setTitle(std::string title) {
    title_ = std::move(title);
    navigationItem()->setTitle(title_);
    tabBarItem()->setTitle(title_);
}

std::shared_ptr<UINavigationItem> UIViewController::navigationItem() {
    if (!navigationItem_) navigationItem_ = UINavigationItem::create(title_);
    return navigationItem_;
}

std::shared_ptr<UITabBarItem> UIViewController::tabBarItem() {
    if (!tabBarItem_) tabBarItem_ = UITabBarItem::create(title_, nullptr);
    return tabBarItem_;
}

void UIViewController::addChildViewController(const std::shared_ptr<UIViewController>& child) {
    // Null, this controller itself and a child already held are ignored. `shared_from_this`
    // requires that this controller be owned by a shared_ptr.
    if (!child || child.get() == this) return;
    auto self = shared_from_this();
    if (child->parentViewController() == self) return;
    // Leaving the old parent may drop the child's last other owner; `keep` holds it until the
    // child is appended here.
    auto keep = child;
    if (child->parentViewController()) child->removeFromParentViewController();
    child->willMoveToParentViewController(self);
    children_.push_back(child);
    child->parent_ = self;
}

void UIViewController::removeFromParentViewController() {
    auto parent = parentViewController();
    if (!parent) return;
    // The parent's `children_` may hold the only owner of this controller, so `keep` holds it
    // until the callback below has run.
    auto keep = shared_from_this();
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

void UIViewController::willMoveToParentViewController(const std::shared_ptr<UIViewController>&) {}

void UIViewController::didMoveToParentViewController(const std::shared_ptr<UIViewController>&) {}

std::shared_ptr<UINavigationController> UIViewController::navigationController() const {
    // Walks the weak parent links nearest first; the walk stops where a parent has been destroyed.
    for (auto c = parentViewController(); c; c = c->parentViewController())
        if (auto nav = std::dynamic_pointer_cast<UINavigationController>(c)) return nav;
    return nullptr;
}

std::shared_ptr<UITabBarController> UIViewController::tabBarController() const {
    for (auto c = parentViewController(); c; c = c->parentViewController())
        if (auto tabs = std::dynamic_pointer_cast<UITabBarController>(c)) return tabs;
    return nullptr;
}

// --- appearance ---

void UIViewController::collectAppearanceRoots(UIView& view, bool includeTop,
                                              std::vector<std::shared_ptr<UIViewController>>& out) {
    // Depth-first search that stops at the first view owned by a controller, because that
    // controller forwards to the ones inside it. For example, a window holding A's view, which
    // holds B's view, yields only A.
    if (includeTop) {
        if (auto c = ownerOf(view)) {
            out.push_back(c);
            return;
        }
    }
    // Iterates over a copy of the subview list.
    for (auto& sub : std::vector<std::shared_ptr<UIView>>(view.subviews())) collectAppearanceRoots(*sub, true, out);
}

void UIViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
    // Callbacks may drop the last outside owner, so `keep` holds this controller until forwarding
    // ends.
    auto keep = shared_from_this();
    if (isAppearing) {
        if (appearState_ == UIAppearState::Appearing || appearState_ == UIAppearState::Appeared) return;
        appearState_ = UIAppearState::Appearing;
        appearAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearState_ == UIAppearState::Disappearing || appearState_ == UIAppearState::Disappeared) return;
        appearState_ = UIAppearState::Disappearing;
        appearAnimated_ = animated;
        viewWillDisappear(animated);
    }
    // Forwarding comes after this controller's own callback, so outer will-callbacks precede inner
    // ones. An unloaded view is not loaded just to forward.
    if (!view_) return;
    std::vector<std::shared_ptr<UIViewController>> inner;
    collectAppearanceRoots(*view_, false, inner);
    for (auto& c : inner) c->beginAppearanceTransition(isAppearing, animated);
}

void UIViewController::endAppearanceTransition() {
    auto keep = shared_from_this();
    // The animated flag saved at begin is reused. An end without a pending begin returns before
    // forwarding, so inner controllers are not ended either.
    if (appearState_ == UIAppearState::Appearing) {
        appearState_ = UIAppearState::Appeared;
        viewDidAppear(appearAnimated_);
    } else if (appearState_ == UIAppearState::Disappearing) {
        appearState_ = UIAppearState::Disappeared;
        viewDidDisappear(appearAnimated_);
    } else {
        return;
    }
    if (!view_) return;
    std::vector<std::shared_ptr<UIViewController>> inner;
    collectAppearanceRoots(*view_, false, inner);
    for (auto& c : inner) c->endAppearanceTransition();
}

void UIViewController::windowMembershipWillChange(bool inWindow) {
    // `autoAppearance_` records whether this call began the transition, so that
    // `windowMembershipDidChange` ends only what it began.
    autoAppearance_ = false;
    bool already = inWindow ? (appearState_ == UIAppearState::Appearing || appearState_ == UIAppearState::Appeared)
                            : (appearState_ == UIAppearState::Disappearing ||
                               appearState_ == UIAppearState::Disappeared);
    // A container that runs this controller's appearance by hand has begun it already.
    if (already) return;
    // A view entering a controller that is not on screen (covered by a
    // presentation, or leaving) waits for that controller's appearance.
    if (inWindow && view_) {
        // Only the nearest ancestor view with an owning controller is checked, because of the
        // `break`.
        for (auto v = view_->superview(); v; v = v->superview()) {
            auto owner = ownerOf(*v);
            if (!owner) continue;
            if (owner->appearState_ == UIAppearState::Disappeared || owner->appearState_ == UIAppearState::Disappearing)
                return;
            break;
        }
    }
    autoAppearance_ = true;
    beginAppearanceTransition(inWindow, false);
}

void UIViewController::windowMembershipDidChange(bool) {
    if (!autoAppearance_) return;
    autoAppearance_ = false;
    endAppearanceTransition();
}

// --- presentation ---

std::shared_ptr<UIViewController> UIViewController::presentationContext() {
    // Climbs the parent chain to the controller that has no parent.
    auto c = shared_from_this();
    while (auto p = c->parentViewController()) c = p;
    return c;
}

std::shared_ptr<UIViewController> UIViewController::presentedViewController() const {
    // The search starts at this controller itself, then walks its parents.
    for (auto c = std::const_pointer_cast<UIViewController>(shared_from_this()); c; c = c->parentViewController())
        if (c->presented_) return c->presented_;
    return nullptr;
}

std::shared_ptr<UIViewController> UIViewController::presentingViewController() const {
    for (auto c = std::const_pointer_cast<UIViewController>(shared_from_this()); c; c = c->parentViewController())
        if (auto p = c->presenting_.lock()) return p;
    return nullptr;
}

void UIViewController::afterTransition(std::function<void()> work) { waiting_.push_back(std::move(work)); }

void UIViewController::transitionDone() {
    // The queue is moved out before running, so work that queues again lands in a fresh list
    // instead of this loop. `clear` leaves the moved-from vector in a known empty state.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& w : waiting) w();
}

void UIViewController::presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                                             std::function<void()> completion) {
    // Presentation runs on the containment's top. While that top is busy, the request is queued
    // and replayed when the running transition ends.
    auto self = shared_from_this();
    auto context = presentationContext();
    if (context->busy()) {
        // Replayed without the overrides: theirs ran when the request was made.
        // Weak: the wait is kept by the context, which must not keep itself (or `this`) alive.
        context->afterTransition([weak = std::weak_ptr<UIViewController>(self), controller, animated, completion] {
            if (auto self = weak.lock()) self->UIViewController::presentViewController(controller, animated, completion);
        });
        return;
    }
    std::string refusal;
    // Refusals cover a null controller, the context presenting itself, a controller already
    // presented or contained, and a context that already presents one. In each case the completion
    // still runs on a later turn.
    if (!controller) refusal = "there is no controller to present";
    else if (controller == context || controller->presenting_.lock() || controller->parentViewController())
        refusal = "the controller is already presented or contained";
    else if (context->presented_) refusal = "it already presents " + context->presented_->debugDescription();
    if (!refusal.empty()) {
        foundation::Log::error("Cannot present from " + context->debugDescription() + ": " + refusal);
        callSoon(std::move(completion));
        return;
    }

    // The links are set before any animation, so `presentedViewController` answers as soon as this
    // call returns.
    context->presented_ = controller;
    controller->presenting_ = context;
    controller->beingPresented_ = true;
    context->busy_ = true;
    // An animated presentation lasts 0.4 seconds; an unanimated one has zero duration and an empty
    // animation name.
    double duration = animated ? kModalTransitionDuration : 0;
    auto coordinator = std::make_shared<UIViewControllerTransitionCoordinator>(animated, false, duration);
    context->coordinator_ = coordinator;
    controller->coordinator_ = coordinator;

    // Without a window, no view is loaded or added and no appearance callbacks run; only the links
    // and the animation remain.
    std::shared_ptr<UIWindow> window = context->view_ ? context->view_->window() : nullptr;
    UIViewAnimationRecord record;
    record.kind = UIViewAnimationRecord::Kind::Controller;
    record.name = animated ? UIModalTransitionAnimationName : "";
    record.duration = duration;
    if (controller->modalTransitionStyle_ == UIModalTransitionStyle::CrossDissolve)
        record.options = UIViewAnimationOptionTransitionCrossDissolve;
    if (window) {
        auto presentedView = controller->view();
        presentedView->setFrame(window->bounds());
        record.view = presentedView;
        // A full-screen presentation covers the presenter: it disappears.
        if (controller->modalPresentationStyle_ == UIModalPresentationStyle::FullScreen &&
            (context->appearState_ == UIAppearState::Appeared || context->appearState_ == UIAppearState::Appearing)) {
            context->coveredByPresentation_ = true;
            // The presenter begins disappearing before the presented controller begins appearing.
            context->beginAppearanceTransition(false, animated);
        }
        // Appearance begins before `addSubview`, so the window-membership hook sees Appearing
        // already, leaves `autoAppearance_` false and does not end it. `finishPresentation` ends
        // it instead.
        controller->beginAppearanceTransition(true, animated);
        window->addSubview(presentedView);
        window->addFillConstraintsForSubview(presentedView);
    }
    bool inWindow = window != nullptr;
    // Even a zero-duration run completes later through the animator, so `busy_` stays true until
    // then. The lambda keeps both controllers alive until then.
    UIViewAnimator::shared().run(record, [context, controller, inWindow, completion](bool) {
        context->finishPresentation(controller, inWindow, completion);
    });
}

void UIViewController::finishPresentation(const std::shared_ptr<UIViewController>& presented, bool inWindow,
                                          std::function<void()> completion) {
    auto self = shared_from_this();
    presented->beingPresented_ = false;
    // The controller that comes ends first, then the one it covers.
    if (inWindow) presented->endAppearanceTransition();
    // The presenter is ended only if it is still Disappearing from this presentation.
    if (coveredByPresentation_ && appearState_ == UIAppearState::Disappearing) endAppearanceTransition();
    // The coordinator is moved out and all links are cleared before `transitionEnded`, so code it
    // calls sees no coordinator here.
    auto coordinator = std::move(coordinator_);
    coordinator_.reset();
    presented->coordinator_.reset();
    if (coordinator) coordinator->transitionEnded();
    // `busy_` is cleared before the completion runs, so the completion can present or dismiss
    // directly. Requests queued earlier run afterwards.
    busy_ = false;
    if (completion) completion();
    transitionDone();
}

void UIViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    auto self = shared_from_this();
    // What to dismiss: what this containment presents, else the presented controller it belongs to.
    std::shared_ptr<UIViewController> presenter;
    std::shared_ptr<UIViewController> dismissed;
    // For example, if A presents B, both `A.dismiss` and `B.dismiss` make A the presenter and B
    // the dismissed controller.
    auto context = presentationContext();
    if (context->presented_) {
        presenter = context;
        dismissed = context->presented_;
    } else if (auto p = context->presenting_.lock()) {
        presenter = p;
        dismissed = context;
    }
    if (!presenter) {
        // With nothing to dismiss, the completion still runs once, on a later turn.
        callSoon(std::move(completion));
        return;
    }
    if (presenter->busy()) {
        // Replayed without the overrides: theirs ran when the request was made.
        presenter->afterTransition([weak = std::weak_ptr<UIViewController>(self), animated, completion] {
            if (auto self = weak.lock()) self->UIViewController::dismissViewControllerAnimated(animated, completion);
        });
        return;
    }
    presenter->runDismissal(animated, std::move(completion));
}

void UIViewController::runDismissal(bool animated, std::function<void()> completion) {
    // `this` presents the first controller of the chain; everything above it goes too.
    std::vector<std::shared_ptr<UIViewController>> chain;
    // The chain holds the first presented controller and every controller presented above it. For
    // example, with A presenting B and B presenting C, A gets [B, C].
    for (auto c = presented_; c; c = c->presented_) chain.push_back(c);
    for (auto& c : chain)
        if (c->busy()) {
            std::weak_ptr<UIViewController> weak = shared_from_this();
            c->afterTransition([weak, animated, completion] {
                if (auto self = weak.lock()) self->runDismissal(animated, completion);
            });
            return;
        }
    auto self = shared_from_this();
    auto first = chain.front();
    busy_ = true;
    first->beingDismissed_ = true;
    double duration = animated ? kModalTransitionDuration : 0;
    auto coordinator = std::make_shared<UIViewControllerTransitionCoordinator>(animated, false, duration);
    coordinator_ = coordinator;
    for (auto& c : chain) c->coordinator_ = coordinator;
    // Top first; only the top one animates.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        auto& c = *it;
        if (c->view_ && c->view_->window()) c->beginAppearanceTransition(false, animated && c == chain.back());
    }
    // What the presentation covered comes back.
    bool uncovers = coveredByPresentation_ && view_ && view_->window();
    coveredByPresentation_ = false;
    if (uncovers) beginAppearanceTransition(true, animated);
    UIViewAnimationRecord record;
    record.kind = UIViewAnimationRecord::Kind::Controller;
    record.name = animated ? UIModalTransitionAnimationName : "";
    record.duration = duration;
    // The animation is recorded against the topmost view, which is the one visible to the user.
    record.view = chain.back()->view_;
    UIViewAnimator::shared().run(record, [self, chain, uncovers, completion](bool) {
        // The controller that comes back ends first, then the ones that leave.
        if (uncovers && self->appearState_ == UIAppearState::Appearing) self->endAppearanceTransition();
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            auto& c = *it;
            // The view is removed before the end call, so the window-membership hook finds the
            // state already Disappearing and leaves the ending to this loop.
            if (c->view_ && c->view_->superview()) c->view_->removeFromSuperview();
            c->endAppearanceTransition();
        }
        self->presented_.reset();
        // Clears every link in the chain, so none of the dismissed controllers still presents or
        // is presented.
        for (auto& c : chain) {
            c->presenting_.reset();
            c->presented_.reset();
            c->coveredByPresentation_ = false;
            c->coordinator_.reset();
        }
        chain.front()->beingDismissed_ = false;
        auto coordinator = std::move(self->coordinator_);
        self->coordinator_.reset();
        if (coordinator) coordinator->transitionEnded();
        self->busy_ = false;
        if (completion) completion();
        self->transitionDone();
    });
}

std::shared_ptr<UIPopoverPresentationController> UIViewController::popoverPresentationController() {
    // A popover presentation controller exists only in the popover style. Once made, it is kept
    // even if the style later changes.
    if (modalPresentationStyle_ != UIModalPresentationStyle::Popover) return nullptr;
    if (!popoverPresentation_)
        popoverPresentation_ = std::make_shared<UIPopoverPresentationController>(shared_from_this());
    return popoverPresentation_;
}

std::shared_ptr<UIViewControllerTransitionCoordinator> UIViewController::transitionCoordinator() const {
    // Returns the nearest coordinator, starting with this controller's own.
    for (auto c = std::const_pointer_cast<UIViewController>(shared_from_this()); c; c = c->parentViewController())
        if (c->coordinator_) return c->coordinator_;
    return nullptr;
}

// --- orientation, status bar, responder chain ---

unsigned UIViewController::supportedInterfaceOrientations() const {
    // The iPad-class device supports every orientation; any other device supports all but upside
    // down.
    return UIDevice::currentDevice()->isPad() ? UIInterfaceOrientationMaskAll
                                              : UIInterfaceOrientationMaskAllButUpsideDown;
}

UIInterfaceOrientation UIViewController::interfaceOrientation() const {
    return UIApplication::sharedApplication()->statusBarOrientation();
}

void UIViewController::forwardRotation(const std::function<void(UIViewController&)>& call) {
    // Pre-order traversal: this controller, then its children (iterating over a copy in case
    // callbacks change containment), then what it presents.
    auto keep = shared_from_this();
    call(*this);
    for (auto& child : std::vector<std::shared_ptr<UIViewController>>(children_)) child->forwardRotation(call);
    if (presented_) presented_->forwardRotation(call);
}

void UIViewController::setNeedsStatusBarAppearanceUpdate() {
    // The counter changes before the application is asked, so tests can see each request.
    ++statusBarAppearanceUpdates_;
    UIApplication::sharedApplication()->updateStatusBarAppearance();
}

std::shared_ptr<UIResponder> UIViewController::nextResponder() const {
    // An unloaded view is not loaded here; without a view or superview, the parent controller is
    // next.
    if (view_) {
        if (auto superview = view_->superview()) return superview;
    }
    return parentViewController();
}

std::string UIViewController::debugDescription() const {
    std::ostringstream out;
    // Uses the virtual `className`, so subclasses appear under their own name beside the object
    // address.
    out << "<" << className() << ": " << static_cast<const void*>(this) << ">";
    return out.str();
}

}  // namespace platform::uikit
