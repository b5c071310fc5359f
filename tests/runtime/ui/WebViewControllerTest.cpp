/*
 * Exercises WebViewController through the PageTest fixture. Pages are created alone, opened, or
 * pushed as layers onto ScreenControllers that sit in a tab bar inside a drawer container under
 * the root, and each test checks what the page reports and how it reacts. Most checks go through
 * shared singletons: the root's page registry and preload map, the default NotificationCenter,
 * EventService's bus, and the device and application objects. A listener or registry entry left
 * behind can therefore affect later assertions in the same test. A push must be followed by
 * waiting for the load and advancing the clock past the navigation transition before the stack is
 * inspected.
 */
#include <gmock/gmock.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/core/EventService.h"
#include "runtime/core/NotificationNames.h"
#include "runtime/ui/APICallContext.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/HTMLView.h"
#include "runtime/ui/LayerOptions.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/PageTest.h"
#include "runtime/ui/ScreenController.h"
#include "runtime/ui/UIColorHexString.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::uikit;
using platform::net::URLRequest;
using platform::web::BridgeViewController;
using platform::web::UIWebViewNavigationType;

// Fixture that adds a tab-based hierarchy on top of PageTest and keeps the container, tab bar and
// screens it builds in the three fields below.
class WebViewControllerTest : public PageTest {
protected:
    // The application's UI as the root builds it: root -> drawer container -> tab bar -> screens, in a window.
    void buildTabs(size_t count) {
        // Runs first so the root is in the key window before the container and tab bar are hung
        // under it.
        showRootInKeyWindow();
        container = std::make_shared<UIViewController>();
        tabs = NVTabBarController::create();
        root->addChildViewController(container, container->view());
        // The container's addChildViewController gets no view here, so the tab bar's view is
        // attached by hand on the next line.
        container->addChildViewController(tabs);
        container->view()->addSubview(tabs->view());
        root->setTabBarController(tabs);
        std::vector<std::shared_ptr<UIViewController>> list;
        // Each screen is stored both in `screens` and in the list handed to the tab bar, so
        // screens[i] is tab i.
        for (size_t i = 0; i < count; ++i) {
            auto screen = ScreenController::create();
            screens.push_back(screen);
            list.push_back(screen);
        }
        tabs->setViewControllers(list);
    }
    // Pushes a page for `name` on `screen`, waits for its load and for the push to end.
    std::shared_ptr<WebViewController> pushPage(const std::shared_ptr<ScreenController>& screen,
                                                const std::string& name,
                                                std::shared_ptr<LayerOptions> options = nullptr) {
        // A null options pointer is replaced by fresh default options, so every push gets its own
        // LayerOptions.
        auto page = screen->pushLayerWithURL(pageURL(name), options ? options : LayerOptions::create());
        waitForLoad(page);
        // Advancing by the transition duration lets the push animation end, so viewControllers()
        // and currentLayer() already include the new layer when the caller looks.
        advance(Seconds(UINavigationController::kTransitionDuration));
        return page;
    }
    // A fired page event as the bus posts it.
    static void fire(const std::string& event, const Dictionary& params = {}) {
        // Goes straight to the singleton bus, so every page listening for the event hears it, not
        // just one page.
        EventService::instance()->fireEvent(event, params);
    }
    // Counts across the whole default center rather than one page's observers, which is why tests
    // compare against a value taken earlier.
    size_t observers(const std::string& name) { return NotificationCenter::defaultCenter().observerCount(name); }

    // Filled only by buildTabs; tests that never call it leave these empty.
    std::shared_ptr<UIViewController> container;
    std::shared_ptr<NVTabBarController> tabs;
    std::vector<std::shared_ptr<ScreenController>> screens;
};

// --- identity and registry ------------------------------------------------------------------

TEST_F(WebViewControllerTest, CreationEntersTheRegistryAndAnnouncesThePage) {
    // The observer is added before creation so the single webViewCreated notice from
    // controllerWithURL is caught.
    std::vector<Dictionary> created;
    NotificationCenter::defaultCenter().addObserver(NVEvent::webViewCreated,
                                                    [&](const Notification& n) { created.push_back(n.userInfo); });
    auto page = WebViewController::controllerWithURL(pageURL("second.html"));
    // The identifier is a 36-character string, differs between pages and keys the root's registry,
    // as the lookup below shows.
    EXPECT_EQ(page->uniqueIdentifier().size(), 36u);
    EXPECT_NE(page->uniqueIdentifier(), WebViewController::create()->uniqueIdentifier());
    EXPECT_EQ(root->allWebViewControllers().at(page->uniqueIdentifier()), page);
    ASSERT_EQ(created.size(), 1u);
    // The notice wraps the page's event context under "webview" and adds the lower-cased event
    // name. The id is empty because this page is not preloaded.
    EXPECT_EQ(created[0], (Dictionary{{"webview", Dictionary{{"id", ""},
                                                             {"uuid", page->uniqueIdentifier()},
                                                             {"location", pageURL("second.html").absoluteString()}}},
                                      {"name", "webviewcreated"}}));
    EXPECT_FALSE(page->isViewLoaded());  // nothing loads before the view does
}

TEST_F(WebViewControllerTest, PageMadeWithoutARootIsInNoRegistry) {
    // With no current root there is no registry to join, so creation succeeds without registering.
    // `root` still names the fixture's root, whose registry stays empty.
    ApplicationManager::instance()->setCurrentRootViewController(nullptr);
    auto page = WebViewController::create();
    EXPECT_TRUE(root->allWebViewControllers().empty());
    page->die();  // leaving no registry is no fault
    EXPECT_TRUE(page->viewDestroyed());
}

TEST_F(WebViewControllerTest, EventContextNamesThePreloadIdOnlyForPreloadedPages) {
    auto preloaded = WebViewController::controllerWithURL(pageURL("second.html"));
    // Preloaded needs both sides: the root's preload map holds the page under a key, and the page
    // names that root. The key then becomes the context's id.
    root->preloadedWebViewControllers()["menu"] = preloaded;
    preloaded->setPreloadingViewController(root);
    auto other = WebViewController::controllerWithURL(std::nullopt);
    EXPECT_EQ(preloaded->getEventContext(), (Dictionary{{"id", "menu"},
                                                         {"uuid", preloaded->uniqueIdentifier()},
                                                         {"location", pageURL("second.html").absoluteString()}}));
    // A page made with no URL reports an empty location and, not being preloaded, an empty id.
    EXPECT_EQ(other->getEventContext(), (Dictionary{{"id", ""}, {"uuid", other->uniqueIdentifier()}, {"location", ""}}));
    EXPECT_TRUE(preloaded->isPreloaded());
    EXPECT_FALSE(other->isPreloaded());
    // Named by a root that no longer holds it: not preloaded.
    root->preloadedWebViewControllers().clear();
    EXPECT_FALSE(preloaded->isPreloaded());
}

