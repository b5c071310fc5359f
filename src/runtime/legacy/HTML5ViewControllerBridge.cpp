#include "runtime/legacy/HTML5ViewController.h"

#include "runtime/legacy/StructuredLog.h"

// Events back to the page and the call channel (dispatcher and trust rule).

namespace kestrane {

void HTML5ViewController::addEventListener(const std::optional<std::string>&, const std::optional<std::string>&, bool) {}
void HTML5ViewController::removeEventListener(const std::optional<std::string>&) {}
void HTML5ViewController::removeAllEventListeners() {}
void HTML5ViewController::sendEvent(const std::string& name, const std::optional<std::vector<std::string>>&) {
    StructuredLog::info("Calling javascript event " + name);
}
std::optional<std::string> HTML5ViewController::stringByAddingHyphensToString(const std::optional<std::string>& text) {
    return text;
}
bool HTML5ViewController::webViewShouldStartLoadWithRequest(platform::web::UIWebView&, const platform::net::URLRequest&,
                                                            platform::web::UIWebViewNavigationType) {
    return true;
}
void HTML5ViewController::webViewCalledMethod(platform::web::UIWebView&, const std::optional<std::string>&,
                                              const LegacyBridgeParameters&) {}
bool HTML5ViewController::documentIsTrusted(const platform::foundation::URL&) { return false; }

}  // namespace kestrane
