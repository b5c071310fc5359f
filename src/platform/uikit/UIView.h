#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/Geometry.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIResponder.h"
#include "platform/uikit/UIStyleProperties.h"
#include "platform/uikit/UIViewAnimator.h"

namespace platform::uikit {

class CALayer;
class UIGestureRecognizer;
class UIWindow;
class UIGraphicsImageContext;
class UIViewController;

// A headless view: it draws nothing and keeps the tree, geometry and flags
// that the runtime reads and changes. Views are always held by shared_ptr;
// the superview link is weak, as on the platform.
class UIView : public UIResponder, public std::enable_shared_from_this<UIView>, public UIStyleProperties {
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
    // Moves the frame so that its middle is at `center` (superview coordinates).
    void setCenter(CGPoint center);

    // The backing layer (sub-layers, borders, layer animations), made on first use.
    std::shared_ptr<CALayer> layer();

    // Converts a point between this view's coordinates and another view's (of
    // the same tree; across trees, between the trees' top coordinates). A null
    // view stands for the top of this view's tree (its window).
    CGPoint convertPointToView(CGPoint point, const std::shared_ptr<UIView>& view) const;
    CGPoint convertPointFromView(CGPoint point, const std::shared_ptr<UIView>& view) const;
    // Rectangles move by their origin; there are no transforms, so the size stays.
    CGRect convertRectToView(CGRect rect, const std::shared_ptr<UIView>& view) const {
        return CGRect(convertPointToView(rect.origin, view), rect.size);
    }
    CGRect convertRectFromView(CGRect rect, const std::shared_ptr<UIView>& view) const {
        return CGRect(convertPointFromView(rect.origin, view), rect.size);
    }

    // Hit testing: the deepest visible, interactive view under `point` (in this
    // view's coordinates), front-most first; null when the point is outside.
    virtual std::shared_ptr<UIView> hitTest(CGPoint point);
    virtual bool pointInside(CGPoint point) const { return bounds().contains(point); }

    // Tree.
    std::shared_ptr<UIView> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    // Adds at the top; a view that has another superview leaves it first.
    // A view (with its subviews) that enters or leaves a window brings the
    // appearance callbacks of the controllers whose views it holds (see
    // UIViewController).
    void addSubview(const std::shared_ptr<UIView>& view);
    void insertSubview(const std::shared_ptr<UIView>& view, size_t index);
    // Directly below or above `sibling`; at the top when `sibling` is not a subview.
    void insertSubviewBelow(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
    void insertSubviewAbove(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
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
    // Layout runs at once on every change, so these only run the layout pass again.
    void setNeedsLayout() {}
    void layoutIfNeeded() { layoutSubviews(); }

    // Ends editing in this view and below: a first responder among them resigns.
    // With `force` it resigns even when it would refuse. Answers whether one resigned.
    bool endEditing(bool force);

    // A placeholder that stands for a picture of this view: a plain view of the
    // same frame (no pixels are drawn), marked as a snapshot of this view.
    std::shared_ptr<UIView> snapshotViewAfterScreenUpdates(bool afterUpdates);
    std::shared_ptr<UIView> snapshotSource() const { return snapshotOf_.lock(); }
    bool isSnapshot() const { return snapshot_; }

    // --- animations (see UIViewAnimator for the timing) ---
    using AnimationCompletion = std::function<void(bool finished)>;
    // Runs `animations` at once (the new values apply at once) and calls
    // `completion` with YES after delay + duration on the run loop clock, or
    // with NO when the animation is cancelled.
    static void animateWithDuration(double duration, double delay, unsigned options,
                                    const std::function<void()>& animations, AnimationCompletion completion = {});
    static void animateWithDuration(double duration, const std::function<void()>& animations,
                                    AnimationCompletion completion = {}) {
        animateWithDuration(duration, 0, 0, animations, std::move(completion));
    }
    // A view transition (flip, curl, cross-dissolve by the options) of `view`
    // whose change step is `animations`; timed like animateWithDuration.
    static void transitionWithView(const std::shared_ptr<UIView>& view, double duration, unsigned options,
                                   const std::function<void()>& animations, AnimationCompletion completion = {});
    // The older animation blocks: begin, set, change, commit. The stop handler
    // gets the block's name and the finished flag.
    static void beginAnimations(const std::string& name);
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(UIViewAnimationCurve curve);
    static void setAnimationTransition(UIViewAnimationTransition transition, const std::shared_ptr<UIView>& view,
                                       bool cache);
    static void setAnimationDidStopHandler(std::function<void(const std::string& name, bool finished)> handler);
    static void commitAnimations();
    // The animations asked for since the last reset, oldest first (the latest
    // UIViewAnimator::kKeptRecords of them).
    static const std::deque<UIViewAnimationRecord>& recordedAnimations();

    // Flags.
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    const std::optional<UIColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<UIColor> color);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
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

    // Draws what the view itself shows into `rect` (its bounds), under its
    // subviews: the background colour here; subclasses draw their content.
    virtual void drawRect(UIGraphicsImageContext& context, CGRect rect) const;

protected:
    std::shared_ptr<UIResponder> responderPointer() override { return shared_from_this(); }
    // Scroll views move their content by moving the bounds origin.
    void setBoundsOrigin(CGPoint origin) { boundsOrigin_ = origin; }

    // Hooks for subclasses, called after the change.
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}

private:
    void notifyMovedToWindow();
    // Inserts `view` at the index of `sibling` plus `offset` (at the top without that sibling).
    void insertSubviewNextTo(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling,
                             size_t offset);
    // Appearance callbacks for the controllers in this subtree after it entered or left a window.
    void windowMembershipChanged(bool inWindow);
    // The point in the coordinates of the top of this view's tree.
    CGPoint convertPointToTop(CGPoint point) const;
    const UIView* top() const;

    CGRect frame_;
    CGPoint boundsOrigin_;
    std::shared_ptr<CALayer> layer_;
    std::weak_ptr<UIView> snapshotOf_;
    bool snapshot_ = false;
    bool opaque_ = true;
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