TEST_F(WebViewControllerTest, IdentifierGlobalsOfTheSecondLayerOfTheSecondTab) {
    // Two tabs put the page in tab 1, and two pushes make it layer 1 of that screen.
    buildTabs(2);
    pushPage(screens[1], "second.html");
    auto page = pushPage(screens[1], "globals.html");
    // The script assigns the screen, layer and view indices and the page identifier as window
    // globals, joined by "; " with no trailing semicolon.
    EXPECT_EQ(page->identifierConstantsScript(),
              "window.NV_SCREEN_ID = 1; window.NV_LAYER_ID = 1; window.NV_VIEW_ID = 0; window.NV_WEBVIEW_UDID = \"" +
                  page->uniqueIdentifier() + "\"");
    // Indices are joined as screen/layer/view: tab 1, second layer, first view.
    EXPECT_EQ(page->fullContextIdentifier(), "1/1/0");
    auto seen = seenWhileLoading(page);
    EXPECT_EQ(integerAtKeyPath(seen, "screen"), 1);
    EXPECT_EQ(integerAtKeyPath(seen, "layer"), 1);
    EXPECT_EQ(integerAtKeyPath(seen, "view"), 0);
    EXPECT_EQ(stringAtKeyPath(seen, "udid"), page->uniqueIdentifier());
    // The context values of the bridge.
    EXPECT_EQ(eval(page, "typeof NV_SCREEN_ID + NV_SCREEN_ID + NV_LAYER_ID + NV_VIEW_ID"), "number110");
    EXPECT_EQ(eval(page, "NV_WEBVIEW_UUID"), page->uniqueIdentifier());
    EXPECT_EQ(eval(page, "NV_START_URL"), pageURL("globals.html").absoluteString());
}

TEST_F(WebViewControllerTest, IdentifiersOfPagesOutsideTabs) {
    // One tab, so a root tab bar exists; the drawer below is not placed in it.
    buildTabs(1);
    // A drawer page: a layer without a screen.
    auto drawer = ContainerViewController::create();
    // A drawer layer has no screen, so each of the page's indices falls back to 0.
    drawer->setIsDrawer(true);
    auto drawerPage = WebViewController::create();
    drawer->addWebViewController(drawerPage);
    EXPECT_EQ(drawerPage->fullContextIdentifier(), "0/0/0");
    // A page without a layer.
    EXPECT_EQ(WebViewController::create()->fullContextIdentifier(), "0/0/0");
    // A second page in a layer.
    auto second = WebViewController::create();
    drawer->addWebViewController(second);
    // identifier() is the page's position within its layer: the first page added sits at 0, the
    // second gets 1.
    EXPECT_EQ(second->identifier(), 1);
    // A screen whose third ancestor is not the root: 0.
    auto loose = ScreenController::create();
    EXPECT_EQ(loose->identifier(), 0);
}

TEST_F(WebViewControllerTest, PageInAModalReportsScreenZeroAndLayerMinusOne) {
    buildTabs(2);
    pushPage(screens[1], "second.html");
    auto modalLayer = ContainerViewController::create();
    auto page = WebViewController::controllerWithURL(pageURL("globals.html"));
    modalLayer->addWebViewController(page);
    auto modal = ScreenController::create();
    // The modal screen gets its layer without animation, and the link from layer back to screen is
    // set by hand on the next line.
    modal->setViewControllers({modalLayer}, false);
    modalLayer->setScreenController(modal);
    screens[1]->presentViewController(modal, false);
    waitForLoad(page);
    // Lets the unanimated presentation settle before the checks.
    advance(Seconds(0.5));
    EXPECT_EQ(page->fullContextIdentifier(), "0/-1/0");
    EXPECT_EQ(integerAtKeyPath(seenWhileLoading(page), "layer"), -1);
    EXPECT_TRUE(page->inNavigationStack());
    // Index -1 on the presenting screen returns the presented modal, matching the layer index -1
    // the page reports.
    EXPECT_EQ(screens[1]->viewControllerAtIndex(-1), modal);
    EXPECT_EQ(screens[1]->presentedScreenController(), modal);
}

TEST_F(WebViewControllerTest, PageOfALayerWaitingToBePushedReportsTheIndexItWillGet) {
    buildTabs(1);
    // With wait_for_document_ready_before_open, a pushed layer is held back until its page has
    // loaded.
    setApplication(Dictionary{{"configuration", Dictionary{{"wait_for_document_ready_before_open", true}}}});
    pushPage(screens[0], "second.html");
    pushPage(screens[0], "second.html");
    // Pushed directly, not through pushPage, so the stack can be checked before the load
    // completes.
    auto page = screens[0]->pushLayerWithURL(pageURL("globals.html"), LayerOptions::create());
    auto layer = page->containerViewController();
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->waitingForFinishedLoading());
    // Still two layers: the third is pending, as waitingForFinishedLoading shows.
    EXPECT_EQ(screens[0]->viewControllers().size(), 2u);
    waitForLoad(page);
    // During the load the page already reports index 2, the slot it takes above the two layers
    // below it.
    EXPECT_EQ(integerAtKeyPath(seenWhileLoading(page), "layer"), 2);
    // Shown once its page has loaded.
    EXPECT_EQ(screens[0]->viewControllers().size(), 3u);
    EXPECT_EQ(layer->identifier(), 2);
}

// --- loading --------------------------------------------------------------------------------

TEST_F(WebViewControllerTest, WebViewIsTransparentWithAWhiteBackground) {
    auto page = openPage("second.html");
    // The web view is non-opaque while its background equals #ffffff from the hex helper. An image
    // background later switches it to clear.
    EXPECT_FALSE(page->webView()->isOpaque());
    EXPECT_EQ(page->webView()->backgroundColor(), UIColorHexString::colorWithHexString("#ffffff"));
}

TEST_F(WebViewControllerTest, LoadStartRunsTheInitialScriptAndTheStartCallbackEachTime) {
    // The configured script increments a window counter, so its value shows how often it ran in
    // the current document.
    setApplication(Dictionary{{"configuration", Dictionary{{"initial_eval_js_string", "window.initial = (window.initial || 0) + 1;"}}}});
    auto page = WebViewController::controllerWithURL(pageURL("globals.html"));
    int starts = 0;
    // The start callback receives an empty dictionary and counts load starts.
    page->setWebViewDidStartLoadCallback([&](const Dictionary& parameters) {
        EXPECT_TRUE(parameters.empty());
        ++starts;
    });
    // Touching view() triggers the view load and with it the first page load; controllerWithURL
    // alone loads nothing.
    page->view();
    waitForLoad(page);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(eval(page, "initial"), "1");
    page->reloadWebView();
    waitForLoad(page);
    // The second load start raises the callback count to 2.
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(eval(page, "initial"), "1");  // a new document, run once more
}

