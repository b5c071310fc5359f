#include "platform/uikit/UIViewController.h"

#include <algorithm>
#include <sstream>

#include "platform/uikit/UIScreen.h"

namespace platform::uikit {

UIViewController::UIViewController() = default;

UIViewController::~UIViewController() = default;

std::shared_ptr<UIView> UIViewController::view() {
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
    if (view_) view_->setViewController({});
    view_ = view;
    if (view_) view_->setViewController(weak_from_this());
}

void UIViewController::loadView() { setView(UIView::create(UIScreen::mainScreen()->bounds())); }

void UIViewController::addChildViewController(const std::shared_ptr<UIViewController>& child) {
    if (!child || child.get() == this) return;
    auto self = shared_from_this();
    if (child->parentViewController() == self) return;
    auto keep = child;
    if (child->parentViewController()) child->removeFromParentViewController();
    child->willMoveToParentViewController(self);
    children_.push_back(child);
    child->parent_ = self;
}

void UIViewController::removeFromParentViewController() {
    auto parent = parentViewController();
    if (!parent) return;
    auto keep = shared_from_this();
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

void UIViewController::willMoveToParentViewController(const std::shared_ptr<UIViewController>&) {}

void UIViewController::didMoveToParentViewController(const std::shared_ptr<UIViewController>&) {}

std::shared_ptr<UIResponder> UIViewController::nextResponder() const {
    if (view_) {
        if (auto superview = view_->superview()) return superview;
    }
    return parentViewController();
}

std::string UIViewController::debugDescription() const {
    std::ostringstream out;
    out << "<" << className() << ": " << static_cast<const void*>(this) << ">";
    return out.str();
}

}  // namespace platform::uikit
