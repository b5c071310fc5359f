#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/Geometry.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIViewAnimator.h"

namespace platform::uikit {

class UIView;

// An animation added to a layer. A transition has a type ("fade", ...).
struct CAAnimation {
    std::string type;   // "fade", "push", "moveIn", "reveal" for transitions; empty otherwise
    std::string subtype;
    double duration = 0.25;  // the platform's default
};

// A layer: the view's backing store for borders, sub-layers and layer
// animations. A view's own layer takes its frame and bounds from the view; a
// plain layer keeps its own. Sub-layers are held strongly, the superlayer weakly.
class CALayer : public std::enable_shared_from_this<CALayer> {
public:
    CALayer() = default;
    static std::shared_ptr<CALayer> layer() { return std::make_shared<CALayer>(); }

    CGRect frame() const;
    void setFrame(CGRect frame);
    CGRect bounds() const;

    const std::vector<std::shared_ptr<CALayer>>& sublayers() const { return sublayers_; }
    void addSublayer(const std::shared_ptr<CALayer>& layer);
    void removeFromSuperlayer();
    std::shared_ptr<CALayer> superlayer() const { return superlayer_.lock(); }

    const std::optional<UIColor>& borderColor() const { return borderColor_; }
    void setBorderColor(std::optional<UIColor> color) { borderColor_ = color; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    // The shadow under the layer: none without a colour.
    const std::optional<UIColor>& shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<UIColor> color) { shadowColor_ = color; }
    CGSize shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(CGSize offset) { shadowOffset_ = offset; }
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double radius) { shadowRadius_ = radius; }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width) { borderWidth_ = width; }

    // Layer animations run for their duration on the main run loop's clock and
    // are then removed. Adding one under a key that is in use replaces it.
    void addAnimation(const CAAnimation& animation, const std::string& key);
    std::optional<CAAnimation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    void removeAnimationForKey(const std::string& key);
    // Also cancels the view animations of the layer's view (finished NO).
    void removeAllAnimations();

    // --- the view that owns this layer ---
    void setOwner(const std::weak_ptr<UIView>& view) { owner_ = view; }

private:
    struct Running {
        CAAnimation animation;
        UIViewAnimator::AnimationId id = 0;
    };

    std::weak_ptr<UIView> owner_;
    CGRect frame_;
    std::vector<std::shared_ptr<CALayer>> sublayers_;
    std::weak_ptr<CALayer> superlayer_;
    std::optional<UIColor> borderColor_;
    std::optional<UIColor> shadowColor_;
    CGSize shadowOffset_;
    double shadowRadius_ = 0;
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    std::map<std::string, Running> animations_;
};

}  // namespace platform::uikit