TEST_F(WebViewControllerTest, DelegateHearsFinishAndFailure) {
    // Counts each delegate callback so the test can expect exactly one finish and one failure.
    struct Recorder : WebViewControllerDelegate {
        int finished = 0;
        int failed = 0;
        void webViewControllerDidFinishLoading(WebViewController&) override { ++finished; }
        void webViewControllerDidFailLoadingWithError(WebViewController&, const platform::net::URLError&) override {
            ++failed;
        }
    };
    auto recorder = std::make_shared<Recorder>();
    auto page = WebViewController::controllerWithURL(pageURL("second.html"));
    // The delegate is set before the view loads so the first load's finish is counted.
    page->setDelegate(recorder);
    page->view();
    waitForLoad(page);
    // This second load is the one expected to end in the failure callback.
    page->loadURLToWebView(pageURL("missing.html"));
    waitForLoad(page);
    EXPECT_EQ(recorder->finished, 1);
    EXPECT_EQ(recorder->failed, 1);
}

TEST_F(WebViewControllerTest, ImageBackgroundLiesDirectlyBelowTheWebView) {
    auto page = openPage("second.html");
    auto first = std::make_shared<UIImageView>();
    // The image view is inserted into the page's view, immediately below the web view.
    page->setImageBackground(first);
    const auto& subviews = page->view()->subviews();
    auto webIndex = std::find(subviews.begin(), subviews.end(), page->webView()) - subviews.begin();
    auto imageIndex = std::find(subviews.begin(), subviews.end(), first) - subviews.begin();
    // Adjacent indices: the image sits exactly one place below the web view in subview order.
    EXPECT_EQ(imageIndex + 1, webIndex);
    EXPECT_TRUE(first->fillsSuperview());
    // The web view's background turns clear so the image shows through.
    EXPECT_EQ(page->webView()->backgroundColor(), UIColor::clearColor());
    auto second = std::make_shared<UIImageView>();
    // A second image replaces the first, which is taken out of its superview.
    page->setImageBackground(second);
    EXPECT_FALSE(first->superview());
    // Null removes the current image and leaves no background image view.
    page->setImageBackground(nullptr);
    EXPECT_FALSE(second->superview());
    EXPECT_FALSE(page->backgroundImageView());
}

TEST_F(WebViewControllerTest, HTMLViewOpensAURL) {
    // HTMLView is created through UIWebView's factory with the main screen's bounds.
    auto view = platform::web::UIWebView::create<HTMLView>(UIScreen::mainScreen()->bounds());
    view->openURL(pageURL("second.html"));
    // ASSERT ends the test if runUntil returns false before loading stops.
    ASSERT_TRUE(loop().runUntil([&] { return !view->isLoading(); }));
    EXPECT_EQ(view->documentTitle(), "Second");
}

// --- link clicks ------------------------------------------------------------------------------

TEST_F(WebViewControllerTest, LinkClickRule) {
    // One tab, so pushes and link clicks have a screen to open layers on.
    buildTabs(1);
    struct Case {
        const char* name;
        bool openInNewLayer;
        bool fullscreen;
        UIWebViewNavigationType type;
        std::string url;
        // answer is what webViewShouldStartLoadWithRequest returns; false means the page itself
        // does not load the URL.
        bool answer;
        bool pushed;
        bool hidesNavigationBar;
    } cases[] = {
        {"http link", true, false, UIWebViewNavigationType::LinkClicked, "http://localhost/second.html", false, true, false},
        {"file link in the application", true, false, UIWebViewNavigationType::LinkClicked,
         pageURL("second.html").absoluteString(), false, true, false},
        {"marked link", true, false, UIWebViewNavigationType::LinkClicked,
         "http://localhost/second.html?nv_should_hide_navigation_bar=1", false, true, true},
        {"full-screen application", true, true, UIWebViewNavigationType::LinkClicked, "http://localhost/second.html",
         false, true, false},
        {"file link outside the folders", true, false, UIWebViewNavigationType::LinkClicked, "file:///etc/hosts", false,
         false, false},
        {"file://localhost outside the folders", true, false, UIWebViewNavigationType::LinkClicked,
         "file://localhost/etc/hosts", false, false, false},
        {"scheme the whitelist test refuses", true, false, UIWebViewNavigationType::LinkClicked, "mailto:a@example.com",
         true, false, false},
        {"not a click", true, false, UIWebViewNavigationType::Other, "http://localhost/second.html", true, false, false},
        {"form", true, false, UIWebViewNavigationType::FormSubmitted, "http://localhost/second.html", true, false, false},
        {"option off", false, false, UIWebViewNavigationType::LinkClicked, "http://localhost/second.html", true, false,
         false},
    };
    // Reading the table: a clicked http link or in-application file link is refused in place and
    // pushed as a layer. The nv_should_hide_navigation_bar query marks the new layer to hide its
    // bar. File URLs outside the application folders are refused and not pushed. mailto links,
    // non-click navigations, form posts and the option turned off all load in place with no push.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Configuration is reset each round so every case runs with exactly its own two flags.
        setApplication(Dictionary{{"configuration", Dictionary{{"open_clicked_links_in_new_layer", c.openInNewLayer},
                                                               {"fullscreen", c.fullscreen}}}});
        auto page = pushPage(screens[0], "globals.html");
        // Counted after the page's own push, so only the link's layer can add to it.
        size_t before = screens[0]->viewControllers().size();
        auto url = URL::URLWithString(c.url);
        ASSERT_TRUE(url);
        EXPECT_EQ(page->webViewShouldStartLoadWithRequest(*page->webView(), URLRequest(*url), c.type), c.answer);
        EXPECT_EQ(screens[0]->viewControllers().size(), before + (c.pushed ? 1 : 0));
        if (c.pushed) {
            auto layer = screens[0]->currentLayer();
            ASSERT_TRUE(layer && layer->mainWebViewController());
            EXPECT_EQ(layer->mainWebViewController()->startURL(), url);
            EXPECT_EQ(layer->layerOptions()->hidesNavigationBar(), c.hidesNavigationBar);
            // In a full-screen application the new layer hides the bottom bar when pushed.
            EXPECT_EQ(layer->hidesBottomBarWhenPushed(), c.fullscreen);
            waitForLoad(layer->mainWebViewController());
        }
        // Lets the pushed layer's transition end before the next case pushes onto the same screen.
        advance(Seconds(1));
    }
}

