#pragma once

#include "platform/uikit/UIPanGestureRecognizer.h"

namespace platform::uikit {

// Edges of a rectangle, as a bit mask.
enum UIRectEdge : unsigned {
    UIRectEdgeNone = 0,
    UIRectEdgeTop = 1,
    UIRectEdgeLeft = 2,
    UIRectEdgeBottom = 4,
    UIRectEdgeRight = 8,
    UIRectEdgeAll = 15,
};

// A pan that starts at an edge of the window: the first finger goes down
// within 20 points of one of the recogniser's edges and moves inwards (more
// inwards than along the edge) once it has moved the pan's 10 points;
// moving along the edge fails it.
class UIScreenEdgePanGestureRecognizer : public UIPanGestureRecognizer {
public:
    static constexpr double kEdgeRegion = 20;

    unsigned edges() const { return edges_; }
    void setEdges(unsigned edges) { edges_ = edges; }

    std::string className() const override { return "UIScreenEdgePanGestureRecognizer"; }

protected:
    bool acceptsStart(CGPoint point) const override;
    bool mayBegin(CGPoint translation) const override;

private:
    // The edge the gesture started at.
    unsigned startEdge(CGPoint point) const;

    unsigned edges_ = UIRectEdgeNone;
    mutable unsigned started_ = UIRectEdgeNone;
};

}  // namespace platform::uikit
