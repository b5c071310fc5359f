/*
 * Runs the older feature-based flow end to end, with a scripted user driving it. `runOlderFlow`
 * first checks that the bundle sends the older server and client API to the loopback server. It
 * then starts that server and runs the application loop with `OlderFlowDelegate`. The delegate
 * puts a new `RootViewController` in a window, gives it to the `StateManager` and starts a
 * `Walkthrough`. Each step taps or types, then waits for a condition read off the live views
 * before calling the next: app selection, Start, login overlay, no-login, two tab taps, the right
 * button and its alert. `olderFlowTreeText` reads the same state into the tree printed at each
 * milestone or when a step is stuck.
 */
#include "demo/OlderFlowDemo.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <tuple>
#include <vector>

#include "demo/DemoSteps.h"
#include "demo/OlderFlowServer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogText.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/location/CLLocationManager.h"
#include "platform/uikit/TouchSequence.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UITabBarItem.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIWindow.h"
#include "platform/web/UIWebView.h"
#include "runtime/legacy/AppSelectionViewController.h"
#include "runtime/legacy/DebugWebView.h"
#include "runtime/legacy/FeatureService.h"
#include "runtime/legacy/HTML5ViewController.h"
#include "runtime/legacy/LoginViewController.h"
#include "runtime/legacy/RootViewController.h"
#include "runtime/legacy/StateManager.h"
#include "runtime/legacy/ViewHistoryItem.h"