TEST_F(WebViewControllerTest, ClickedLinkOpensANewLayerAndThePageStays) {
    buildTabs(1);
    setApplication(Dictionary{{"configuration", Dictionary{{"open_clicked_links_in_new_layer", true}}}});
    auto page = pushPage(screens[0], "globals.html");
    // The click is refused here (false) while a second layer appears, so the new layer loads the
    // link and this page keeps its own document.
    EXPECT_FALSE(page->webView()->clickLink("second.html"));
    ASSERT_EQ(screens[0]->viewControllers().size(), 2u);
    auto opened = screens[0]->currentLayer()->mainWebViewController();
    waitForLoad(opened);
    EXPECT_EQ(opened->webView()->documentTitle(), "Second");
    EXPECT_EQ(page->webView()->documentTitle(), "Globals");
}

TEST_F(WebViewControllerTest, ClickInAPageWithoutScreenOpensNothingAndIsRefused) {
    setApplication(Dictionary{{"configuration", Dictionary{{"open_clicked_links_in_new_layer", true}}}});
    auto page = openPage("globals.html");
    // Without a screen there is nowhere to push, yet the click is still refused, so the page
    // neither navigates nor opens anything.
    EXPECT_FALSE(page->webView()->clickLink("second.html"));
    // Drains pending work so any navigation would already have happened before the title is read.
    runUntilIdle();
    EXPECT_EQ(page->webView()->documentTitle(), "Globals");
}

// --- call context and bar buttons ---------------------------------------------------------------

TEST_F(WebViewControllerTest, CallContextNamesThePagesPlace) {
    buildTabs(2);
    auto inLayer = pushPage(screens[1], "second.html");
    APICallContext context;
    // setupCallContext fills the context with the page, the screen it sits on and its layer.
    inLayer->setupCallContext(context);
    EXPECT_EQ(context.webViewController(), inLayer);
    EXPECT_EQ(context.screenController(), screens[1]);
    EXPECT_EQ(context.layerController(), inLayer->containerViewController());

    // A page outside any screen acts on the selected tab's screen and its top layer.
    tabs->setSelectedIndex(1);
    auto loose = WebViewController::create();
    APICallContext looseContext;
    loose->setupCallContext(looseContext);
    EXPECT_EQ(looseContext.webViewController(), loose);
    EXPECT_EQ(looseContext.screenController(), screens[1]);
    EXPECT_EQ(looseContext.layerController(), screens[1]->currentLayer());

    // The base page fills nothing.
    APICallContext baseContext;
    // A bare NVHybridViewController's setupCallContext leaves the page and screen empty.
    BridgeViewController::make<NVHybridViewController>()->setupCallContext(baseContext);
    EXPECT_FALSE(baseContext.webViewController());
    EXPECT_FALSE(baseContext.screenController());
}

TEST_F(WebViewControllerTest, BarButtonTapsReportTheirPlaceInThePagesOrder) {
    auto page = WebViewController::create();
    auto a = UIBarButtonItem::create("a");
    auto b = UIBarButtonItem::create("b");
    auto c = UIBarButtonItem::create("c");
    // The bar lists right items outermost first: the page listed b, then a.
    page->navigationItem()->setRightBarButtonItems({a, b});
    page->navigationItem()->setLeftBarButtonItems({c});
    std::vector<Dictionary> taps;
    page->didTapButtonBarItem(a);  // no callback: nothing
    page->setNavigationBarButtonsCallback([&](const Dictionary& d) { taps.push_back(d); });
    // With right items {a, b}, a reports index 1 and b reports 0, so the index counts from the end
    // of the list. The single left item c reports 0.
    page->didTapButtonBarItem(a);
    page->didTapButtonBarItem(b);
    page->didTapButtonBarItem(c);
    // An item in neither list produces no callback, so three recorded taps remain.
    page->didTapButtonBarItem(UIBarButtonItem::create("other"));
    EXPECT_EQ(taps, (std::vector<Dictionary>{{{"location", "right"}, {"index", "1"}},
                                             {{"location", "right"}, {"index", "0"}},
                                             {{"location", "left"}, {"index", "0"}}}));
}

// --- page listeners -----------------------------------------------------------------------------

TEST_F(WebViewControllerTest, ListenerReceivesItsEventWithTheLowerCasedName) {
    auto page = WebViewController::create();
    std::vector<Dictionary> heard;
    // The mixed-case type is stored lower-cased, and events delivered to the listener carry that
    // lower-cased name. No handler id is given, so the listener is registered by type only.
    page->addEventListenerForType("LayerDidChange", std::nullopt, [&](const Dictionary& d) { heard.push_back(d); });
    Dictionary target{{"webview", Dictionary{{"id", "x"}}}};
    Dictionary source{{"webview", Dictionary{{"id", "y"}}}};
    fire(NVEvent::layerDidChange, Dictionary{{"target", target}, {"source", source}});
    // A different event with the same target is not delivered to this listener.
    fire(NVEvent::layerWillChange, Dictionary{{"target", target}});
    ASSERT_EQ(heard.size(), 1u);
    // The listener gets the posted params unchanged plus a "name" entry.
    EXPECT_EQ(heard[0], (Dictionary{{"target", target}, {"source", source}, {"name", "layerdidchange"}}));
    EXPECT_EQ(page->eventsByName().count("layerdidchange"), 1u);
}

TEST_F(WebViewControllerTest, ListenerTypesThatAreNoPageEventRegisterNothing) {
    auto page = WebViewController::create();
    // Each is rejected: a name that is no page event, a prefixed name, an empty string and a name
    // with spaces. None of the three stores gains an entry.
    for (const char* type : {"modaltransitionended", "NV_layerdidchange", "", "layer did change"}) {
        page->addEventListenerForType(type, "h", [](const Dictionary&) {});
    }
    EXPECT_TRUE(page->eventsByName().empty());
    EXPECT_TRUE(page->eventsByHandlerId().empty());
    EXPECT_TRUE(page->notificationObservers().empty());
}

TEST_F(WebViewControllerTest, RemovingByTypeStopsEveryListenerOfThatType) {
    auto page = WebViewController::create();
    int first = 0, second = 0, other = 0;
    // Both calls register the same type despite different case; the second also carries handler id
    // h2.
    page->addEventListenerForType("tabDidChange", std::nullopt, [&](const Dictionary&) { ++first; });
    page->addEventListenerForType("TABDIDCHANGE", "h2", [&](const Dictionary&) { ++second; });
    page->addEventListenerForType("drawerDidShow", std::nullopt, [&](const Dictionary&) { ++other; });
    // Removal by type, again with different case, drops every listener of that type and its
    // eventsByName entry.
    page->removeEventListener(std::string("TabDidChange"), std::nullopt);
    fire(NVEvent::tabDidChange);
    fire(NVEvent::drawerDidShow);
    EXPECT_EQ(first + second, 0);
    EXPECT_EQ(other, 1);
    EXPECT_EQ(page->eventsByName().count("tabdidchange"), 0u);
    // The handler id entry stays; removing it later does nothing more.
    page->removeEventListener(std::nullopt, std::string("h2"));
    // The drawerDidShow listener is untouched by both removals, so it fires again and the count
    // reaches 2.
    fire(NVEvent::drawerDidShow);
    EXPECT_EQ(other, 2);
}

