#pragma once

#include <string>

#include "platform/foundation/URL.h"
#include "platform/web/UIWebView.h"

namespace kestrane {

// A web view that can be told to open a URL. Make it with
// `platform::web::UIWebView::create<HTMLView>(frame)`.
class HTMLView : public platform::web::UIWebView {
public:
    using UIWebView::UIWebView;

    // Loads a request for `url` into this view.
    void openURL(const platform::foundation::URL& url);

    std::string className() const override { return "HTMLView"; }
};

}  // namespace kestrane