namespace kestrane::demo {

namespace {

using namespace platform::foundation;
using namespace platform::uikit;

// What the demonstration types into the app-selection screen's host field.
constexpr const char* kServerHost = "http://127.0.0.1:4567";

// --- reading the UI -------------------------------------------------------------------------

bool isShownIn(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& parent) {
    // True only when the view is a direct child of `parent` and is not hidden itself. Ancestors'
    // hidden flags are not checked here, unlike `isOnScreen`.
    return view && parent && view->superview() == parent && !view->isHidden();
}

// Needs a window, then walks every superview up to the top, so one hidden ancestor makes the whole
// chain count as off screen.
bool isOnScreen(const std::shared_ptr<UIView>& view) {
    if (!view || !view->window()) return false;
    for (auto at = view; at; at = at->superview())
        if (at->isHidden()) return false;
    return true;
}

// Null until the delegate calls `setRoot` on the manager.
std::shared_ptr<RootViewController> root() { return StateManager::instance()->root(); }

// Null when no app-selection screen is held or its view was never loaded. `viewIfLoaded` keeps the
// check from loading the view just by asking.
std::shared_ptr<UIView> appSelectionView() {
    auto screen = StateManager::instance()->tempAppSelVC();
    return screen ? screen->viewIfLoaded() : nullptr;
}

// Null when there is no root, no login controller, or its view is not loaded yet.
std::shared_ptr<UIView> loginOverlayView() {
    auto feature = root();
    auto login = feature ? feature->loginViewController() : nullptr;
    return login ? login->viewIfLoaded() : nullptr;
}

// The tab item with that identifier, and its index.
std::optional<std::pair<size_t, std::shared_ptr<NVTabItem>>> tabItemFor(const std::string& identifier) {
    // A null list gives nothing. The scan is linear and returns the first match, so a repeated
    // identifier always resolves to its lowest index.
    const auto& items = FeatureService::instance()->tabbarItems();
    if (!items) return std::nullopt;
    for (size_t i = 0; i < items->size(); ++i)
        if ((*items)[i]->identifier() == identifier) return std::make_pair(i, (*items)[i]);
    return std::nullopt;
}

// For example, a second tab item named "Map" gives `tab 1 "Map"`, and an identifier matching no
// item gives `id "x"`. `writeJSON` quotes the name and escapes it.
std::string describeIdentifier(const std::string& identifier) {
    if (identifier == RootViewController::kFullScreenIdentifier) return "full screen";
    if (auto item = tabItemFor(identifier))
        return str("tab ", item->first, " ", writeJSON(Value(item->second->name().value_or(""))));
    return str("id ", writeJSON(Value(identifier)));
}

// An `int64_t` key is a feature id; otherwise the key is read as a string identifier and described
// as above.
std::string describeKey(const RootViewController::Key& key) {
    if (const auto* id = std::get_if<int64_t>(&key)) return str("feature ", *id);
    return describeIdentifier(std::get<std::string>(key));
}

// A controller that is not an HTML5 page is named by its class, or "(none)" when null. An HTML5
// page is described by its state and, once loaded, by its URL and title. The whole line goes
// through `blankedControls`.
std::string describePage(const std::shared_ptr<BaseViewController>& controller) {
    auto page = std::dynamic_pointer_cast<HTML5ViewController>(controller);
    if (!page) return controller ? controller->className() : "(none)";
    auto webView = page->webView();
    if (!webView) return "HTML5ViewController (no web view)";
    if (webView->isLoading()) return "HTML5ViewController (loading)";
    std::string url = webView->documentURL().absoluteString();
    if (url.empty()) return "HTML5ViewController (no page)";
    return blankedControls(str("HTML5ViewController ", url, " ", writeJSON(Value(webView->documentTitle()))));
}

// The lines a page shows (its web view's status text), one quoted line each.
constexpr size_t kShownPageLines = 24;

// Gives nothing for a non-HTML5 page, a page without a web view or a page still loading. Each line
// is JSON-quoted and indented six spaces, under its page's entry.
std::string pageLines(const std::shared_ptr<BaseViewController>& controller) {
    auto page = std::dynamic_pointer_cast<HTML5ViewController>(controller);
    if (!page || !page->webView() || page->webView()->isLoading()) return {};
    // Bounded as on the screen: a page's status may be any size.
    std::string lines;
    for (const std::string& text : page->webView()->statusLines(kShownPageLines))
        lines += str("      line ", writeJSON(Value(text)), "\n");
    return lines;
}

// Gives "none" when the manager or root holds no such screen. Otherwise it gives "hidden" when the
// screen is held but not on screen, for instance when its view is unloaded or an ancestor is
// hidden.
std::string screenState(const std::shared_ptr<UIView>& view, bool held) {
    if (!held) return "none";
    return isOnScreen(view) ? "shown" : "hidden";
}

// Every page preloaded has finished loading (or failed).
bool pagesSettled(const RootViewController& feature) {
    // A page with no web view counts as unsettled, and controllers that are not HTML5 pages are
    // skipped. An empty cache counts as settled.
    for (const auto& [key, controller] : feature.controllers()) {
        auto page = std::dynamic_pointer_cast<HTML5ViewController>(controller);
        if (page && (!page->webView() || page->webView()->isLoading())) return false;
    }
    return true;
}

// --- acting as the user ---------------------------------------------------------------------

// A finger on the middle of the view, through the window's touch delivery.
void tap(const std::shared_ptr<UIView>& view, const std::string& what) {
    // Taps the centre of the view's bounds, converted to window coordinates; bounds of 100×40 tap
    // at local point (50, 20). The tap reaches the view when the hit view is the view itself or
    // one of its subviews.
    auto window = view ? view->window() : nullptr;
    if (!window) {
        Log::error(str("Older flow: cannot tap ", what, ", it is not on the screen"));
        return;
    }
    CGRect bounds = view->bounds();
    CGPoint point = view->convertPointToView({bounds.size.width / 2, bounds.size.height / 2}, nullptr);
    bool reaches = false;
    for (auto hit = window->hitTest(point); hit; hit = hit->superview())
        if (hit == view) reaches = true;
    // Only a `UIControl` gets the fallback press. A covered view of any other kind gets the log
    // line and no action.
    if (!reaches) {
        // Said plainly: a finger would not reach it, so the screen that covers it is at fault.
        Log::error(str("Older flow: a tap on ", what, " would not reach it; pressing it directly"));
        if (auto control = std::dynamic_pointer_cast<UIControl>(view))
            control->sendActionsForControlEvents(UIControlEventTouchUpInside);
        return;
    }
    // Delivered through the window like a real touch, so the view's own handling runs.
    TouchSequence::tap(window, point);
}

// --- the steps ------------------------------------------------------------------------------

class Walkthrough : public std::enable_shared_from_this<Walkthrough> {
public:
    // The walk's entry point. Nothing is checked before this first wait, so `begin` can run
    // straight after launch.
    void begin() {
        waitFor("the app-selection screen", [] { return isOnScreen(appSelectionView()); },
                [self = shared_from_this()] {
                    Log::info("Older flow: the app-selection screen covers the feature root");
                    self->chooseServer();
                });
    }

private:
    // Runs `then` once `ready` holds; a step that never comes is logged with the tree as it
    // stands, and the walk ends there.
    static void waitFor(const std::string& what, std::function<bool()> ready, std::function<void()> then) {
        waitForStep("Older flow", what, std::move(ready), std::move(then), [] { printOlderFlowTree("stuck"); });
    }