TEST_F(WebViewControllerTest, RemovingByHandlerIdStopsOnlyThatListener) {
    auto page = WebViewController::create();
    int kept = 0, removed = 0, replacedButKept = 0;
    // Handler ids compare without regard to case: FIRST takes over the id entry that First had,
    // while First's listener stays registered under its type.
    page->addEventListenerForType("modalDidShow", "First", [&](const Dictionary&) { ++replacedButKept; });
    page->addEventListenerForType("modalDidShow", "FIRST", [&](const Dictionary&) { ++removed; });
    page->addEventListenerForType("modalDidShow", std::nullopt, [&](const Dictionary&) { ++kept; });
    // With a handler id given, the type argument is not used; "first" finds the entry now held by
    // FIRST's listener.
    page->removeEventListener(std::string("ignored when a handler id is given"), std::string("first"));
    fire(NVEvent::modalDidShow);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(replacedButKept, 1);  // its id entry was taken; it stays under its type
    // The type list still holds three entries although one listener no longer fires: removal by id
    // stops the listener without shrinking that list.
    EXPECT_EQ(page->eventsByName().at("modaldidshow").size(), 3u);
    page->removeEventListener(std::nullopt, std::nullopt);  // neither: nothing
    // Removing by type stops the two listeners still active, so the totals stay at 2.
    page->removeEventListener(std::string("modalDidShow"), std::nullopt);
    fire(NVEvent::modalDidShow);
    EXPECT_EQ(kept + replacedButKept, 2);
}

TEST_F(WebViewControllerTest, TouchListenerIsTheRootsOne) {
    auto page = WebViewController::create();
    auto other = WebViewController::create();
    std::vector<Dictionary> touches;
    // touchEvent is not kept in the page's stores; it is installed as the root's single touch
    // callback.
    page->addEventListenerForType("touchEvent", "t", [&](const Dictionary&) { touches.push_back({{"page", 1}}); });
    other->addEventListenerForType("touchEvent", std::nullopt, [&](const Dictionary& d) { touches.push_back(d); });
    EXPECT_TRUE(page->eventsByName().empty());
    EXPECT_TRUE(page->eventsByHandlerId().empty());
    // Coordinates go in as doubles and come out as integers truncated toward zero: 10.9 gives 10
    // and -3.7 gives -3.
    root->fireTouchEventListenerWithPoint(10.9, -3.7);
    EXPECT_EQ(touches, (std::vector<Dictionary>{{{"x", 10}, {"y", -3}}}));  // the second listener replaced the first
    other->removeEventListener(std::string("touchEvent"), std::nullopt);  // does nothing
    EXPECT_TRUE(root->touchEventCallback());
    page->addEventListenerForType("layerWillChange", std::nullopt, [](const Dictionary&) {});
    // Called on page, this clears the root's touch callback even though other installed the
    // current one, and it empties page's own stores.
    page->removeAllEventListeners();
    EXPECT_FALSE(root->touchEventCallback());
    EXPECT_TRUE(page->eventsByName().empty());
}

// --- notifications ------------------------------------------------------------------------------

TEST_F(WebViewControllerTest, ViewLoadSubscribesAndDeathUnsubscribes) {
    auto device = UIDevice::currentDevice();
    // Counts are taken relative to `before` because other observers may already exist for this
    // name.
    size_t before = observers(NVTabBarVisibilityChanged);
    auto page = openPage("second.html");
    EXPECT_EQ(observers(NVTabBarVisibilityChanged), before + 1);
    EXPECT_EQ(observers(UIKeyboardWillShowNotification), 1u);
    // Loading the view installs eight observers; each event listener added later brings one more.
    EXPECT_EQ(page->notificationObservers().size(), 8u);
    // Loading the view also switches device orientation notifications on, and dying switches them
    // off again.
    EXPECT_TRUE(device->isGeneratingDeviceOrientationNotifications());
    page->addEventListenerForType("tabWillChange", std::nullopt, [](const Dictionary&) {});
    EXPECT_EQ(page->notificationObservers().size(), 9u);
    page->die();
    EXPECT_EQ(observers(NVTabBarVisibilityChanged), before);
    EXPECT_EQ(observers(NVEvent::tabWillChange), 0u);
    EXPECT_FALSE(device->isGeneratingDeviceOrientationNotifications());
    // A page that never loaded its view gives back nothing it did not ask for.
    auto a = openPage("second.html");
    // Page a still holds orientation notifications on, and the never-loaded page's die must leave
    // them that way.
    WebViewController::create()->die();
    EXPECT_TRUE(device->isGeneratingDeviceOrientationNotifications());
}

TEST_F(WebViewControllerTest, NavigationBarNoticeReachesOnlyThePageItNames) {
    buildTabs(1);
    auto page = pushPage(screens[0], "second.html");
    auto other = WebViewController::create();
    int changes = 0;
    // Counts inset-change notices from any page.
    NotificationCenter::defaultCenter().addObserver(NVWebViewScrollViewContentInsetChanged,
                                                    [&](const Notification&) { ++changes; });
    // The inset is moved off its computed value so that recomputing has something to change.
    page->webView()->scrollView()->setContentInset(UIEdgeInsets{1, 0, 0, 0});
    // NVNavBarVisibilityChanged carries a page as its object, and only that page recomputes its
    // insets, so naming other changes nothing.
    NotificationCenter::defaultCenter().post(NVNavBarVisibilityChanged, other);
    EXPECT_EQ(changes, 0);
    NotificationCenter::defaultCenter().post(NVNavBarVisibilityChanged, page);
    EXPECT_EQ(changes, 1);
    NotificationCenter::defaultCenter().post(NVTabBarVisibilityChanged);
    EXPECT_EQ(changes, 1);  // nothing changed: no notice
}

TEST_F(WebViewControllerTest, StatusBarFramePlacesTheNavigationBar) {
    buildTabs(1);
    auto page = pushPage(screens[0], "second.html");
    auto bar = screens[0]->navigationBar();
    struct Case {
        CGRect frame;
        double y;
    } cases[] = {{{0, 0, 375, 40}, 20}, {{0, 0, 375, 20}, 20}, {{0, 0, 0, 0}, 0}, {{0, 0, 20, 667}, 20}};
    for (const auto& c : cases) {
        UIApplication::sharedApplication()->changeStatusBarFrame(c.frame);
        // The notice is posted by hand after each frame change, and the bar's y is read right
        // after it.
        NotificationCenter::defaultCenter().post(NVStatusBarFrameChanged);
        EXPECT_EQ(bar->frame().y(), c.y) << c.frame;
    }
}

