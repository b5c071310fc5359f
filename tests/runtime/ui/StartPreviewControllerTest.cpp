/*
 * Tests StartPreviewController, the page that loads startpreview.html from the main bundle. It
 * checks which start URL the page builds from the bundle's simulator flag and its own
 * initial-start flag, what the loaded page's script then sees, and how preview links reach the
 * page's boot.connect_by_link two seconds after they are handed over. The fixture builds on
 * PageTest, whose root controller, log, simulated clock (advance) and waitForLoad the tests use.
 * Pages are compared by their absolute URL strings, built by pageURL. Links are compared as JSON
 * written through one writer, so both sides escape alike.
 */
#include <filesystem>

#include "platform/foundation/Bundle.h"
#include "platform/uikit/UIApplication.h"
#include "platform/web/BridgePlugin.h"
#include "runtime/api/JSCoreBridge.h"
#include "runtime/ui/PageTest.h"
#include "runtime/ui/StartPreviewController.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using platform::web::BridgePlugin;

class StartPreviewControllerTest : public PageTest {
protected:
    // Starts from the default info each time, so one case's flag does not carry into the next,
    // then reinstalls the bundle fixture with the flag set under kSimulatorBootKey.
    void bootForSimulator(bool value) {
        Dictionary info = BundleFixture::defaultInfo();
        info[StartPreviewController::kSimulatorBootKey] = value;
        bundle->info(info);
        bundle->install();
    }
    // The page file with `query` appended, as the page's document URL shows it.
    static std::string pageURL(const std::string& query) {
        // Built from the main bundle's path, so it matches wherever the fixture installed the
        // bundle; an empty query gives the bare file URL.
        return URL::fileURLWithPath((Bundle::main()->bundlePath() / "StartPreview" / "startpreview.html").string())
                   .absoluteString() +
               query;
    }
    // A started page shown in the root, its first load ended.
    std::shared_ptr<StartPreviewController> showPage(bool initialStart = false) {
        auto page = StartPreviewController::create();
        page->setInitialStart(initialStart);
        page->start();
        root->addChildViewController(page, page->view());
        // The script and link checks below need the document loaded, so the helper waits before
        // handing the page out.
        waitForLoad(page);
        return page;
    }
    // Returns the script's result as the web view gives it, as a string; callers stringify objects
    // themselves.
    static std::string eval(const std::shared_ptr<StartPreviewController>& page, const std::string& script) {
        return page->webView()->stringByEvaluatingJavaScriptFromString(script);
    }
    // The links the page's boot.connect_by_link received, as JSON.
    static std::string receivedLinks(const std::shared_ptr<StartPreviewController>& page) {
        // Through our writer, as `linksJSON`: it writes U+2028 and U+2029 as escapes, the page's does not.
        auto links = parseJSON(eval(page, "JSON.stringify(boot.links)"));
        // A result that does not parse becomes a marker that no expected JSON equals, so the
        // comparison fails and shows a readable value.
        return links ? writeJSON(*links) : "(not JSON)";
    }
    // The expected side of link comparisons: the given strings in order as a JSON array, written
    // by the same writer that receivedLinks uses.
    static std::string linksJSON(std::initializer_list<std::string> links) {
        Array array;
        for (const auto& link : links) array.push_back(Value(link));
        return writeJSON(Value(array));
    }
};

// --- the start URL ----------------------------------------------------------------------

