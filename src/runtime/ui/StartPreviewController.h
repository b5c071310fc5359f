#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/URL.h"
#include "runtime/ui/NVHybridViewController.h"

namespace kestrane {

// The start-preview page "startpreview.html" of the bundle's start-preview
// folder: from it a developer connects to a development server, and the
// runtime hands it preview links. Outside the tab and layer tree, so it is in
// no page registry; it reads the bundle's configuration file.
//
// `start` chooses the page's URL; the page loads when the creator adds the
// controller's view to the root.
class StartPreviewController : public NVHybridViewController {
public:
    static constexpr const char* kPageFileName = "startpreview.html";
    // The Info.plist boolean that opens the page for the simulator.
    static constexpr const char* kSimulatorBootKey = "NVSimulatorBoot";
    static constexpr const char* kSimulatorStartQuery = "?simulator_start=true";
    static constexpr const char* kInitialStartQuery = "?initial_start=true";
    // Gives a freshly created page time to load its script before a link reaches it.
    static constexpr double kPreviewDelay = 2.0;

    static std::shared_ptr<StartPreviewController> create();

    // When set, the next start URL asks the page to start the previous application (once).
    bool initialStart() const { return initialStart_; }
    void setInitialStart(bool value) { initialStart_ = value; }

    // The bundle page's file URL, without a query.
    static platform::foundation::URL startPreviewFileURL();

    void start();
    void openSimulatorStartURLToScreen();
    void openStartURLToScreen();

    // Hands the link to the page's `boot.connect_by_link` `kPreviewDelay` seconds
    // (main run loop) after the page's load has finished: at once counted from
    // now when it has, else from the end of the load under way. A page that died
    // meanwhile gets nothing.
    void previewApplicationByURL(const platform::foundation::URL& url);
    // Whether the page's latest load has finished.
    bool hasFinishedLoading() const { return finishedLoading_; }
    // Calls `boot.connect_by_link` with the link's text in the page now; nothing
    // without a web view, and the result is ignored.
    void evaluateURLToWebView(const platform::foundation::URL& url);
    // The script that hands `link` to the page.
    static std::string connectByLinkScript(const std::string& link);

    // The page's context string in the older page-context form: screen -1.
    std::string fullContextIdentifier() const;

    // Tears the page down: subviews, plug-in objects, bridge and web view.
    void die() override;
    void deallocWebView();

    void webViewDidStartLoad(platform::web::UIWebView& webView) override;
    void webViewDidFinishLoad(platform::web::UIWebView& webView) override;

    void viewDidUnload() override;
    // The page is kept whatever the memory.
    void didReceiveMemoryWarning() override {}

    std::string className() const override { return "StartPreviewController"; }

protected:
    void viewDidLoad() override;

private:
    void setStartURLWithQuery(const char* query);
    void scheduleLink(const platform::foundation::URL& url);

    bool initialStart_ = false;
    bool finishedLoading_ = false;
    bool dead_ = false;
    // Links waiting for the load under way to finish.
    std::vector<platform::foundation::URL> pendingLinks_;
};

}  // namespace kestrane
