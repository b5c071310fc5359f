/*
 * Runs the application against a development server on the loopback interface and plays the user
 * on its start page. `developmentServerFolder` finds the folder to serve from the bundle's
 * Info.plist. `runPreview` serves it on a free port and posts a Walk's `begin` to the run loop
 * before running the application loop. The Walk then waits for the start page to load, types the
 * server's link and taps Connect. It waits again for the application's first page before calling
 * `started`. Each wait logs what the start page shows when its step does not come.
 */
#include "demo/PreviewDemo.h"

#include <memory>
#include <string>

#include "demo/DemoSteps.h"
#include "demo/LoopbackServer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SafePath.h"
#include "platform/web/UIWebView.h"
#include "runtime/app/AppDelegate.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/ScreenController.h"
#include "runtime/ui/StartPreviewController.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane::demo {

namespace {

using namespace platform::foundation;
using platform::web::UIWebView;

// The start page's elements a user works with.
constexpr const char* kLinkField = "server-link";
constexpr const char* kConnectButton = "connect";
// Prefix of every log line here and the name handed to each wait.
constexpr const char* kWalk = "Preview";

// The first-page wait treats a null start page as the application having replaced it.
std::shared_ptr<StartPreviewController> startPage() { return ApplicationManager::instance()->startPreviewController(); }

// The page of the selected tab's top layer, once the application's UI is up.
std::shared_ptr<WebViewController> firstPage() {
    // Each link may be missing; the chain yields null at the first gap, including a selected tab
    // that is not a ScreenController.
    auto root = ApplicationManager::instance()->currentRootViewController();
    auto tabs = root ? root->tabBarController() : nullptr;
    auto screen = tabs ? std::dynamic_pointer_cast<ScreenController>(tabs->selectedViewController()) : nullptr;
    auto layer = screen ? screen->currentLayer() : nullptr;
    return layer ? layer->mainWebViewController() : nullptr;
}

bool hasLoaded(const std::shared_ptr<UIWebView>& view) {
    // A view still on an "about" URL such as about:blank has not navigated yet, so it does not
    // count as loaded.
    return view && !view->isLoading() && view->documentURL().scheme() != "about";
}

// What the start page shows a user (its status line among it), for a step that does not come.
void tellStartPage() {
    auto page = startPage();
    auto view = page ? page->webView() : nullptr;
    if (!view) {
        Log::error(str(kWalk, ": the start page is gone"));
        return;
    }
    // The text goes through writeJSON so quotes and line breaks stay on one log line.
    Log::error(str(kWalk, ": the start page shows ", writeJSON(Value(view->documentText()))));
}

// Its callbacks capture `shared_from_this()`, which keeps the walk alive across run-loop turns
// after `runPreview` drops its own pointer.
class Walk : public std::enable_shared_from_this<Walk> {
public:
    Walk(std::string link, std::function<void()> started) : link_(std::move(link)), started_(std::move(started)) {}

    void begin() {
        waitForStep(
            kWalk, "the start page",
            [] {
                auto page = startPage();
                // Both the controller's flag and its web view must be done, so typing never starts
                // on a half-built page.
                return page && page->hasFinishedLoading() && hasLoaded(page->webView());
            },
            [self = shared_from_this()] { self->typeAndConnect(); }, tellStartPage);
    }

private:
    void typeAndConnect() {
        auto page = startPage();
        auto view = page ? page->webView() : nullptr;
        if (!view) {
            Log::error(str(kWalk, ": the start page is gone"));
            return;
        }
        Log::info(str("Typing ", link_, " into the start page's link field, as its user would"));
        // False means the page has no such element; the walk stops there and `started_` never
        // runs.
        if (!view->typeIntoElement(kLinkField, link_)) {
            Log::error(str(kWalk, ": the start page has no link field"));
            return;
        }
        Log::info("Pressing Connect, as its user would");
        if (!view->tapElement(kConnectButton)) {
            Log::error(str(kWalk, ": the start page has no Connect button"));
            return;
        }
        waitForStep(
            kWalk, "the application's first page",
            [] {
                auto page = firstPage();
                // The start page must be gone as well, so a reload of the start page itself is not
                // taken for the application.
                return !startPage() && page && hasLoaded(page->webView());
            },
            [self = shared_from_this()] {
                auto view = firstPage()->webView();
                Log::info(str(kWalk, ": the application's first page loaded: ", view->documentURL().absoluteString(),
                              " ", writeJSON(Value(view->documentTitle()))));
                // An empty `started` is simply skipped.
                if (self->started_) self->started_();
            },
            tellStartPage);
    }

    std::string link_;
    std::function<void()> started_;
};

}  // namespace

std::optional<std::filesystem::path> developmentServerFolder() {
    auto bundle = Bundle::main();
    // A stand-alone package never runs a development server, even when its Info.plist names one.
    if (!bundle || ApplicationManager::isStandAlonePackage()) return std::nullopt;
    const Value* name = bundle->objectForInfoDictionaryKey(kDevelopmentServerKey);
    // A missing or non-string key ends quietly; only a named folder that does not work is logged.
    if (!name || !name->is_string()) return std::nullopt;
    std::string base = bundle->bundlePath().string();
    auto folder = SafePath::join(base, std::string(name->as_string()));
    std::error_code ec;
    // Rejects a name that cannot be joined, one that resolves outside the bundle (through ".." or
    // a link), and one that is not a directory. The error_code keeps `is_directory` from throwing.
    if (!folder || !SafePath::resolvesInside(base, *folder) || !std::filesystem::is_directory(*folder, ec)) {
        Log::error(str("The bundle's ", kDevelopmentServerKey, " ", writeJSON(*name), " names no folder inside it"));
        return std::nullopt;
    }
    return std::filesystem::path(*folder);
}

int runPreview(int argc, char** argv, const std::filesystem::path& folder, std::function<void()> started) {
    // Port 0 lets the system pick a free port, and `baseURL()` then carries the chosen one.
    LoopbackServer server("development server", folder, 0);
    // `start` answers the reason it cannot listen, or nothing on success.
    if (auto problem = server.start()) {
        Log::error(str("The development server cannot listen on ", *problem));
        return 1;
    }
    Log::info(str("Development server: serving ", folder.string(), " on ", server.baseURL(), "/"));
    auto walk = std::make_shared<Walk>(server.baseURL(), std::move(started));
    // On the loop's first turn, after the launch has shown the start page.
    RunLoop::main().post([walk] { walk->begin(); });
    // Blocks until the application terminates, so the server answers the pages for the whole run
    // and is stopped only afterwards.
    int status = KestraneMain(argc, argv);
    server.stop();
    return status;
}

}  // namespace kestrane::demo