// --- scroll insets ------------------------------------------------------------------------------

TEST_F(WebViewControllerTest, TopInset) {
    buildTabs(1);
    struct Case {
        const char* name;
        bool hidesNavigationBar;
        bool translucentBar;
        bool statusBarHidden;
        bool landscape;
        bool translucentStatusBar;
        // The string stored in the ViewIgnoresStatusBar setting, or null when the case sets none.
        const char* ignoresStatusBar;
        double top;
    } cases[] = {
        {"hidden bar, visible status bar", true, true, false, false, true, nullptr, 20},
        {"hidden bar, page ignores the status bar", true, true, false, false, true, "true", 0},
        {"hidden bar, \"TRUE\" is not \"true\"", true, true, false, false, true, "TRUE", 20},
        {"hidden bar, hidden status bar", true, true, true, false, true, nullptr, 0},
        {"translucent bar, visible status bar", false, true, false, false, true, nullptr, 64},
        {"translucent bar, hidden status bar", false, true, true, false, true, nullptr, 44},
        {"opaque bar", false, false, false, false, true, nullptr, 0},
        {"landscape, opaque status bar", false, true, false, true, false, nullptr, 44},
        {"landscape, translucent status bar", false, true, false, true, true, nullptr, 64},
        {"portrait, opaque status bar", false, true, false, false, false, nullptr, 64},
        {"hidden bar, landscape, opaque status bar", true, true, false, true, false, nullptr, 0},
    };
    // Traced from the table: a translucent bar gives 44, plus 20 while the status bar shows, so
    // 64. An opaque navigation bar gives 0. With the bar hidden only the status bar's 20 remains,
    // dropped when the status bar is hidden or the setting is exactly "true". In landscape an
    // opaque status bar is not counted, so 44 or, with the bar hidden, 0. A translucent one is
    // counted (64), and in portrait it is counted either way.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto options = LayerOptions::create();
        options->setHidesNavigationBar(c.hidesNavigationBar);
        auto page = pushPage(screens[0], "second.html", options);
        // Set only when the case names a value; the comparison is case-sensitive.
        if (c.ignoresStatusBar) page->setSetting("ViewIgnoresStatusBar", Value(c.ignoresStatusBar));
        screens[0]->navigationBar()->setTranslucent(c.translucentBar);
        root->setCurrentStatusBarHidden(c.statusBarHidden);
        ApplicationManager::instance()->setStatusBarTranslucent(c.translucentStatusBar);
        UIApplication::sharedApplication()->setStatusBarOrientation(c.landscape ? UIInterfaceOrientation::LandscapeLeft
                                                                                : UIInterfaceOrientation::Portrait);
        // getScrollTopInset computes the value; updateScrollInsets then applies the same number to
        // both the content and the indicator insets.
        EXPECT_EQ(page->getScrollTopInset(), c.top);
        page->updateScrollInsets();
        EXPECT_EQ(page->webView()->scrollView()->contentInset().top, c.top);
        EXPECT_EQ(page->webView()->scrollView()->scrollIndicatorInsets().top, c.top);
    }
}

TEST_F(WebViewControllerTest, BottomInset) {
    buildTabs(1);
    auto page = pushPage(screens[0], "second.html");
    auto tabBar = tabs->tabBar();
    // With a visible translucent tab bar, the bottom inset is the tab bar's height.
    EXPECT_TRUE(page->shouldAddTabBarHeightToInsets());
    EXPECT_EQ(page->getScrollBottomInset(), UITabBar::kHeight);
    // An opaque tab bar contributes nothing, and neither does a hidden one.
    tabBar->setTranslucent(false);
    EXPECT_EQ(page->getScrollBottomInset(), 0);
    tabBar->setTranslucent(true);
    tabBar->setHidden(true);
    EXPECT_EQ(page->getScrollBottomInset(), 0);
    tabBar->setHidden(false);
    auto hiding = LayerOptions::create();
    hiding->setHidesBottomBar(true);
    // A layer pushed with setHidesBottomBar also gets 0.
    auto hidden = pushPage(screens[0], "second.html", hiding);
    EXPECT_EQ(hidden->getScrollBottomInset(), 0);
    // A page without tab bar.
    EXPECT_EQ(openPage("second.html")->getScrollBottomInset(), 0);
}

TEST_F(WebViewControllerTest, KeyboardReplacesTheTabBarInTheBottomInset) {
    buildTabs(1);
    auto page = pushPage(screens[0], "second.html");
    page->updateScrollInsets();
    EXPECT_EQ(page->webView()->scrollView()->contentInset().bottom, UITabBar::kHeight);
    // A 216-point keyboard whose bottom edge lies at 667: y = 667 - 216 = 451.
    CGRect keyboard{0, 667 - 216, 375, 216};
    Dictionary info{{UIKeyboardFrameEndUserInfoKey,
                     Dictionary{{"x", keyboard.x()}, {"y", keyboard.y()}, {"width", 375}, {"height", 216}}}};
    // WillShow with the end frame sets the keyboard height, which then takes the tab bar's place
    // in the bottom inset rather than adding to it.
    NotificationCenter::defaultCenter().post(UIKeyboardWillShowNotification, info);
    EXPECT_GT(page->keyboardHeight(), 0);
    EXPECT_FALSE(page->shouldAddTabBarHeightToInsets());
    EXPECT_EQ(page->webView()->scrollView()->contentInset().bottom, page->keyboardHeight());
    // DidHide clears the height, and the tab bar height returns to the bottom inset.
    NotificationCenter::defaultCenter().post(UIKeyboardDidHideNotification);
    EXPECT_EQ(page->keyboardHeight(), 0);
    EXPECT_EQ(page->webView()->scrollView()->contentInset().bottom, UITabBar::kHeight);
}

TEST_F(WebViewControllerTest, KeyboardHeightIsMeasuredInThePagesView) {
    auto page = openPage("second.html");
    CGRect keyboard{0, 667 - 216, 375, 216};
    Dictionary info{{UIKeyboardFrameEndUserInfoKey,
                     Dictionary{{"x", keyboard.x()}, {"y", keyboard.y()}, {"width", 375}, {"height", 216}}}};
    // DidShow is handled as well; converted into the page's view, the frame yields the full 216.
    NotificationCenter::defaultCenter().post(UIKeyboardDidShowNotification, info);
    EXPECT_EQ(page->keyboardHeight(), 216);
    EXPECT_EQ(page->webView()->scrollView()->contentInset().bottom, 216);
}

