#pragma once

#include "platform/web/UIWebView.h"

namespace kestrane {

// The older flow's page web view; it logs its end, so a replaced web view
// shows in the log. Made with `UIWebView::create<DebugWebView>(frame)`.
class DebugWebView : public platform::web::UIWebView {
public:
    using UIWebView::UIWebView;
    ~DebugWebView() override;

    std::string className() const override { return "DebugWebView"; }
};

}  // namespace kestrane
