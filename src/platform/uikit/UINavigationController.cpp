/*
 * Implements the navigation controller's stack requests and the transitions that follow them. Each
 * request first finishes any running transition, changes `stack_` and the child list at once,
 * copies the stack's navigation items onto the bar through `syncBarItems`, and hands a
 * `Transition` record to `startTransition`. `startTransition` tells the delegate, puts the
 * incoming view below the bar and schedules `endTransition` on the shared animator. Interactive
 * pops are the exception: `handlePopGesture` drives them through `endInteraction` until
 * `endTransition` or `cancelInteractiveTransition` runs. `transition_` holds the single transition
 * in flight, and its coordinator tells whether a reentrant call has replaced it.
 */
#include "platform/uikit/UINavigationController.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIContainerView.h"
#include "platform/uikit/UIScreen.h"

namespace platform::uikit {

namespace {

// Lets the back swipe begin only when there is something to pop and nothing runs.
class PopGestureDelegate : public UIGestureRecognizerDelegate {
public:
    explicit PopGestureDelegate(std::function<bool()> shouldBegin) : shouldBegin_(std::move(shouldBegin)) {}
    // The closure is evaluated anew each time the recognizer asks, so the answer follows the
    // current stack and transition.
    bool gestureRecognizerShouldBegin(UIGestureRecognizer&) override { return shouldBegin_(); }

private:
    std::function<bool()> shouldBegin_;
};

// The shorter side of the status bar frame is taken, so a 320×20 frame and a 20×320 frame both
// give 20.
double statusBarThickness() {
    CGRect f = UIApplication::sharedApplication()->statusBarFrame();
    return std::min(f.width(), f.height());
}

}  // namespace

UINavigationController::UINavigationController() = default;

UINavigationController::~UINavigationController() = default;

std::shared_ptr<UINavigationController> UINavigationController::createWithRoot(
    const std::shared_ptr<UIViewController>& root) {
    auto nav = std::make_shared<UINavigationController>();
    // A null root leaves the stack empty.
    if (root) nav->setViewControllers({root}, false);
    return nav;
}

std::shared_ptr<UIViewController> UINavigationController::visibleViewController() const {
    // A presented controller takes precedence over the stack's top.
    if (auto presented = presentedViewController()) return presented;
    return topViewController();
}

std::shared_ptr<UINavigationBar> UINavigationController::navigationBar() {
    // The bar is made lazily at the status bar's bottom edge, across the screen's width, and takes
    // the current `barHidden_`. A hide requested before the bar existed is therefore kept.
    if (!bar_) {
        double width = UIScreen::mainScreen()->bounds().width();
        bar_ = UINavigationBar::create(CGRect(0, statusBarThickness(), width, UINavigationBar::kHeight));
        bar_->setHidden(barHidden_);
    }
    // The bar's delegate is its navigation controller (set once one holds it).
    if (!bar_->delegate()) {
        // `weak_from_this` gives null while no `shared_ptr` owns the controller, so the delegate
        // is set on a later call instead.
        if (auto self = weak_from_this().lock())
            bar_->setDelegate(std::static_pointer_cast<UINavigationController>(self));
    }
    return bar_;
}

std::shared_ptr<UIScreenEdgePanGestureRecognizer> UINavigationController::interactivePopGestureRecognizer() {
    // The recognizer and its delegate are made once and kept in members for the controller's
    // lifetime.
    if (!popRecognizer_) {
        popRecognizer_ = std::make_shared<UIScreenEdgePanGestureRecognizer>();
        popRecognizer_->setEdges(UIRectEdgeLeft);
        // The closures capture the controller weakly because the controller owns the recognizer
        // that holds them.
        std::weak_ptr<UINavigationController> weak =
            std::static_pointer_cast<UINavigationController>(shared_from_this());
        popRecognizerDelegate_ = std::make_shared<PopGestureDelegate>([weak] {
            auto nav = weak.lock();
            // The swipe may begin only with at least two controllers and no transition in
            // `transition_`.
            return nav && nav->stack_.size() > 1 && !nav->transition_;
        });
        popRecognizer_->setDelegate(popRecognizerDelegate_);
        popRecognizer_->addTarget([weak](UIGestureRecognizer& g) {
            if (auto nav = weak.lock()) nav->handlePopGesture(g);
        });
        // When the view already exists the recognizer is attached now; otherwise `loadView`
        // attaches it.
        if (auto v = viewIfLoaded()) v->addGestureRecognizer(popRecognizer_);
    }
    return popRecognizer_;
}

void UINavigationController::loadView() {
    std::weak_ptr<UINavigationController> weak = std::static_pointer_cast<UINavigationController>(shared_from_this());
    // Lays the bar and the content out again whenever the view is resized.
    auto v = UIContainerView::create(UIScreen::mainScreen()->bounds(), [weak] {
        if (auto nav = weak.lock()) nav->layoutContent();
    });
    setView(v);
    // The bar is added first so that the top controller's view can be inserted below it.
    v->addSubview(navigationBar());
    v->addGestureRecognizer(interactivePopGestureRecognizer());
    if (auto top = topViewController()) v->insertSubviewBelow(top->view(), bar_);
    layoutContent();
}

bool UINavigationController::onScreen() const {
    // Appearing counts too, so appearance callbacks are still sent while this controller's own
    // appearance runs.
    return appearState() == UIAppearState::Appeared || appearState() == UIAppearState::Appearing;
}

CGRect UINavigationController::contentFrame() const {
    auto v = viewIfLoaded();
    if (!v) return UIScreen::mainScreen()->bounds();
    CGRect b = v->bounds();
    // Only a shown, opaque bar pushes content down; otherwise content fills the whole view under
    // the bar. For example, a bar at y 20 with height 44 gives maxY 64, so a 568-high view yields
    // content (0, 64, w, 504). The `max` keeps the height from going negative.
    if (bar_ && !barHidden_ && !bar_->isTranslucent()) {
        double top = bar_->frame().maxY();
        return CGRect(0, top, b.width(), std::max(0.0, b.height() - top));
    }
    return CGRect(0, 0, b.width(), b.height());
}

void UINavigationController::layoutContent() {
    auto v = viewIfLoaded();
    if (!v) return;
    if (bar_) {
        CGRect f = bar_->frame();
        // The bar keeps its y and height and is stretched to the view's width.
        bar_->setFrame(CGRect(0, f.y(), v->bounds().width(), f.height()));
    }
    CGRect content = contentFrame();
    // The transition's two controllers and the top controller are resized, but only where their
    // views are direct subviews of this view.
    for (auto& c : {transition_ ? transition_->from : nullptr, transition_ ? transition_->to : nullptr,
                    topViewController()}) {
        if (c && c->isViewLoaded() && c->viewIfLoaded()->superview() == v) c->viewIfLoaded()->setFrame(content);
    }
}

void UINavigationController::syncBarItems() {
    std::vector<std::shared_ptr<UINavigationItem>> items;
    // The items are rebuilt in stack order, so the bar's top item is the top controller's item.
    for (auto& c : stack_) items.push_back(c->navigationItem());
    navigationBar()->setItems(std::move(items));
}

// --- requests ---

void UINavigationController::pushViewController(const std::shared_ptr<UIViewController>& controller,
                                                bool animated) {
    // Null and duplicate pushes are logged and change nothing.
    if (!controller) {
        foundation::Log::error("Cannot push nothing on " + debugDescription());
        return;
    }
    if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) {
        foundation::Log::error("Cannot push " + controller->debugDescription() + ": it is already in the stack");
        return;
    }
    // Finishing first makes `from` the settled top.
    finishRunningTransition();
    auto from = topViewController();
    // `didMoveToParentViewController` comes later, from `t.added` in `endTransition`.
    addChildViewController(controller);
    stack_.push_back(controller);
    syncBarItems();
    Transition t;
    t.from = from;
    t.to = controller;
    t.added = {controller};
    t.animated = animated;
    startTransition(std::move(t));
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated) {
    // A pop is interactive only when it is animated and comes during the swipe's Began. The flag
    // is cleared at once so that any nested pop is not interactive.
    bool interactive = swipeBeginning_ && animated;
    swipeBeginning_ = false;
    finishRunningTransition();
    // With only the root (or nothing) left, nothing is popped.
    if (stack_.size() < 2) return nullptr;
    return popTop(animated, interactive);
}