TEST_F(WebViewControllerTest, SettingInsetsKeepsTheVisibleContentAndAnnouncesOnlyChanges) {
    auto page = openPage("second.html");
    auto scrollView = page->webView()->scrollView();
    scrollView->setContentInset(UIEdgeInsets{10, 0, 0, 0});
    scrollView->setContentOffset(CGPoint{0, 100});
    std::vector<std::shared_ptr<platform::web::UIWebView>> notices;
    NotificationCenter::defaultCenter().addObserver(NVWebViewScrollViewContentInsetChanged, [&](const Notification& n) {
        notices.push_back(n.objectAs<platform::web::UIWebView>());
    });
    // Before: offset 100 + top inset 10 = 110. With top inset 64 the offset becomes 110 - 64 = 46,
    // so the same content stays at the top.
    page->setScrollInsets(UIEdgeInsets{64, 1, 49, 2});
    EXPECT_EQ(scrollView->contentInset(), (UIEdgeInsets{64, 1, 49, 2}));
    EXPECT_EQ(scrollView->scrollIndicatorInsets(), (UIEdgeInsets{64, 1, 49, 2}));
    EXPECT_EQ(scrollView->contentOffset().y, 46);
    // Setting identical insets again posts nothing, leaving one notice in total, with the web view
    // as its object.
    page->setScrollInsets(UIEdgeInsets{64, 1, 49, 2});
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], page->webView());
}

TEST_F(WebViewControllerTest, MoreListShowsThePageBelowItsBar) {
    buildTabs(1);
    setApplication(Dictionary{{"configuration", Dictionary{{"fullscreen", true}}}});
    auto page = pushPage(screens[0], "second.html");
    // The global is spoilt first, so the check shows the call writes it again.
    eval(page, "window.NV_VIEW_ID = 'spoilt'");
    auto more = tabs->moreNavigationController();
    page->willBeDisplayedByUIMoreNavigationController(*more);
    EXPECT_EQ(eval(page, "NV_VIEW_ID"), "0");
    EXPECT_EQ(page->webView()->scrollView()->contentInset().top, more->navigationBar()->frame().height() + 20);
    // Preparing the page for the More list also hides the tab bar.
    EXPECT_TRUE(tabs->tabBar()->isHidden());
}

TEST_F(WebViewControllerTest, AppearanceSetsTheIdentifierGlobalsAgain) {
    auto page = openPage("globals.html");
    eval(page, "window.NV_WEBVIEW_UDID = 'spoilt'; window.NV_SCREEN_ID = 'spoilt'");
    // Both globals were spoilt; viewWillAppear rewrites them, the identifier back to the page's
    // own and the screen index to 0 for this screenless page.
    page->viewWillAppear(false);
    EXPECT_EQ(eval(page, "NV_WEBVIEW_UDID"), page->uniqueIdentifier());
    EXPECT_EQ(eval(page, "NV_SCREEN_ID"), "0");
}

// --- lifetime -----------------------------------------------------------------------------------

TEST_F(WebViewControllerTest, DieRunsOnceAndTearsEverythingDown) {
    auto page = openPage("globals.html");
    std::vector<Dictionary> unloaded;
    // The observer runs while die() is under way: re-entering die is ignored, and viewDestroyed is
    // still false there, so the unload notice goes out before the destroyed flag is set.
    NotificationCenter::defaultCenter().addObserver(NVEvent::webViewUnloaded, [&](const Notification& n) {
        unloaded.push_back(n.userInfo);
        page->die();  // re-entered from an observer: nothing more
        EXPECT_FALSE(page->viewDestroyed());
    });
    auto superview = UIView::create();
    // A superview, a listener and an image background give the teardown one of each to undo.
    superview->addSubview(page->view());
    // Held here so the web view's state can be checked after the page drops it.
    auto webView = page->webView();
    page->addEventListenerForType("tabDidChange", std::nullopt, [](const Dictionary&) {});
    page->setImageBackground(std::make_shared<UIImageView>());
    std::string id = page->uniqueIdentifier();

    page->die();
    EXPECT_TRUE(page->viewDestroyed());
    ASSERT_EQ(unloaded.size(), 1u);
    // getEventContext still answers after die and matches the context sent in the unload notice.
    EXPECT_EQ(unloaded[0], (Dictionary{{"webview", page->getEventContext()}, {"name", "webviewunloaded"}}));
    EXPECT_EQ(root->allWebViewControllers().count(id), 0u);
    EXPECT_TRUE(page->notificationObservers().empty());
    EXPECT_TRUE(page->eventsByName().empty());
    EXPECT_FALSE(page->backgroundImageView());
    EXPECT_FALSE(page->webView());
    EXPECT_FALSE(webView->superview());
    // The web view is left without a delegate or superview, so nothing points back at the dead
    // page.
    EXPECT_FALSE(webView->delegate());
    EXPECT_TRUE(page->view()->subviews().empty());
    EXPECT_FALSE(page->view()->superview());
    EXPECT_FALSE(page->jsCoreBridge());

    // A second call is ignored: no second unload notice.
    page->die();
    EXPECT_EQ(unloaded.size(), 1u);
}

TEST_F(WebViewControllerTest, DieKeepsAPageHeldOnlyByTheRegistryAliveUntilItReturns) {
    auto page = openPage("globals.html");
    // After the reset, the root's registry is the only owner and weak merely tracks the page.
    std::weak_ptr<WebViewController> weak = page;
    page.reset();
    ASSERT_FALSE(weak.expired());
    // die is called through the registry's own pointer. Dropping that entry removes the last owner
    // mid-call, yet die finishes, and only afterwards is the page gone.
    root->allWebViewControllers().begin()->second->die();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(root->allWebViewControllers().empty());
}

