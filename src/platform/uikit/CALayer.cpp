/*
 * Implements a layer's geometry, its tree of sub-layers and its keyed animations. While the owning
 * view is alive, frame and bounds go to that view; otherwise the layer uses its own frame_. Each
 * animation is registered with the shared animator and stored under its key with the animator's
 * id. Removal and the completion callback both check that id, so a replaced animation cannot erase
 * the animation that replaced it.
 */
#include "platform/uikit/CALayer.h"

#include <algorithm>

#include "platform/uikit/UIView.h"

namespace platform::uikit {

CGRect CALayer::frame() const {
    if (auto view = owner_.lock()) return view->frame();
    return frame_;
}

void CALayer::setFrame(CGRect frame) {
    if (auto view = owner_.lock()) {
        view->setFrame(frame);
        return;
    }
    frame_ = frame;
}

CGRect CALayer::bounds() const {
    if (auto view = owner_.lock()) return view->bounds();
    // Bounds always start at zero and take only the size: a frame (10, 20, 30, 40) gives bounds
    // (0, 0, 30, 40).
    return CGRect(CGPointZero, frame_.size);
}

void CALayer::addSublayer(const std::shared_ptr<CALayer>& layer) {
    if (!layer || layer.get() == this) return;
    // `layer` may refer to an entry in the old parent's list; this copy keeps the layer alive
    // while removeFromSuperlayer erases that entry.
    auto keep = layer;
    layer->removeFromSuperlayer();
    sublayers_.push_back(layer);
    layer->superlayer_ = weak_from_this();
}

void CALayer::removeFromSuperlayer() {
    auto parent = superlayer_.lock();
    if (!parent) return;
    // Erasing from the parent's list may drop the last strong reference to this layer, so it is
    // held until the method returns.
    auto keep = shared_from_this();
    auto& siblings = parent->sublayers_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    superlayer_.reset();
}

void CALayer::addAnimation(const CAAnimation& animation, const std::string& key) {
    removeAnimationForKey(key);
    UIViewAnimationRecord record;
    record.kind = UIViewAnimationRecord::Kind::Layer;
    record.name = key;
    record.duration = animation.duration;
    record.view = owner_;
    std::weak_ptr<CALayer> weak = weak_from_this();
    auto& animator = UIViewAnimator::shared();
    auto id = animator.begin(record);
    animations_[key] = Running{animation, id};
    // The callback captures a weak pointer, so it does nothing once the layer is gone. It erases
    // only an entry that still has its own id, which leaves a later animation under the same key
    // in place.
    animator.commit(id, [weak, key, id](bool) {
        auto self = weak.lock();
        if (!self) return;
        auto it = self->animations_.find(key);
        if (it != self->animations_.end() && it->second.id == id) self->animations_.erase(it);
    });
}

std::optional<CAAnimation> CALayer::animationForKey(const std::string& key) const {
    auto it = animations_.find(key);
    if (it == animations_.end()) return std::nullopt;
    return it->second.animation;
}

std::vector<std::string> CALayer::animationKeys() const {
    std::vector<std::string> keys;
    for (auto& [key, running] : animations_) keys.push_back(key);
    return keys;
}

void CALayer::removeAnimationForKey(const std::string& key) {
    auto it = animations_.find(key);
    if (it == animations_.end()) return;
    auto id = it->second.id;
    // The entry is erased before the animator is told, so the completion callback finds no entry
    // with this id.
    animations_.erase(it);
    UIViewAnimator::shared().finishSoon(id, false);
}

void CALayer::removeAllAnimations() {
    // Keys are copied first because removeAnimationForKey erases from animations_ during the loop.
    auto keys = animationKeys();
    for (auto& key : keys) removeAnimationForKey(key);
    if (auto view = owner_.lock()) UIViewAnimator::shared().cancelAnimationsOfView(*view);
}

}  // namespace platform::uikit
