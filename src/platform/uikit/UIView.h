#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/Geometry.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIResponder.h"

namespace platform::uikit {

class UIGestureRecognizer;
class UIWindow;
class UIViewController;

// A headless view: it draws nothing and keeps the tree, geometry and flags
// that the runtime reads and changes. Views are always held by shared_ptr;
// the superview link is weak, as on the platform.
class UIView : public UIResponder, public std::enable_shared_from_this<UIView> {
public:
    explicit UIView(CGRect frame = CGRectZero);
    virtual ~UIView();
    UIView(const UIView&) = delete;
    UIView& operator=(const UIView&) = delete;

    static std::shared_ptr<UIView> create(CGRect frame = CGRectZero) {
        return std::make_shared<UIView>(frame);
    }

    // Geometry. Bounds keep the origin at zero; the size follows the frame.
    CGRect frame() const { return frame_; }
    virtual void setFrame(CGRect frame);
    CGRect bounds() const { return CGRect(boundsOrigin_, frame_.size); }
    CGPoint center() const {
        return {frame_.origin.x + frame_.size.width / 2, frame_.origin.y + frame_.size.height / 2};
    }

    // Converts a point between this view's coordinates and another view's (of
    // the same tree; across trees, between the trees' top coordinates). A null
    // view stands for the top of this view's tree (its window).
    CGPoint convertPointToView(CGPoint point, const std::shared_ptr<UIView>& view) const;
    CGPoint convertPointFromView(CGPoint point, const std::shared_ptr<UIView>& view) const;

    // Hit testing: the deepest visible, interactive view under `point` (in this
    // view's coordinates), front-most first; null when the point is outside.
    virtual std::shared_ptr<UIView> hitTest(CGPoint point);
    virtual bool pointInside(CGPoint point) const { return bounds().contains(point); }

    // Tree.
    std::shared_ptr<UIView> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    // Adds at the top; a view that has another superview leaves it first.
    void addSubview(const std::shared_ptr<UIView>& view);
    void insertSubview(const std::shared_ptr<UIView>& view, size_t index);
    void removeFromSuperview();
    void bringSubviewToFront(const std::shared_ptr<UIView>& view);
    void sendSubviewToBack(const std::shared_ptr<UIView>& view);
    bool isDescendantOfView(const std::shared_ptr<UIView>& view) const;
    // The window at the top of the tree, if the view is in one.
    std::shared_ptr<UIWindow> window() const;
    // The first descendant (or this view) with the tag.
    std::shared_ptr<UIView> viewWithTag(int tag);

    // Layout: makes `subview` fill this view whatever its size (the constraints
    // "|[view]|" and "V:|[view]|"). The subview follows every later size change.
    void addFillConstraintsForSubview(const std::shared_ptr<UIView>& subview);
    bool fillsSuperview() const { return fillsSuperview_; }
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesAutoresizing_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool value) { translatesAutoresizing_ = value; }
    // Applies the fill rule to the subviews (called after every size change).
    virtual void layoutSubviews();

    // Flags.
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    double alpha() const { return alpha_; }
    void setAlpha(double alpha) { alpha_ = alpha; }
    const std::optional<UIColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<UIColor> color) { backgroundColor_ = color; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // Gesture recognisers, in the order added. Adding one that belongs to
    // another view moves it here.
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
    void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);

    // Responder chain: a controller's view continues with its controller, any
    // other view with its superview.
    std::shared_ptr<UIResponder> nextResponder() const override;

    // The controller whose view this is (weak), set by UIViewController.
    std::shared_ptr<UIViewController> viewController() const { return viewController_.lock(); }
    void setViewController(const std::weak_ptr<UIViewController>& controller) {
        viewController_ = controller;
    }

    // Class name and address, for state descriptions and logs.
    virtual std::string className() const { return "UIView"; }
    std::string debugDescription() const;

protected:
    std::shared_ptr<UIResponder> responderPointer() override { return shared_from_this(); }
    // Scroll views move their content by moving the bounds origin.
    void setBoundsOrigin(CGPoint origin) { boundsOrigin_ = origin; }

    // Hooks for subclasses, called after the change.
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}

private:
    void notifyMovedToWindow();
    // The point in the coordinates of the top of this view's tree.
    CGPoint convertPointToTop(CGPoint point) const;
    const UIView* top() const;

    CGRect frame_;
    CGPoint boundsOrigin_;
    std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers_;
    std::weak_ptr<UIView> superview_;
    std::vector<std::shared_ptr<UIView>> subviews_;
    std::weak_ptr<UIViewController> viewController_;
    std::optional<UIColor> backgroundColor_;
    double alpha_ = 1;
    int tag_ = 0;
    bool hidden_ = false;
    bool userInteractionEnabled_ = true;
    bool fillsSuperview_ = false;
    bool translatesAutoresizing_ = true;
};

}  // namespace platform::uikit
