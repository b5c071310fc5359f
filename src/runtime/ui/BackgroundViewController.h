#pragma once

#include <memory>
#include <string>

#include "platform/foundation/URL.h"
#include "runtime/ui/NVHybridViewController.h"

namespace kestrane {

class Application;

// The background page "background.html" of the bundle's background folder. It
// runs for the whole life of a running application without being shown: it
// starts loading when it is made, runs the application's background script
// after every load and hands a shake to the page's "deviceShakenByUser()" when
// the application allows it. A stop that shows the background page puts its
// view into the root. Outside the tab and layer tree: in no page registry.
class BackgroundViewController : public NVHybridViewController {
public:
    static constexpr const char* kPageFileName = "background.html";
    static constexpr const char* kShakeScript = "deviceShakenByUser()";

    // Makes the controller and starts loading the page at once.
    static std::shared_ptr<BackgroundViewController> create();

    // The page's file URL with "cachebust" (seconds since 1970, six decimals,
    // whatever the locale) and, when the application has one, "livereload_url"
    // (percent-encoded as a query value).
    static platform::foundation::URL backgroundURL(const Application* application, double secondsSince1970);

    // The page's context string in the older page-context form: screen -2.
    std::string fullContextIdentifier() const;

    void webViewDidFinishLoad(platform::web::UIWebView& webView) override;
    void motionEnded(platform::uikit::UIEventSubtype motion, platform::uikit::UIEvent& event) override;

    // Tears the page down, then the platform's removal and `die`.
    void removeFromParentViewController() override;

    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidUnload() override;

    std::string className() const override { return "BackgroundViewController"; }

protected:
    void viewDidLoad() override;
};

}  // namespace kestrane
