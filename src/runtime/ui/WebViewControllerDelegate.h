#pragma once

#include "platform/net/URLError.h"

namespace kestrane {

class WebViewController;

// Told when a page's load finishes or fails: the layer that shows the page.
class WebViewControllerDelegate {
public:
    virtual ~WebViewControllerDelegate() = default;
    virtual void webViewControllerDidFinishLoading(WebViewController&) {}
    virtual void webViewControllerDidFailLoadingWithError(WebViewController&, const platform::net::URLError&) {}
};

}  // namespace kestrane