    void chooseServer() {
        // If either control is missing, the tree is printed as stuck. The walk ends there because
        // no further wait is scheduled.
        auto screen = std::dynamic_pointer_cast<AppSelectionViewController>(StateManager::instance()->tempAppSelVC());
        auto field = screen ? screen->serverHostField() : nullptr;
        auto start = screen ? screen->startButton() : nullptr;
        if (!field || !start) {
            Log::error("Older flow: the app-selection screen shows no host field or no Start button");
            printOlderFlowTree("stuck");
            return;
        }
        Log::info(str("Typing ", kServerHost, " into the app-selection screen's host field, as its user would"));
        // Tapped before being cleared and typed into, in the order a user would act.
        tap(field, "the host field");
        field->setText("");  // the user clears what an earlier run left there
        field->typeText(kServerHost);
        Log::info("Pressing Start, as its user would");
        tap(start, "the Start button");
        // Every step moves on only through a `waitFor` callback. Each callback captures
        // `shared_from_this`, which keeps the walkthrough alive while the wait is pending.
        waitFor("the login overlay", [] { return isOnScreen(loginOverlayView()); },
                [self = shared_from_this()] {
                    Log::info("Older flow: the login overlay asks for a login");
                    self->goOnWithoutLogin();
                });
    }

    void goOnWithoutLogin() {
        auto feature = root();
        auto login = feature ? feature->loginViewController() : nullptr;
        // Shown for the document's "anonymous" link type.
        auto button = login ? login->noLoginButton() : nullptr;
        // The button must be on screen, not just created, since a user could only press a visible
        // one.
        if (!button || !isOnScreen(button)) {
            Log::error("Older flow: the login overlay shows no button to go on without login");
            printOlderFlowTree("stuck");
            return;
        }
        Log::info(str("Pressing the login overlay's ", writeJSON(Value(button->titleForState(UIControlStateNormal))),
                      " button (no login), as its user would"));
        tap(button, "the no-login button");
        waitFor("the features", [] { return started(); }, [self = shared_from_this()] {
            printOlderFlowTree("started");
            self->tapSecondTab();
        });
    }

    // Every condition must hold. The app-selection screen must be released, the login overlay must
    // be off screen, the bar must have items, the history must not be empty and every page must
    // have settled.
    static bool started() {
        auto feature = root();
        if (!feature || StateManager::instance()->tempAppSelVC() || isOnScreen(loginOverlayView())) return false;
        auto bar = feature->tabBar();
        return bar && !bar->items().empty() && !feature->viewStack().empty() && pagesSettled(*feature);
    }

    void tapSecondTab() {
        auto feature = root();
        const auto& items = FeatureService::instance()->tabbarItems();
        // Both the bar's items and `FeatureService`'s items must number at least two. The
        // identifier comes from the service's list and the tap goes to the bar, at the same index.
        // On failure no tree is printed; the walk just stops.
        if (!feature || !feature->tabBar() || feature->tabBar()->items().size() < 2 || !items || items->size() < 2) {
            Log::error("Older flow: there is no second tab to tap");
            return;
        }
        std::string identifier = (*items)[1]->identifier().value_or("");
        Log::info(str("Tapping the second tab (", writeJSON(Value(feature->tabBar()->items()[1]->title())),
                      "), as its user would"));
        feature->tabBar()->tapItemAtIndex(1);
        // The identifier is captured by value, so the check does not depend on this step's locals.
        waitFor(
            "the second tab's page", [identifier] { return showsTab(identifier); },
            [self = shared_from_this()] {
                printOlderFlowTree("tab 2");
                self->tapFirstTabAgain();
            });
    }

