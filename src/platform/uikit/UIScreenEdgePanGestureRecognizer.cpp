/*
 * acceptsStart records in started_ the edge the first touch landed near; started_ is mutable
 * because it is written from a const override. mayBegin then uses that edge to demand a
 * translation pointing inwards more than along the edge.
 */
#include "platform/uikit/UIScreenEdgePanGestureRecognizer.h"

#include <cmath>

#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"

namespace platform::uikit {

unsigned UIScreenEdgePanGestureRecognizer::startEdge(CGPoint point) const {
    auto v = view();
    auto window = v ? v->window() : nullptr;
    // A recognizer without a view in a window accepts no start, so the pan fails.
    if (!window) return UIRectEdgeNone;
    CGRect b = window->bounds();
    // Edges are tried left, right, top, bottom. For example, a corner point at (10,10) with all
    // edges enabled counts as left.
    if ((edges_ & UIRectEdgeLeft) && point.x - b.minX() <= kEdgeRegion) return UIRectEdgeLeft;
    if ((edges_ & UIRectEdgeRight) && b.maxX() - point.x <= kEdgeRegion) return UIRectEdgeRight;
    if ((edges_ & UIRectEdgeTop) && point.y - b.minY() <= kEdgeRegion) return UIRectEdgeTop;
    if ((edges_ & UIRectEdgeBottom) && b.maxY() - point.y <= kEdgeRegion) return UIRectEdgeBottom;
    return UIRectEdgeNone;
}

bool UIScreenEdgePanGestureRecognizer::acceptsStart(CGPoint point) const {
    started_ = startEdge(point);
    return started_ != UIRectEdgeNone;
}

bool UIScreenEdgePanGestureRecognizer::mayBegin(CGPoint t) const {
    switch (started_) {
        // For a left-edge start, a translation of (12,-5) begins the pan (12 > 5), while (5,12)
        // fails it.
        case UIRectEdgeLeft: return t.x > std::fabs(t.y);
        case UIRectEdgeRight: return -t.x > std::fabs(t.y);
        case UIRectEdgeTop: return t.y > std::fabs(t.x);
        case UIRectEdgeBottom: return -t.y > std::fabs(t.x);
        default: return false;
    }
}

}  // namespace platform::uikit
