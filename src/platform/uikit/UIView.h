#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/Geometry.h"
#include "platform/uikit/UIColor.h"

namespace platform::uikit {

class UIWindow;
class UIViewController;

// A headless view: it draws nothing and keeps the tree, geometry and flags
// that the runtime reads and changes. Views are always held by shared_ptr;
// the superview link is weak, as on the platform.
class UIView : public std::enable_shared_from_this<UIView> {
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
    CGRect bounds() const { return CGRect(CGPoint{}, frame_.size); }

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

    // The controller whose view this is (weak), set by UIViewController.
    std::shared_ptr<UIViewController> viewController() const { return viewController_.lock(); }
    void setViewController(const std::weak_ptr<UIViewController>& controller) {
        viewController_ = controller;
    }

    // Class name and address, for state descriptions and logs.
    virtual std::string className() const { return "UIView"; }
    std::string debugDescription() const;

protected:
    // Hooks for subclasses, called after the change.
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}

private:
    void notifyMovedToWindow();

    CGRect frame_;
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
