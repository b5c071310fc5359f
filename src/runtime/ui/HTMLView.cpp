/*
 * Opens a URL by wrapping it in a request and loading it.
 */
#include "runtime/ui/HTMLView.h"

#include "platform/net/URLRequest.h"

namespace kestrane {

void HTMLView::openURL(const platform::foundation::URL& url) { loadRequest(platform::net::URLRequest(url)); }

}  // namespace kestrane
