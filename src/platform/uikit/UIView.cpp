/*
 * Keeps the tree, geometry, flags and gesture recognisers of headless views, and fronts the shared
 * animator. Tree edits go through insertSubview and removeFromSuperview, which move the child,
 * re-run the fill layout and call the subclass hooks. They call the controllers' appearance
 * callbacks only when the child's window presence flips. Geometry is translation only: each level
 * subtracts its bounds origin and adds its frame origin. Setters of visible state report the view
 * to UIViewAnimator so an open change step picks it up.
 */
#include "platform/uikit/UIView.h"

#include <algorithm>
#include <sstream>

#include "platform/foundation/Log.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

namespace platform::uikit {

UIView::UIView(CGRect frame) : frame_(frame) {}

UIView::~UIView() = default;

void UIView::setFrame(CGRect frame) {
    // An equal frame changes nothing and reports nothing to the animator.
    if (frame == frame_) return;
    bool resized = frame.size != frame_.size;
    frame_ = frame;
    UIViewAnimator::noteChange(*this);
    // Only a size change relayouts; e.g. moving (0,0,100,50) to (10,0,100,50) leaves the fill
    // subviews as they are.
    if (resized) layoutSubviews();
}

void UIView::setCenter(CGPoint center) {
    setFrame(CGRect(CGPoint{center.x - frame_.size.width / 2, center.y - frame_.size.height / 2}, frame_.size));
}

void UIView::setHidden(bool hidden) {
    hidden_ = hidden;
    UIViewAnimator::noteChange(*this);
}

void UIView::setAlpha(double alpha) {
    alpha_ = alpha;
    UIViewAnimator::noteChange(*this);
}

void UIView::setBackgroundColor(std::optional<UIColor> color) {
    backgroundColor_ = color;
    UIViewAnimator::noteChange(*this);
}

std::shared_ptr<CALayer> UIView::layer() {
    if (!layer_) {
        layer_ = CALayer::layer();
        layer_->setOwner(weak_from_this());
    }
    return layer_;
}

void UIView::layoutSubviews() {
    for (auto& subview : subviews_)
        if (subview->fillsSuperview_) subview->setFrame(bounds());
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) {
    insertSubview(view, subviews_.size());
}

void UIView::insertSubview(const std::shared_ptr<UIView>& view, size_t index) {
    if (!view || view.get() == this) return;
    auto keep = view;  // removing it from its old superview may drop the last reference
    // Measured before the move, so the window callbacks fire only when the view really enters or
    // leaves a window.
    bool wasInWindow = view->window() != nullptr;
    if (auto old = view->superview()) {
        auto& siblings = old->subviews_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), view), siblings.end());
        // Moving to another parent drops the fill rule; reordering within the same parent keeps
        // it.
        if (old.get() != this) view->fillsSuperview_ = false;
    }
    // Clamped after the removal; e.g. subviews [A,B,C] and insertSubview(A, 2) give [B,C], then
    // [B,C,A].
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->superview_ = weak_from_this();
    if (view->fillsSuperview_) view->setFrame(bounds());
    // Superview hooks run before the window pass, which recurses through the whole moved subtree.
    view->didMoveToSuperview();
    view->notifyMovedToWindow();
    bool inWindow = view->window() != nullptr;
    if (inWindow != wasInWindow) view->windowMembershipChanged(inWindow);
}

void UIView::insertSubviewNextTo(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling,
                                 size_t offset) {
    if (!view || view == sibling) return;
    if (view->superview().get() == this) {
        // Take it out first so that the sibling's index is its final one.
        subviews_.erase(std::remove(subviews_.begin(), subviews_.end(), view), subviews_.end());
        view->superview_.reset();
    }
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    // Examples: in [A,B,C], C below A gives [C,A,B] and A above B gives [B,A,C]; an unknown
    // sibling puts the view at the top.
    insertSubview(view, it == subviews_.end() ? subviews_.size() : static_cast<size_t>(it - subviews_.begin()) + offset);
}

void UIView::insertSubviewBelow(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling) {
    insertSubviewNextTo(view, sibling, 0);
}

void UIView::insertSubviewAbove(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling) {
    insertSubviewNextTo(view, sibling, 1);
}

void UIView::removeFromSuperview() {
    auto parent = superview();
    if (!parent) return;
    // Holds this view alive across the erase, which may drop the parent's last reference to it.
    auto keep = shared_from_this();
    bool wasInWindow = window() != nullptr;
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    superview_.reset();
    // Constraints to the old superview go with it.
    fillsSuperview_ = false;
    didMoveToSuperview();
    notifyMovedToWindow();
    // Controllers hear of it only when the view was in a window and no longer is.
    if (wasInWindow && !window()) windowMembershipChanged(false);
}

void UIView::notifyMovedToWindow() {
    didMoveToWindow();
    // Iterates a copy because didMoveToWindow overrides may add or remove subviews.
    for (auto& subview : std::vector<std::shared_ptr<UIView>>(subviews_)) subview->notifyMovedToWindow();
}