bool UINavigationController::navigationBarShouldPopItem(UINavigationBar&, const std::shared_ptr<UINavigationItem>& item) {
    auto top = topViewController();
    // The pop is refused when a transition runs, only the root is left, or the item is not the top
    // controller's.
    if (transition_ || stack_.size() < 2 || !top || top->navigationItem() != item) return false;
    // `keep` keeps the controller alive through the pop, whatever callbacks do with other
    // references.
    auto keep = shared_from_this();
    popViewControllerAnimated(true);
    // The answer is always false, because the pop has already set the bar's items and the bar must
    // not pop on its own.
    return false;
}

std::shared_ptr<UIViewController> UINavigationController::popTop(bool animated, bool interactive) {
    auto from = stack_.back();
    stack_.pop_back();
    // An interactive pop may still be cancelled: the controller is told when it finishes.
    if (!interactive) from->willMoveToParentViewController(nullptr);
    syncBarItems();
    Transition t;
    t.from = from;
    // Callers check that at least two controllers exist, so after the pop `back()` is valid.
    t.to = stack_.back();
    t.removed = {from};
    t.animated = animated;
    t.interactive = interactive;
    startTransition(std::move(t));
    return from;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToRootViewControllerAnimated(
    bool animated) {
    if (stack_.empty()) return {};
    return popToViewController(stack_.front(), animated);
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToViewController(
    const std::shared_ptr<UIViewController>& controller, bool animated) {
    finishRunningTransition();
    auto it = std::find(stack_.begin(), stack_.end(), controller);
    // A controller that is absent, or already on top, gives an empty result and no transition.
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    // For example, stack [A,B,C,D] popped to B gives removed [C,D], from D, to B, and leaves stack
    // [A,B].
    std::vector<std::shared_ptr<UIViewController>> removed(it + 1, stack_.end());
    auto from = stack_.back();
    stack_.erase(it + 1, stack_.end());
    // Every removed controller is warned now; `removeFromParentViewController` follows in
    // `endTransition`.
    for (auto& r : removed) r->willMoveToParentViewController(nullptr);
    syncBarItems();
    Transition t;
    t.from = from;
    t.to = controller;
    t.removed = removed;
    t.animated = animated;
    startTransition(std::move(t));
    return removed;
}

void UINavigationController::setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers,
                                                bool animated) {
    finishRunningTransition();
    std::vector<std::shared_ptr<UIViewController>> list;
    // Nulls and repeats are dropped and the first occurrence is kept, so [A,null,B,A] becomes
    // [A,B].
    for (auto& c : controllers)
        if (c && std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
    auto oldTop = topViewController();
    std::vector<std::shared_ptr<UIViewController>> removed, added;
    // Membership decides removed and added. Reordering alone adds or removes nothing.
    for (auto& c : stack_)
        if (std::find(list.begin(), list.end(), c) == list.end()) removed.push_back(c);
    for (auto& c : list)
        if (std::find(stack_.begin(), stack_.end(), c) == stack_.end()) added.push_back(c);
    for (auto& c : added) addChildViewController(c);
    for (auto& c : removed) c->willMoveToParentViewController(nullptr);
    stack_ = list;
    syncBarItems();
    auto newTop = topViewController();
    auto self = shared_from_this();
    // A transition runs only when the new top exists and differs from the old one. For example,
    // [A,B] to [C,B] keeps top B, so C is added and A removed without one.
    if (newTop && newTop != oldTop) {
        Transition t;
        t.from = oldTop;
        t.to = newTop;
        t.removed = removed;
        t.added = added;
        t.animated = animated;
        startTransition(std::move(t));
        return;
    }
    // The top stays (or the stack is emptied): no transition.
    if (!newTop && oldTop && oldTop->isViewLoaded()) {
        if (onScreen()) oldTop->beginAppearanceTransition(false, false);
        if (oldTop->viewIfLoaded()->superview() == viewIfLoaded()) oldTop->viewIfLoaded()->removeFromSuperview();
        oldTop->endAppearanceTransition();
    }
    // Only controllers still parented here are detached.
    for (auto& c : removed)
        if (c->parentViewController() == self) c->removeFromParentViewController();
    for (auto& c : added) c->didMoveToParentViewController(self);
}

void UINavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    // `barHidden_` is set first so that `contentFrame` during the layout sees the new state.
    barHidden_ = hidden;
    auto bar = navigationBar();
    auto change = [this, bar, hidden] {
        bar->setHidden(hidden);
        layoutContent();
    };
    if (animated) UIView::animateWithDuration(kBarHideShowDuration, change);
    else change();
}

// --- transitions ---

void UINavigationController::startTransition(Transition t) {
    // Any earlier transition is ended so that `transition_` holds only this one.
    finishRunningTransition();
    auto self = std::static_pointer_cast<UINavigationController>(shared_from_this());
    double duration = t.animated ? kTransitionDuration : 0;
    t.coordinator = std::make_shared<UIViewControllerTransitionCoordinator>(t.animated, t.interactive, duration);
    setTransitionCoordinator(t.coordinator);
    // It is stored before the delegate call so that a request from the delegate finishes it.
    transition_ = t;
    if (t.to) {
        if (auto d = delegate()) d->navigationControllerWillShowViewController(*this, controllerToAnnounce(t.to), t.animated);
    }
    // The delegate may have started another transition, which ended this one.
    if (!transition_ || transition_->coordinator != t.coordinator) return;
    if (auto v = viewIfLoaded()) {
        bool visible = onScreen();
        // `from` gets the disappearance callbacks only when it differs from `to` and the
        // controller is on screen.
        if (t.from && t.from != t.to && visible) t.from->beginAppearanceTransition(false, t.animated);
        if (t.to && t.to != t.from) {
            auto incoming = t.to->view();
            incoming->setFrame(contentFrame());
            if (visible) t.to->beginAppearanceTransition(true, t.animated);
            // The incoming view goes below the bar so the bar stays drawn above the content.
            v->insertSubviewBelow(incoming, navigationBar());
        }
    }
    if (t.interactive) return;  // the swipe drives it
    UIViewAnimationRecord record;
    record.kind = UIViewAnimationRecord::Kind::Controller;
    record.duration = duration;
    record.view = viewIfLoaded();
    std::weak_ptr<UINavigationController> weak = self;
    // The completion ends the transition, and the weak capture keeps the animator from keeping the
    // controller alive.
    auto id = UIViewAnimator::shared().run(record, [weak](bool) {
        if (auto nav = weak.lock()) nav->endTransition();
    });
    // If the completion has already run or another transition replaced this one, the id is not
    // stored.
    if (transition_ && transition_->coordinator == t.coordinator) transition_->animation = id;
}

void UINavigationController::finishRunningTransition() {
    if (!transition_) return;
    auto id = transition_->animation;
    auto& animator = UIViewAnimator::shared();
    // Finishing the animation now runs its completion, which calls `endTransition` or
    // `cancelInteractiveTransition`.
    if (id && animator.isRunning(id)) {
        animator.finishNow(id, true);  // its completion ends the transition
        return;
    }
    // A swipe still being dragged is told its interaction ended without cancelling, and is then
    // completed.
    if (transition_->interactive && !transition_->cancelling) transition_->coordinator->interactionEnded(false);
    if (transition_->cancelling) cancelInteractiveTransition();
    else endTransition();
}

void UINavigationController::endTransition() {
    if (!transition_) return;
    // The record is moved out and reset first, so the callbacks below see no running transition.
    Transition t = std::move(*transition_);
    transition_.reset();
    auto self = shared_from_this();
    auto v = viewIfLoaded();
    auto leave = [&](const std::shared_ptr<UIViewController>& c) {
        // A view is removed only while it is still a direct subview.
        if (c && c->isViewLoaded() && v && c->viewIfLoaded()->superview() == v) c->viewIfLoaded()->removeFromSuperview();
    };
    if (t.from && t.from != t.to) {
        leave(t.from);
        t.from->endAppearanceTransition();
    }
    // Intermediate controllers popped with the top, such as C when D is popped to B, also lose
    // their views.
    for (auto& c : t.removed) leave(c);
    if (t.to) t.to->endAppearanceTransition();
    // The parent checks skip controllers that were re-parented meanwhile.
    for (auto& c : t.removed)
        if (c->parentViewController() == self) c->removeFromParentViewController();
    for (auto& c : t.added)
        if (c->parentViewController() == self) c->didMoveToParentViewController(self);
    // The coordinator is cleared before the delegate's did-show, and `transitionEnded` comes last.
    setTransitionCoordinator(nullptr);
    if (t.to) {
        if (auto d = delegate()) d->navigationControllerDidShowViewController(*this, controllerToAnnounce(t.to), t.animated);
    }
    t.coordinator->transitionEnded();
}

void UINavigationController::handlePopGesture(UIGestureRecognizer& recognizer) {
    auto& pan = static_cast<UIPanGestureRecognizer&>(recognizer);
    auto v = viewIfLoaded();
    // Without a loaded view, the screen width is used.
    double width = v ? v->bounds().width() : UIScreen::mainScreen()->bounds().width();
    switch (recognizer.state()) {
        case UIGestureRecognizerState::Began: {
            if (stack_.size() < 2 || transition_) return;
            // Through the controller's own pop, so that subclasses' rules run for the user's back.
            auto keep = shared_from_this();
            // The bar state is read before the pop, which may hide or show the bar. It is kept
            // only if an interactive transition started.
            bool barWasHidden = barHidden_;
            swipeBeginning_ = true;
            // The virtual pop is called so that subclasses' overrides run; `swipeBeginning_` makes
            // it interactive.
            popViewControllerAnimated(true);
            swipeBeginning_ = false;
            if (transition_ && transition_->interactive) transition_->barHiddenBefore = barWasHidden;
            break;
        }
        case UIGestureRecognizerState::Changed:
            // Progress is the horizontal translation over the width, clamped to [0,1]; 160 pt of
            // 320 gives 0.5.
            if (transition_ && transition_->interactive && width > 0)
                transition_->coordinator->setPercentComplete(
                    std::clamp(pan.translationInView(v).x / width, 0.0, 1.0));
            break;
        case UIGestureRecognizerState::Ended: {
            if (!transition_ || !transition_->interactive) return;
            double percent = width > 0 ? std::clamp(pan.translationInView(v).x / width, 0.0, 1.0) : 0;
            transition_->coordinator->setPercentComplete(percent);
            // For example, 100 pt of 320 (0.31) finishes at 400 pt/s but cancels at 200 pt/s.
            endInteraction(percent >= kInteractiveFinishFraction ||
                           pan.velocityInView(v).x >= kInteractiveFinishVelocity);
            break;
        }
        case UIGestureRecognizerState::Cancelled:
        case UIGestureRecognizerState::Failed:
            // Cancelled and failed swipes always cancel the pop.
            endInteraction(false);
            break;
        default:
            break;
    }
}

void UINavigationController::endInteraction(bool finish) {
    // A second end is ignored once the finishing animation is set.
    if (!transition_ || !transition_->interactive || transition_->animation) return;
    auto coordinator = transition_->coordinator;
    double percent = coordinator->percentComplete();
    coordinator->interactionEnded(!finish);
    // `interactionEnded` may call out, so the transition is checked again.
    if (!transition_ || transition_->coordinator != coordinator) return;
    if (!finish) {
        transition_->cancelling = true;
        if (onScreen()) {
            // A cancel reverses the callbacks: `to` disappears again and `from` appears again.
            transition_->to->beginAppearanceTransition(false, true);
            transition_->from->beginAppearanceTransition(true, true);
        }
    } else {
        // `popTop` skipped this warning for the interactive pop.
        transition_->from->willMoveToParentViewController(nullptr);
    }
    UIViewAnimationRecord record;
    record.kind = UIViewAnimationRecord::Kind::Controller;
    // Only the remaining part is animated. Finishing at 0.8 takes 0.2×0.35 = 0.07 s, and
    // cancelling at 0.31 takes about 0.11 s.
    record.duration = (finish ? 1 - percent : percent) * kTransitionDuration;
    record.view = viewIfLoaded();
    std::weak_ptr<UINavigationController> weak = std::static_pointer_cast<UINavigationController>(shared_from_this());
    bool cancel = !finish;
    transition_->animation = UIViewAnimator::shared().run(record, [weak, cancel](bool) {
        auto nav = weak.lock();
        if (!nav) return;
        if (cancel) nav->cancelInteractiveTransition();
        else nav->endTransition();
    });
}

void UINavigationController::cancelInteractiveTransition() {
    if (!transition_) return;
    Transition t = std::move(*transition_);
    transition_.reset();
    // The swiped controller stays on top, with the bar as it was.
    stack_.push_back(t.from);
    syncBarItems();
    // The qualified call bypasses subclasses' overrides and restores the bar without animation.
    if (barHidden_ != t.barHiddenBefore) UINavigationController::setNavigationBarHidden(t.barHiddenBefore, false);
    auto v = viewIfLoaded();
    if (t.to && t.to->isViewLoaded() && v && t.to->viewIfLoaded()->superview() == v)
        t.to->viewIfLoaded()->removeFromSuperview();
    if (t.to) t.to->endAppearanceTransition();
    // `from` stays a child and keeps its view; only `to` loses its view.
    t.from->endAppearanceTransition();
    setTransitionCoordinator(nullptr);
    t.coordinator->transitionEnded();
}

}  // namespace platform::uikit
