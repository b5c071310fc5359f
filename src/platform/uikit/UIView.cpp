#include "platform/uikit/UIView.h"

#include <algorithm>
#include <sstream>

#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

namespace platform::uikit {

UIView::UIView(CGRect frame) : frame_(frame) {}

UIView::~UIView() = default;

void UIView::setFrame(CGRect frame) {
    bool resized = frame.size != frame_.size;
    frame_ = frame;
    if (resized) layoutSubviews();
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
    if (auto old = view->superview()) {
        auto& siblings = old->subviews_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), view), siblings.end());
        if (old.get() != this) view->fillsSuperview_ = false;
    }
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->superview_ = weak_from_this();
    if (view->fillsSuperview_) view->setFrame(bounds());
    view->didMoveToSuperview();
    view->notifyMovedToWindow();
}

void UIView::removeFromSuperview() {
    auto parent = superview();
    if (!parent) return;
    auto keep = shared_from_this();
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    superview_.reset();
    // Constraints to the old superview go with it.
    fillsSuperview_ = false;
    didMoveToSuperview();
    notifyMovedToWindow();
}

void UIView::notifyMovedToWindow() {
    didMoveToWindow();
    for (auto& subview : std::vector<std::shared_ptr<UIView>>(subviews_)) subview->notifyMovedToWindow();
}

void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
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
    return std::dynamic_pointer_cast<UIWindow>(mutableTop);
}

std::shared_ptr<UIView> UIView::viewWithTag(int tag) {
    if (tag_ == tag) return shared_from_this();
    for (auto& subview : subviews_)
        if (auto found = subview->viewWithTag(tag)) return found;
    return nullptr;
}

void UIView::addFillConstraintsForSubview(const std::shared_ptr<UIView>& subview) {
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
        if (!parent) break;
        p = p - v->boundsOrigin_ + v->frame_.origin;
        v = parent.get();
    }
    return p;
}

CGPoint UIView::convertPointToView(CGPoint point, const std::shared_ptr<UIView>& view) const {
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
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01 || !pointInside(point)) return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto& sub = *it;
        CGPoint inSub = point - sub->frame_.origin + sub->boundsOrigin_;
        if (auto hit = sub->hitTest(inSub)) return hit;
    }
    return shared_from_this();
}

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    if (!recognizer) return;
    if (auto old = recognizer->view()) {
        if (old.get() == this) return;
        old->removeGestureRecognizer(recognizer);
    }
    recognizers_.push_back(recognizer);
    recognizer->attachToView(shared_from_this());
}

void UIView::removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    auto it = std::find(recognizers_.begin(), recognizers_.end(), recognizer);
    if (it == recognizers_.end()) return;
    auto keep = recognizer;
    recognizers_.erase(it);
    keep->detachFromView();
}

std::shared_ptr<UIResponder> UIView::nextResponder() const {
    if (auto controller = viewController_.lock()) {
        if (controller->isViewLoaded() && controller->view().get() == this) return controller;
    }
    return superview();
}

std::string UIView::debugDescription() const {
    std::ostringstream out;
    out << "<" << className() << ": " << static_cast<const void*>(this) << ">";
    return out.str();
}

}  // namespace platform::uikit