    // Back on the first tab, its page is told it has the focus again.
    void tapFirstTabAgain() {
        auto feature = root();
        const auto& items = FeatureService::instance()->tabbarItems();
        // Checked the same way as the second tab, with at least one item in each list.
        if (!feature || !feature->tabBar() || feature->tabBar()->items().empty() || !items || items->empty()) {
            Log::error("Older flow: there is no first tab to tap");
            return;
        }
        std::string identifier = (*items)[0]->identifier().value_or("");
        Log::info(str("Tapping the first tab (", writeJSON(Value(feature->tabBar()->items()[0]->title())),
                      ") again, as its user would"));
        feature->tabBar()->tapItemAtIndex(0);
        // The position comes a little later than the page: the tree waits for it.
        waitFor("the first tab's page", [identifier] { return showsTab(identifier) && !locationPending(); },
                [self = shared_from_this(), identifier] {
                    printOlderFlowTree("back home");
                    self->pressRightButton(identifier);
                });
    }

    // The Home page set the top bar's right button; its callback asks for an alert.
    void pressRightButton(const std::string& identifier) {
        auto feature = root();
        std::shared_ptr<HTML5ViewController> page;
        if (feature) {
            // The page is looked up by the first tab's string key in the root's page cache.
            auto found = feature->controllers().find(RootViewController::Key(identifier));
            if (found != feature->controllers().end())
                page = std::dynamic_pointer_cast<HTML5ViewController>(found->second);
        }
        auto button = page ? page->rightButton() : nullptr;
        if (!button || !isOnScreen(button)) {
            Log::error("Older flow: the first tab's page shows no right button");
            return;
        }
        // A shared `weak_ptr` lets the observer and both wait callbacks see the same alert without
        // keeping it alive once dismissed. The observer is added before the tap so it catches the
        // alert the tap presents; a later alert replaces the recorded one.
        auto alerts = std::make_shared<std::weak_ptr<UIAlertView>>();
        UIAlertView::addPresentationObserver([alerts](UIAlertView& alert) {
            *alerts = std::static_pointer_cast<UIAlertView>(alert.shared_from_this());
        });
        std::string title = button->titleForState(UIControlStateNormal);
        Log::info(str("Pressing the top bar's right button ", writeJSON(Value(title)), ", as its user would"));
        tap(button, "the right button");
        // The last step: neither callback captures the walkthrough, and nothing waits after button
        // 0 is pressed.
        waitFor(
            "the page's alert",
            [alerts] {
                auto alert = alerts->lock();
                return alert && alert->isVisible();
            },
                [alerts] {
                    auto alert = alerts->lock();
                    if (!alert) return;
                    Log::info(str("Older flow: the page's alert shows ", writeJSON(Value(alert->title())), ": ",
                                  writeJSON(Value(alert->message()))));
                    Log::info(str("Pressing the alert's ", writeJSON(Value(alert->buttonTitleAtIndex(0))),
                                  " button, as its user would"));
                    alert->tapButtonAtIndex(0);
                });
    }

    // A page waits for the answer to its location request.
    static bool locationPending() {
        // True when any cached HTML5 page is waiting for its location answer. Controllers that are
        // not HTML5 pages are ignored.
        auto feature = root();
        if (!feature) return false;
        for (const auto& [key, controller] : feature->controllers()) {
            auto page = std::dynamic_pointer_cast<HTML5ViewController>(controller);
            if (page && page->waitingForLocation()) return true;
        }
        return false;
    }

