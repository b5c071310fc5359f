#pragma once

#include <functional>
#include <memory>

#include "platform/uikit/UIView.h"

namespace platform::uikit {

// The own view of a container controller: after every layout pass (every
// resize) it runs the container's layout, which places bars and content.
class UIContainerView : public UIView {
public:
    UIContainerView(CGRect frame, std::function<void()> layout) : UIView(frame), layout_(std::move(layout)) {}
    static std::shared_ptr<UIContainerView> create(CGRect frame, std::function<void()> layout) {
        return std::make_shared<UIContainerView>(frame, std::move(layout));
    }

    void layoutSubviews() override {
        UIView::layoutSubviews();
        if (layout_) layout_();
    }

private:
    std::function<void()> layout_;
};

}  // namespace platform::uikit