void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    // The end of the list is the front, since hitTest scans from the back.
    subviews_.push_back(view);
}

void UIView::sendSubviewToBack(const std::shared_ptr<UIView>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), view);
}

bool UIView::isDescendantOfView(const std::shared_ptr<UIView>& view) const {
    if (!view) return false;
    for (const UIView* v = this; v; ) {
        if (v == view.get()) return true;
        auto parent = v->superview_.lock();
        v = parent.get();
    }
    return false;
}

std::shared_ptr<UIWindow> UIView::window() const {
    std::shared_ptr<const UIView> top = shared_from_this();
    while (auto parent = top->superview()) top = parent;
    auto mutableTop = std::const_pointer_cast<UIView>(top);
    // Null unless the root of the tree is a UIWindow; the cast only undoes the const that
    // shared_from_this has in a const method.
    return std::dynamic_pointer_cast<UIWindow>(mutableTop);
}

std::shared_ptr<UIView> UIView::viewWithTag(int tag) {
    // Depth-first, this view first, then subviews back to front; since tags default to 0,
    // viewWithTag(0) usually returns this view.
    if (tag_ == tag) return shared_from_this();
    for (auto& subview : subviews_)
        if (auto found = subview->viewWithTag(tag)) return found;
    return nullptr;
}

void UIView::addFillConstraintsForSubview(const std::shared_ptr<UIView>& subview) {
    // Only direct subviews can be pinned; the frame is set at once and layoutSubviews keeps it
    // matched afterwards.
    if (!subview || subview->superview().get() != this) return;
    subview->translatesAutoresizing_ = false;
    subview->fillsSuperview_ = true;
    subview->setFrame(bounds());
}

const UIView* UIView::top() const {
    const UIView* v = this;
    while (auto parent = v->superview_.lock()) v = parent.get();
    return v;
}

CGPoint UIView::convertPointToTop(CGPoint point) const {
    CGPoint p = point;
    for (const UIView* v = this; v;) {
        auto parent = v->superview_.lock();
        // The root's own frame is never applied, so results are in the root's bounds coordinates.
        if (!parent) break;
        // Example: frame origin (10,20), bounds origin (0,5) and point (1,1) give (11,16) in the
        // superview.
        p = p - v->boundsOrigin_ + v->frame_.origin;
        v = parent.get();
    }
    return p;
}

CGPoint UIView::convertPointToView(CGPoint point, const std::shared_ptr<UIView>& view) const {
    // E.g. if this view's point maps to (30,40) at the top and view's origin maps to (10,10), the
    // answer is (20,30).
    CGPoint inTop = convertPointToTop(point);
    if (!view) return inTop;
    // From the top down: undo each step of view's own path to the top.
    return inTop - view->convertPointToTop(CGPointZero);
}

CGPoint UIView::convertPointFromView(CGPoint point, const std::shared_ptr<UIView>& view) const {
    CGPoint inTop = view ? view->convertPointToTop(point) : point;
    return inTop - convertPointToTop(CGPointZero);
}

std::shared_ptr<UIView> UIView::hitTest(CGPoint point) {
    // Views that are hidden, not interactive, almost transparent (alpha under 0.01) or missed by
    // pointInside hit nothing, and nor do their subviews.
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01 || !pointInside(point)) return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto& sub = *it;
        // Into the subview's bounds coordinates, the inverse of one convertPointToTop step.
        CGPoint inSub = point - sub->frame_.origin + sub->boundsOrigin_;
        if (auto hit = sub->hitTest(inSub)) return hit;
    }
    return shared_from_this();
}

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    if (!recognizer) return;
    if (auto old = recognizer->view()) {
        // Adding it again to the same view does nothing, so a recogniser is never listed twice.
        if (old.get() == this) return;
        old->removeGestureRecognizer(recognizer);
    }
    recognizers_.push_back(recognizer);
    recognizer->attachToView(shared_from_this());
}

void UIView::removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    auto it = std::find(recognizers_.begin(), recognizers_.end(), recognizer);
    if (it == recognizers_.end()) return;
    // The argument may refer to the vector element itself; the copy keeps the recogniser alive
    // after the erase for detachFromView.
    auto keep = recognizer;
    recognizers_.erase(it);
    keep->detachFromView();
}

std::shared_ptr<UIResponder> UIView::nextResponder() const {
    if (auto controller = viewController_.lock()) {
        // A controller answers only while its loaded view is this view; otherwise the chain goes
        // to the superview, null at the root.
        if (controller->isViewLoaded() && controller->view().get() == this) return controller;
    }
    return superview();
}

bool UIView::endEditing(bool force) {
    auto responder = UIResponder::firstResponder();
    auto view = std::dynamic_pointer_cast<UIView>(responder);
    // Only a first responder that is a view in this subtree, this view included, is asked.
    if (!view || !view->isDescendantOfView(shared_from_this())) return false;
    if (view->resignFirstResponder()) return true;
    if (!force) return false;
    // Forced: the first responder is cleared even though it refused.
    UIResponder::clearFirstResponder();
    return true;
}