    // The tab item's page is the last in the history, loaded and shown.
    static bool showsTab(const std::string& identifier) {
        // The tab counts as shown when every page has settled and the newest history entry has
        // this identifier. Its cached controller must also be loaded, with its view a direct,
        // unhidden child of the root's content view.
        auto feature = root();
        if (!feature || feature->viewStack().empty() || !pagesSettled(*feature)) return false;
        if (feature->viewStack().back()->identifier() != identifier) return false;
        auto found = feature->controllers().find(RootViewController::Key(identifier));
        return found != feature->controllers().end() && found->second->isViewLoaded() &&
               isShownIn(found->second->viewIfLoaded(), feature->contentView());
    }
};

// The application's delegate for the demonstration: a window, the feature root, the state manager.
class OlderFlowDelegate : public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(UIApplication&, const boost::json::object&) override {
        // The asset is placed first, before any page can load and name it.
        placeUnpackedAssets();
        window_ = UIWindow::create(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::grayColor());
        // The one creator of a feature root: the product's launch never makes one.
        auto feature = std::make_shared<RootViewController>();
        window_->setRootViewController(feature);
        window_->makeKeyAndVisible();
        auto manager = StateManager::instance();
        manager->setRoot(feature);
        // `initialize` runs only after `setRoot`, so the manager already holds the root. The
        // walkthrough starts last, because its first wait reads the manager's state.
        manager->initialize();
        // Made through `make_shared` because `begin` calls `shared_from_this`, which needs a
        // `shared_ptr` owner. The field keeps it alive between callbacks.
        walkthrough_ = std::make_shared<Walkthrough>();
        walkthrough_->begin();
        return true;
    }

private:
    // The product unpacks a feature's archives into the application folder, where a page's asset
    // paths point. This server's archives are plain folders and stay packed, so the one asset a page
    // names there (Home's top bar image) is put where unpacking would have put it.
    static void placeUnpackedAssets() {
        // The source lies in the bundle's `Server` folder and the target in the documents folder's
        // `Application` tree.
        auto from = Bundle::main()->bundlePath() / "Server" / "features" / "home-assets" / "images" / "topbar.png";
        auto to = Home::documents() / "Application" / "home" / "images" / "topbar.png";
        std::error_code ec;
        std::filesystem::create_directories(to.parent_path(), ec);
        // The copy runs only if the folders could be made, and it replaces a copy left by an
        // earlier run. An error from either step is logged, and launch goes on without the image.
        if (!ec) std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) Log::error(str("The top bar image could not be placed: ", ec.message()));
    }

    // Held so the window lives as long as the delegate.
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<Walkthrough> walkthrough_;
};

}  // namespace

// Starts with a header naming the reason. Without a root, the tree is just the header and "no
// feature root".
std::string olderFlowTreeText(const std::string& reason) {
    std::string text = str("Older flow (", reason, "):\n");
    auto feature = root();
    if (!feature) return text + "  no feature root\n";
    auto manager = StateManager::instance();
    text += str("  app selection: ", screenState(appSelectionView(), manager->tempAppSelVC() != nullptr), "\n");
    text += str("  login overlay: ", screenState(loginOverlayView(), feature->loginViewController() != nullptr), "\n");

    auto bar = feature->tabBar();
    if (!bar || bar->items().empty()) {
        text += "  tabs (none)\n";
    } else {
        // The selected item is found by comparing pointers with each item in turn.
        auto selected = bar->selectedItem();
        text += str("  tabs", bar->isHidden() ? " (bar hidden)" : "", "\n");
        for (size_t i = 0; i < bar->items().size(); ++i) {
            const auto& item = bar->items()[i];
            text += str("    item ", i, " ", blankedControls(writeJSON(Value(item->title()))),
                        item->image() ? "" : " (no image)",
                        item == selected ? " selected" : "", "\n");
        }
    }

    const auto& history = feature->viewStack();
    text += history.empty() ? std::string("  history (empty)\n") : str("  history (", history.size(), ")\n");
    for (size_t i = 0; i < history.size(); ++i) {
        const auto& entry = history[i];
        // A history entry with a feature shows its id, or -1 when the feature has none. Other
        // entries are described by their identifier.
        std::string what = entry->feature() ? str("feature ", entry->feature()->featureId().value_or(-1))
                                            : describeIdentifier(entry->identifier());
        text += str("    ", i, " ", blankedControls(what), ": ", blankedControls(entry->description()), "\n");
    }

    // Pages in the order of what they show: features by id, then the tabs in order, then the rest.
    std::vector<std::pair<std::tuple<int, int64_t, std::string>, RootViewController::Key>> order;
    // Each key gets a rank tuple: a feature id sorts as (0, id), a tab as (1, its index), and any
    // other identifier as (2, 0, identifier). For example, feature 7, tab 0 and "settings" sort in
    // that order.
    for (const auto& [key, controller] : feature->controllers()) {
        if (const auto* id = std::get_if<int64_t>(&key)) {
            order.push_back({{0, *id, ""}, key});
        } else if (auto item = tabItemFor(std::get<std::string>(key))) {
            order.push_back({{1, static_cast<int64_t>(item->first), ""}, key});
        } else {
            order.push_back({{2, 0, std::get<std::string>(key)}, key});
        }
    }
    // Tuples compare element by element, so the group decides first, then the id or tab index,
    // then the identifier.
    std::sort(order.begin(), order.end());
    text += order.empty() ? std::string("  pages (none)\n") : std::string("  pages\n");
    std::string onTop = "nothing";
    for (const auto& [rank, key] : order) {
        // Safe to use `at`, because every key came from this same map.
        const auto& controller = feature->controllers().at(key);
        // Shown means loaded, a direct and unhidden child of the content view, and on screen
        // through every ancestor.
        bool shown = controller && controller->isViewLoaded() &&
                     isShownIn(controller->viewIfLoaded(), feature->contentView()) &&
                     isOnScreen(controller->viewIfLoaded());
        text += str("    ", blankedControls(describeKey(key)), " ", describePage(controller), shown ? " shown" : " not shown",
                    "\n");
        text += pageLines(controller);
        // The page the user sees: the topmost of the content view's pages.
        if (shown && controller->viewIfLoaded() == feature->contentView()->subviews().back())
            onTop = str(blankedControls(describeKey(key)), " ", describePage(controller));
    }
    // Always the last line, so a reader knows the tree is whole.
    return text + str("  on top: ", onTop, "\n");
}

