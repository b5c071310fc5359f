#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"

namespace platform::web {
class UIWebView;
}

namespace kestrane {

// Tells the log what the user would see: every page that finished loading
// (its URL and title, and the tab it is in) and the tab selected whenever the
// selection changed. Installed once at launch.
class PageLoadLog {
public:
    static std::shared_ptr<PageLoadLog> instance();
    ~PageLoadLog();

    // Starts observing page loads and tab changes; a second call does nothing.
    void install();

    // "Page loaded: <url> "<title>"", with " in tab <n>" for a page of a tab.
    static std::string describeLoad(const platform::web::UIWebView& webView);
    // Logs the selected tab when it differs from the one logged last.
    void reportSelectedTab();

private:
    void pageDidLoad(const std::shared_ptr<platform::web::UIWebView>& webView);

    platform::foundation::NotificationCenter::Token loadToken_;
    platform::foundation::NotificationCenter::Token tabToken_;
    std::optional<std::string> reportedTab_;
};

}  // namespace kestrane