TEST_F(StartPreviewControllerTest, StartURLFollowsTheSimulatorFlagThenTheInitialStart) {
    // One row per flag combination: the query the start URL should carry, whether initialStart is
    // still set after start, and the log line prefix. The simulator flag wins over the initial
    // start and leaves it unspent, while an initial start on its own is consumed.
    struct Case {
        const char* name;
        bool simulator;
        bool initialStart;
        const char* query;
        bool initialStartAfter;
        const char* logLine;
    } cases[] = {
        {"plain", false, false, "", false, "Opening Start URL to app selection screen: "},
        {"initial start, spent", false, true, "?initial_start=true", false,
         "Opening Start URL to app selection screen: "},
        {"simulator wins and keeps the initial start", true, true, "?simulator_start=true", true,
         "Opening Simulator Start URL to app selection screen: "},
        {"simulator", true, false, "?simulator_start=true", false,
         "Opening Simulator Start URL to app selection screen: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bootForSimulator(c.simulator);
        // Cleared per case so the log check finds this case's line and not an earlier one.
        log->clear();
        auto page = StartPreviewController::create();
        page->setInitialStart(c.initialStart);
        page->start();
        ASSERT_TRUE(page->startURL());
        EXPECT_EQ(page->startURL()->absoluteString(), pageURL(c.query));
        EXPECT_EQ(page->initialStart(), c.initialStartAfter);
        // The log line ends in the same URL; for example, the plain case expects the prefix
        // followed directly by the bare page URL.
        EXPECT_TRUE(log->contains(c.logLine + pageURL(c.query)));
    }
}

// Calls openStartURLToScreen directly, without start: the first call carries initial_start=true
// and clears the flag, so the second builds the plain URL.
TEST_F(StartPreviewControllerTest, InitialStartIsSpentByTheFirstStartURL) {
    auto page = StartPreviewController::create();
    page->setInitialStart(true);
    page->openStartURLToScreen();
    EXPECT_EQ(page->startURL()->absoluteString(), pageURL("?initial_start=true"));
    page->openStartURLToScreen();
    EXPECT_EQ(page->startURL()->absoluteString(), pageURL(""));
}

// --- what the page shows ----------------------------------------------------------------

TEST_F(StartPreviewControllerTest, PageLoadsFromTheBundleAndItsScriptReadsTheFlags) {
    // Here the page is loaded and shown, so the flags are checked as the page's script reads them
    // from the query: initial_start=true makes boot.initialStart true, and simulator_start=true
    // makes boot.simulatorStart true.
    struct Case {
        bool simulator;
        bool initialStart;
        const char* query;
        const char* initialSeen;
        const char* simulatorSeen;
    } cases[] = {
        {false, true, "?initial_start=true", "true", "false"},
        {true, true, "?simulator_start=true", "false", "true"},
        {false, false, "", "false", "false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        bootForSimulator(c.simulator);
        log->clear();
        auto page = showPage(c.initialStart);
        EXPECT_EQ(page->webView()->documentURL().absoluteString(), pageURL(c.query));
        EXPECT_FALSE(page->lastLoadError());
        EXPECT_EQ(page->webView()->documentTitle(), "Start preview");
        EXPECT_EQ(eval(page, "typeof boot.connect_by_link"), "function");
        EXPECT_EQ(eval(page, "String(boot.initialStart)"), c.initialSeen);
        EXPECT_EQ(eval(page, "String(boot.simulatorStart)"), c.simulatorSeen);
        // A page of the bundle is the runtime's own: it gets the common globals and the bridge.
        EXPECT_EQ(eval(page, "NV_WEBSOCKET_PORT"), "0");
        EXPECT_EQ(eval(page, "typeof __JSCoreBridgeImpl"), "object");
        EXPECT_EQ(eval(page, "NV_START_URL"), pageURL(c.query));
        EXPECT_TRUE(log->contains("StartPreview webview did load"));
        EXPECT_TRUE(log->contains("webViewDidFinishLoad -> reset plugins -> URL: " + pageURL(c.query)));
        // Tears the page down before the next case shows a new one.
        page->die();
    }
}

// --- preview links ----------------------------------------------------------------------

TEST_F(StartPreviewControllerTest, PreviewLinkReachesThePageTwoSecondsLaterAndOnce) {
    auto page = showPage();
    // The apostrophe checks that the link survives being placed into script.
    auto link = URL::URLWithString("norvalis://?id=5&hash=it's");
    ASSERT_TRUE(link);
    page->previewApplicationByURL(*link);
    // Before the two seconds are up nothing has arrived; the next 0.1 s reaches the delay, and the
    // link is delivered as its absolute string.
    advance(Seconds(1.9));
    EXPECT_EQ(receivedLinks(page), "[]");
    advance(Seconds(0.1));
    EXPECT_EQ(receivedLinks(page), linksJSON({link->absoluteString()}));
    // A link without a server offers the last one connected to: here there is none to offer.
    EXPECT_TRUE(loop().runUntil([&] {
        return page->webView()->documentText().find("No development server was connected to from here yet") !=
               std::string::npos;
    })) << page->webView()->documentText();
    EXPECT_EQ(eval(page, "document.getElementById('server-link').value"), "");
    // Ten more seconds bring no second delivery, because the link was scheduled only once.
    advance(Seconds(10));
    EXPECT_EQ(receivedLinks(page), linksJSON({link->absoluteString()}));
}

// connectByLinkScript must carry any text into the script call as a literal: quotes, backslashes,
// line breaks, U+2028 and U+2029, and a closing script tag each come back unchanged.
TEST_F(StartPreviewControllerTest, LinkTextReachesThePageExactlyWhateverItHolds) {
    auto page = showPage();
    for (std::string text : {std::string("norvalis://?q=');alert(1)//"), std::string("a'b\\c\nd\r\"e"),
                             std::string("x\u2028y\u2029z"), std::string("</script><script>evil()</script>"),
                             std::string("\\\\'\\'")}) {
        SCOPED_TRACE(text);
        // Emptied for each text so each comparison sees only that text's call.
        eval(page, "boot.links = []");
        eval(page, StartPreviewController::connectByLinkScript(text));
        EXPECT_EQ(receivedLinks(page), linksJSON({text}));
    }
}

TEST_F(StartPreviewControllerTest, LinkHandedToANewPageReachesItOnceItHasLoaded) {
    // As the manager does: create, start, show and hand the link over at once.
    auto page = StartPreviewController::create();
    page->start();
    root->addChildViewController(page, page->view());
    auto link = URL::URLWithString("norvalis://?id=9&hash=x");
    page->previewApplicationByURL(*link);
    waitForLoad(page);
    // Even with the load finished, the link has not arrived yet; two more seconds deliver it once.
    EXPECT_EQ(receivedLinks(page), "[]");
    advance(Seconds(2.0));
    EXPECT_EQ(receivedLinks(page), linksJSON({link->absoluteString()}));
}

// With another controller in the root and no preview page, the manager creates one, makes it the
// root's only child, and forwards the link to it.
TEST_F(StartPreviewControllerTest, ManagerShowsANewPageForALinkWhenNoneIsShown) {
    auto manager = ApplicationManager::instance();
    auto earlier = std::make_shared<platform::uikit::UIViewController>();
    root->addChildViewController(earlier, earlier->view());
    ASSERT_FALSE(manager->startPreviewController());
    auto link = URL::URLWithString("norvalis://?id=4&hash=y");
    manager->previewApplicationByURL(*link);

    auto page = manager->startPreviewController();
    ASSERT_TRUE(page);
    // The earlier controller is replaced, not kept beside the new page.
    EXPECT_EQ(root->childViewControllers(),
              std::vector<std::shared_ptr<platform::uikit::UIViewController>>{page});
    waitForLoad(page);
    EXPECT_EQ(page->webView()->documentURL().absoluteString(), pageURL(""));
    advance(Seconds(1.9));
    EXPECT_EQ(receivedLinks(page), "[]");
    advance(Seconds(0.1));
    EXPECT_EQ(receivedLinks(page), linksJSON({link->absoluteString()}));

    // A second link goes to the page shown.
    manager->previewApplicationByURL(*link);
    EXPECT_EQ(manager->startPreviewController(), page);
    advance(Seconds(2.0));
    // The page keeps both deliveries, in order.
    EXPECT_EQ(receivedLinks(page), linksJSON({link->absoluteString(), link->absoluteString()}));
}

// With boot hidden the page's function cannot be found, so evaluating a link must leave the saved
// links empty and the page where it was, as the unchanged title shows.
TEST_F(StartPreviewControllerTest, PageWithoutTheFunctionIgnoresTheLink) {
    auto page = showPage();
    eval(page, "var kept = boot; boot = undefined");
    page->evaluateURLToWebView(*URL::URLWithString("norvalis://?id=1"));
    EXPECT_EQ(eval(page, "JSON.stringify(kept.links)"), "[]");
    EXPECT_EQ(page->webView()->documentTitle(), "Start preview");
}

// --- tear-down and the rest -------------------------------------------------------------

TEST_F(StartPreviewControllerTest, DieLeavesNoWebViewAndALaterLinkDoesNothing) {
    // die must remove the web view and the bridge, with the plugin registered on it; neither the
    // link pending from before die nor one sent after it reaches the old web view.
    auto page = showPage();
    page->registerPlugin(std::make_shared<BridgePlugin>(), "Recorder");
    auto webView = page->webView();
    auto bridge = page->jsCoreBridge();
    page->previewApplicationByURL(*URL::URLWithString("norvalis://?id=2"));

    page->die();
    expectTornDown(page, webView, bridge);

    page->evaluateURLToWebView(*URL::URLWithString("norvalis://?id=3"));
    advance(Seconds(2.0));
    // Asked of the kept web view directly, since the page no longer has one.
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("JSON.stringify(boot.links)"), "[]");
}

// The identifier -1/0/0 and the refusal of the application config XML mark a page that belongs to
// no application.
TEST_F(StartPreviewControllerTest, ContextMemoryWarningAndUnload) {
    auto page = showPage();
    EXPECT_EQ(page->fullContextIdentifier(), "-1/0/0");
    // It is no application page: it reads the bundle's configuration and enters no registry.
    EXPECT_FALSE(page->shouldUseApplicationConfigXML());
    EXPECT_TRUE(root->allWebViewControllers().empty());

    // A memory warning leaves the web view and its loaded script in place.
    platform::uikit::UIApplication::sharedApplication()->receiveMemoryWarning();
    ASSERT_TRUE(page->webView());
    EXPECT_EQ(eval(page, "typeof boot.connect_by_link"), "function");

    page->viewDidUnload();
    EXPECT_TRUE(log->contains("StartPreview webview did unload"));
}

}  // namespace
}  // namespace kestrane::test