std::shared_ptr<UIView> UIView::snapshotViewAfterScreenUpdates(bool) {
    auto snapshot = UIView::create(frame_);
    snapshot->snapshot_ = true;
    snapshot->snapshotOf_ = weak_from_this();
    return snapshot;
}

void UIView::windowMembershipChanged(bool inWindow) {
    // The controllers whose views sit at the top of this subtree; theirs forward to the rest.
    std::vector<std::shared_ptr<UIViewController>> controllers;
    UIViewController::collectAppearanceRoots(*this, true, controllers);
    for (auto& c : controllers) c->windowMembershipWillChange(inWindow);
    for (auto& c : controllers) c->windowMembershipDidChange(inWindow);
}

void UIView::animateWithDuration(double duration, double delay, unsigned options,
                                 const std::function<void()>& animations, AnimationCompletion completion) {
    UIViewAnimationRecord record;
    record.duration = duration;
    record.delay = delay;
    record.options = options;
    auto& animator = UIViewAnimator::shared();
    auto id = animator.begin(record);
    // Setters run inside the open change step, so noteChange attaches each changed view before
    // commit schedules the completion.
    if (animations) animations();
    animator.commit(id, std::move(completion));
}

void UIView::transitionWithView(const std::shared_ptr<UIView>& view, double duration, unsigned options,
                                const std::function<void()>& animations, AnimationCompletion completion) {
    UIViewAnimationRecord record;
    record.kind = UIViewAnimationRecord::Kind::Transition;
    record.view = view;
    record.duration = duration;
    record.options = options;
    auto& animator = UIViewAnimator::shared();
    auto id = animator.begin(record);
    if (animations) animations();
    animator.commit(id, std::move(completion));
}

void UIView::beginAnimations(const std::string& name) {
    UIViewAnimationRecord record;
    record.name = name;
    auto& animator = UIViewAnimator::shared();
    auto id = animator.begin(record);
    // The step stays open until commitAnimations, so every change in between joins it; nested
    // blocks stack, and settings go to the innermost.
    animator.blocks().push_back({id, name, {}});
}

namespace {
UIViewAnimationRecord* openBlockRecord() {
    auto& animator = UIViewAnimator::shared();
    if (animator.blocks().empty()) {
        foundation::Log::error("An animation setting was made outside beginAnimations/commitAnimations");
        return nullptr;
    }
    // The innermost block's record; open records are never trimmed, so it is found.
    return animator.openRecord(animator.blocks().back().id);
}
}  // namespace

void UIView::setAnimationDuration(double seconds) {
    if (auto r = openBlockRecord()) r->duration = seconds < 0 ? 0 : seconds;
}

void UIView::setAnimationDelay(double seconds) {
    if (auto r = openBlockRecord()) r->delay = seconds < 0 ? 0 : seconds;
}

void UIView::setAnimationCurve(UIViewAnimationCurve curve) {
    // The curve goes into the bits from 16 up, replacing any curve there; e.g. a curve value of 2
    // sets 0x20000.
    if (auto r = openBlockRecord())
        r->options = (r->options & ~UIViewAnimationOptionCurveMask) | (static_cast<unsigned>(curve) << 16);
}

void UIView::setAnimationTransition(UIViewAnimationTransition transition, const std::shared_ptr<UIView>& view,
                                    bool) {
    auto r = openBlockRecord();
    if (!r) return;
    r->options = (r->options & ~UIViewAnimationOptionTransitionMask) | (static_cast<unsigned>(transition) << 20);
    if (transition != UIViewAnimationTransition::None) {
        r->kind = UIViewAnimationRecord::Kind::Transition;
        r->view = view;
        // Noting the view attaches it to the open step, so cancelling that view's animations also
        // ends this transition.
        if (view) UIViewAnimator::noteChange(*view);
    }
}

void UIView::setAnimationDidStopHandler(std::function<void(const std::string& name, bool finished)> handler) {
    auto& animator = UIViewAnimator::shared();
    if (animator.blocks().empty()) {
        foundation::Log::error("An animation setting was made outside beginAnimations/commitAnimations");
        return;
    }
    animator.blocks().back().stopHandler = std::move(handler);
}

void UIView::commitAnimations() {
    auto& animator = UIViewAnimator::shared();
    if (animator.blocks().empty()) {
        foundation::Log::error("commitAnimations without beginAnimations");
        return;
    }
    auto block = std::move(animator.blocks().back());
    // Popped before commit, so the block stack is already right if a commit observer opens another
    // block.
    animator.blocks().pop_back();
    auto handler = std::move(block.stopHandler);
    auto name = block.name;
    // Name and handler are captured by value because the block itself is gone by the time the
    // animation stops.
    animator.commit(block.id, [handler, name](bool finished) {
        if (handler) handler(name, finished);
    });
}

const std::deque<UIViewAnimationRecord>& UIView::recordedAnimations() { return UIViewAnimator::shared().records(); }

std::string UIView::debugDescription() const {
    std::ostringstream out;
    out << "<" << className() << ": " << static_cast<const void*>(this) << ">";
    return out.str();
}

}  // namespace platform::uikit