// Flushed at once so the tree is not held in a buffer behind log output.
void printOlderFlowTree(const std::string& reason) { std::cout << olderFlowTreeText(reason) << std::flush; }

namespace {

// Where the bundle sends the older flow's requests, when that is not this demonstration's server.
std::optional<std::string> elsewhere() {
    // Both bases must parse and use `http`, with the server's interface as host and its port. The
    // first base that fails any of these is returned, and a base that does not parse counts as
    // elsewhere too.
    auto service = FeatureService::instance();
    for (const std::string& base : {service->baseURL(), service->clientApiBaseURL()}) {
        auto url = URL::URLWithString(base);
        if (!url || url->scheme() != "http" || url->host() != OlderFlowServer::kInterface ||
            url->port() != OlderFlowServer::kPort)
            return base;
    }
    return std::nullopt;
}

}  // namespace

// The checks run in order: the bundle's addresses, the location settings, then the server. Each
// failure returns 1 before any UI is made.
int runOlderFlow(int argc, char** argv) {
    // Nothing of the demonstration may leave this machine: the bundle must point the older
    // server and the client API at the server below.
    if (auto base = elsewhere()) {
        Log::error(str("The bundle's older server or client API is ", *base, ", not http://",
                       OlderFlowServer::kInterface, ":", OlderFlowServer::kPort,
                       " (Info.plist NVLegacyServerHost, NVLegacyServerPort, NVLegacyClientAPIHost)"));
        return 1;
    }
    // Linux has no location service: the pages' location requests get the bundle's fixed position.
    platform::location::CLLocationProvider::shared().configureFromBundleSettings(Bundle::main()->infoDictionary());
    // The same `Server` folder holds the features' archives, which the delegate's asset copy
    // reads.
    auto folder = Bundle::main()->bundlePath() / "Server";
    OlderFlowServer server(folder, OlderFlowServer::kPort);
    if (auto problem = server.start()) {
        Log::error(str("The older server cannot listen on ", *problem));
        return 1;
    }
    Log::info(str("Older server: serving ", folder.string(), " on http://", OlderFlowServer::kInterface, ":",
                  server.port(), "/"));
    // Blocks until the application terminates. The lambda supplies the delegate, which builds the
    // window and starts the walk.
    int status = UIApplicationMain(argc, argv, [] { return std::make_shared<OlderFlowDelegate>(); });
    // Stopped only after the loop returns, so the pages can reach the server for the whole run.
    server.stop();
    return status;
}

}  // namespace kestrane::demo
