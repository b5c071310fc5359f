/*
 * Answers a touch's locations in any view by converting the stored window points through its
 * window, and hands out its recognisers, which it holds weakly.
 */
#include "platform/uikit/UITouch.h"

#include "platform/uikit/UIWindow.h"

namespace platform::uikit {

CGPoint UITouch::convert(CGPoint windowPoint, const std::shared_ptr<UIView>& view) const {
    auto window = window_.lock();
    // With no view, or once the window is gone, the window point comes back unchanged.
    if (!view || !window) return windowPoint;
    return window->convertPointToView(windowPoint, view);
}

CGPoint UITouch::locationInView(const std::shared_ptr<UIView>& view) const { return convert(location_, view); }

CGPoint UITouch::previousLocationInView(const std::shared_ptr<UIView>& view) const {
    return convert(previous_, view);
}

void UITouch::moveTo(CGPoint windowLocation) {
    previous_ = location_;
    location_ = windowLocation;
}

std::vector<std::shared_ptr<UIGestureRecognizer>> UITouch::gestureRecognizers() const {
    std::vector<std::shared_ptr<UIGestureRecognizer>> out;
    // Recognisers already destroyed are skipped, so the list can be shorter than the one set.
    for (auto& weak : recognizers_)
        if (auto r = weak.lock()) out.push_back(r);
    return out;
}

void UITouch::setGestureRecognizers(const std::vector<std::shared_ptr<UIGestureRecognizer>>& recognizers) {
    recognizers_.assign(recognizers.begin(), recognizers.end());
}

}  // namespace platform::uikit