TEST_F(WebViewControllerTest, LeavingALayerKillsOrdinaryPagesAndDetachesKeptOnes) {
    struct Case {
        const char* name;
        bool preloaded;
        bool kept;
        bool dies;
    } cases[] = {{"ordinary", false, false, true}, {"preloaded", true, false, false}, {"kept", false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = openPage("globals.html");
        if (c.preloaded) {
            root->preloadedWebViewControllers()["p"] = page;
            page->setPreloadingViewController(root);
        }
        page->setShouldNotBeReleased(c.kept);
        int listened = 0;
        page->addEventListenerForType("tabDidChange", std::nullopt, [&](const Dictionary&) { ++listened; });
        auto layer = ContainerViewController::create();
        layer->addWebViewController(page);
        // Loading the layer's view puts the page's view inside it, as the assertion below
        // requires.
        layer->view();
        ASSERT_EQ(page->view()->superview(), layer->view());
        // Removing the layer from its parent detaches the page in every case, whether or not it
        // dies.
        layer->removeFromParentViewController();
        EXPECT_FALSE(page->parentViewController());
        EXPECT_FALSE(page->view()->superview());
        EXPECT_EQ(page->viewDestroyed(), c.dies);
        EXPECT_EQ(static_cast<bool>(page->webView()), !c.dies);
        fire(NVEvent::tabDidChange);
        EXPECT_EQ(listened, c.dies ? 0 : 1);
        // The preload map is cleared before die so the next case starts with no preloaded entry.
        root->preloadedWebViewControllers().clear();
        page->die();  // its listener must not outlive this case
    }
}

TEST_F(WebViewControllerTest, DisappearingFromTheScreen) {
    buildTabs(1);
    auto below = pushPage(screens[0], "second.html");
    auto ordinary = pushPage(screens[0], "second.html");
    // Still in the stack: nothing happens.
    ordinary->viewDidDisappear(false);
    EXPECT_FALSE(ordinary->viewDestroyed());

    auto preloaded = WebViewController::controllerWithURL(pageURL("second.html"));
    root->preloadedWebViewControllers()["p"] = preloaded;
    preloaded->setPreloadingViewController(root);
    // The preloaded page is pushed as a ready-made controller rather than from a URL.
    screens[0]->pushLayerWithWebViewController(preloaded, LayerOptions::create());
    waitForLoad(preloaded);
    advance(Seconds(1));
    // Nonzero insets, so resetting them on leaving the stack is visible.
    preloaded->webView()->scrollView()->setContentInset(UIEdgeInsets{64, 0, 49, 0});
    // Popping the preloaded layer keeps the page alive but sets its insets back to zero.
    screens[0]->popViewControllerAnimated(false);
    advance(Seconds(1));
    EXPECT_FALSE(preloaded->viewDestroyed());
    EXPECT_EQ(preloaded->webView()->scrollView()->contentInset(), UIEdgeInsets{});
    // Popping again removes ordinary's layer: out of the stack now, it is destroyed, while below,
    // still on the stack, survives.
    screens[0]->popViewControllerAnimated(false);
    advance(Seconds(1));
    EXPECT_TRUE(ordinary->viewDestroyed());
    EXPECT_FALSE(below->viewDestroyed());
}

TEST_F(WebViewControllerTest, PreloadedPageOnAnOldSystemKeepsItsInsets) {
    // On 6.1 the disappearing preloaded page keeps its 64-point top inset; on 10.0 the same call
    // sets it to 0.
    UIDevice::currentDevice()->setSystemVersion("6.1");
    auto page = openPage("second.html");
    root->preloadedWebViewControllers()["p"] = page;
    page->setPreloadingViewController(root);
    page->webView()->scrollView()->setContentInset(UIEdgeInsets{64, 0, 0, 0});
    page->viewDidDisappear(false);
    EXPECT_EQ(page->webView()->scrollView()->contentInset().top, 64);
    UIDevice::currentDevice()->setSystemVersion("10.0");  // "10.0" is later than "7.0"
    page->viewDidDisappear(false);
    EXPECT_EQ(page->webView()->scrollView()->contentInset().top, 0);
}

TEST_F(WebViewControllerTest, MemoryWarning) {
    buildTabs(1);
    std::vector<std::shared_ptr<ContainerViewController>> layers;  // pages hold their layer weakly
    // A loaded page in a layer that waits to be shown (`mark` sets the layer's pending flag).
    auto waitingPage = [&](void (ContainerViewController::*mark)(bool)) {
        auto page = openPage("second.html");
        auto layer = ContainerViewController::create();
        layer->addWebViewController(page);
        ((*layer).*mark)(true);
        // Stored so the layer lives on after the lambda returns, since the page alone would not
        // keep it.
        layers.push_back(layer);
        return page;
    };
    struct Case {
        const char* name;
        std::function<std::shared_ptr<WebViewController>()> make;
        bool dies;
    } cases[] = {
        {"detached ordinary page", [&] { return openPage("second.html"); }, true},
        {"kept page",
         [&] {
             auto page = openPage("second.html");
             page->setShouldNotBeReleased(true);
             return page;
         },
         false},
        {"preloaded page",
         [&] {
             auto page = openPage("second.html");
             root->preloadedWebViewControllers()["p"] = page;
             return page;
         },
         false},
        {"page in the stack", [&] { return pushPage(screens[0], "second.html"); }, false},
        {"page waiting to be pushed", [&] { return waitingPage(&ContainerViewController::setPushingToNavigationStack); },
         false},
        {"page waiting to be presented", [&] { return waitingPage(&ContainerViewController::setShowingModally); }, false},
        {"page without a web view", [&] { return WebViewController::controllerWithURL(pageURL("second.html")); }, false},
    };
    // Only the detached ordinary page is destroyed. A kept page survives, as does one in the
    // root's preload map (here without setPreloadingViewController), one in the stack, one whose
    // layer waits to be pushed or presented, and one whose view never loaded.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so the message check sees only this case's output.
        log->clear();
        auto page = c.make();
        page->didReceiveMemoryWarning();
        EXPECT_EQ(page->viewDestroyed(), c.dies);
        // The forced release writes this message with the page's URL, and its presence must match
        // dies.
        EXPECT_EQ(log->contains("WebViewController did receive memory warning and will force dealloc itself! url was: " +
                                pageURL("second.html").absoluteString()),
                  c.dies);
        root->preloadedWebViewControllers().clear();
    }
}

TEST_F(WebViewControllerTest, OrientationIsTheScreensAnswer) {
    buildTabs(1);
    auto page = pushPage(screens[0], "second.html");
    // A mask set on the screen is what both the page and its layer return.
    screens[0]->setAllowedOrientationMask(UIInterfaceOrientationMaskLandscape);
    EXPECT_EQ(page->supportedInterfaceOrientations(), UIInterfaceOrientationMaskLandscape);
    EXPECT_EQ(page->containerViewController()->supportedInterfaceOrientations(), UIInterfaceOrientationMaskLandscape);
    // Decided once from the current layer's main page when not set.
    auto other = ScreenController::create();
    auto layer = ContainerViewController::create();
    layer->addWebViewController(WebViewController::create());
    other->setViewControllers({layer}, false);
    // A bare page as the current layer's main page gives portrait here.
    EXPECT_EQ(other->supportedInterfaceOrientations(), UIInterfaceOrientationMaskPortrait);
    EXPECT_EQ(other->allowedOrientationMask(), UIInterfaceOrientationMaskPortrait);
}

}  // namespace
}  // namespace kestrane::test
