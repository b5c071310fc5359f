/*
 * Tests the controller of the bundle's background page. It loads as soon as it is created, without
 * being placed in a view, and runs the configured background script after every load. It builds a
 * file URL that carries a cachebust query and an optional percent-encoded live-reload URL. It
 * forwards shake gestures only when the application allows them, and it tears down when removed
 * from its parent. The fixture swaps in a page that counts shakes in a global, so tests read back
 * what reached the page through eval after calling setApplication and then loadedPage.
 */
#include <clocale>
#include <filesystem>

#include "platform/foundation/Bundle.h"
#include "platform/uikit/UIEvent.h"
#include "platform/web/BridgePlugin.h"
#include "runtime/api/JSCoreBridge.h"
#include "runtime/ui/BackgroundViewController.h"
#include "runtime/ui/PageTest.h"
#include "support/TempDir.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;
using platform::uikit::UIEvent;
using platform::uikit::UIEventSubtype;
using platform::uikit::UIMotionPhase;

class BackgroundViewControllerTest : public PageTest {
protected:
    // The bundle's background page, replaced by one that counts what reaches it.
    void SetUp() override {
        PageTest::SetUp();
        // shakes is a page global, so every newly loaded document starts it at 0 again; tests read
        // it back through eval.
        bundle->file("Background/background.html", R"(<!DOCTYPE html>
<html><head><title>Background</title>
<script>
var shakes = 0;
function deviceShakenByUser() { shakes++; }
</script></head><body></body></html>)");
    }

    std::shared_ptr<BackgroundViewController> loadedPage() {
        // create starts the load by itself; waitForLoad returns once it has finished, so eval sees
        // the finished document.
        auto page = BackgroundViewController::create();
        waitForLoad(page);
        return page;
    }
    // Runs script in the page's web view and returns its string result; callers wrap values in
    // String(...) so that a count of 1 reads back as "1".
    static std::string eval(const std::shared_ptr<BackgroundViewController>& page, const std::string& script) {
        return page->webView()->stringByEvaluatingJavaScriptFromString(script);
    }
    // The expected file URL of the background page inside the current main bundle, without a
    // query; backgroundURL must equal this plus "?" and the query.
    static std::string pageFileURL() {
        return URL::fileURLWithPath((Bundle::main()->bundlePath() / "Background" / "background.html").string())
            .absoluteString();
    }
};

TEST_F(BackgroundViewControllerTest, PageLoadsAtOnceWithoutBeingShownAndRunsTheBackgroundScriptAfterEveryLoad) {
    // ran starts undefined in each document, so after one run of the script it reads 1.
    setApplication(
        Dictionary{{"configuration", Dictionary{{"background_eval_js_string", "var ran = (ran || 0) + 1;"}}}});
    auto page = loadedPage();
    EXPECT_TRUE(log->contains("Initializing background webview"));
    EXPECT_TRUE(log->contains("Background webview did load"));
    // No superview: the page loads without ever being shown.
    EXPECT_FALSE(page->view()->superview());
    EXPECT_FALSE(page->lastLoadError());
    EXPECT_EQ(page->webView()->documentTitle(), "Background");
    EXPECT_EQ(eval(page, "String(ran)"), "1");
    // A page of the bundle is the runtime's own; it is still in no page registry.
    EXPECT_EQ(eval(page, "typeof __JSCoreBridgeImpl"), "object");
    // The page is absent from root's list of web view controllers, yet it still gets a fixed
    // context identifier.
    EXPECT_TRUE(root->allWebViewControllers().empty());
    EXPECT_EQ(page->fullContextIdentifier(), "-2/0/0");

    // A reload gives a fresh document, so ran reads 1 only if the script ran once in it; the old
    // value must not carry over.
    page->webView()->reload();
    waitForLoad(page);
    // A new document: the script ran once in it again.
    EXPECT_EQ(eval(page, "String(ran)"), "1");
    // At least two finish-load lines: one for the first load and one for the reload.
    EXPECT_TRUE(log->count("webViewDidFinishLoad -> reset plugins -> URL: ") >= 2);
}

TEST_F(BackgroundViewControllerTest, WithoutABackgroundScriptNothingIsEvaluated) {
    // An empty string and a missing key must both mean no script; nullptr marks the missing-key
    // case, so the key is never set.
    for (const char* script : std::initializer_list<const char*>{"", nullptr}) {
        SCOPED_TRACE(script ? "empty" : "absent");
        Dictionary configuration;
        if (script) configuration["background_eval_js_string"] = script;
        setApplication(Dictionary{{"configuration", configuration}});
        auto page = loadedPage();
        // ran stays undefined and no JavaScript exception is logged in either case.
        EXPECT_EQ(eval(page, "typeof ran"), "undefined");
        EXPECT_FALSE(log->contains("JavaScript exception"));
    }
}

TEST_F(BackgroundViewControllerTest, URLCarriesCachebustAndAnEncodedLiveReloadURL) {
    // Each case pairs an optional livereload_url with the exact query expected for a time of
    // 1700000000.25, which is printed with six decimals as 1700000000.250000.
    struct Case {
        const char* name;
        std::optional<std::string> liveReload;
        std::string query;
    } cases[] = {
        {"no live reload", std::nullopt, "cachebust=1700000000.250000"},
        {"plain", std::string("http://10.0.0.2:35729/live"),
         "cachebust=1700000000.250000&livereload_url=http%3A%2F%2F10.0.0.2%3A35729%2Flive"},
        {"with its own query and fragment", std::string("http://h/x?a=1&b=2#frag"),
         "cachebust=1700000000.250000&livereload_url=http%3A%2F%2Fh%2Fx%3Fa%3D1%26b%3D2%23frag"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dictionary dictionary;
        if (c.liveReload) dictionary["livereload_url"] = *c.liveReload;
        // livereload_url is read from the top level of the dictionary here, not from
        // configuration.
        auto application = Application::applicationFromDictionary(dictionary);
        URL url = BackgroundViewController::backgroundURL(application.get(), 1700000000.25);
        // The live-reload URL's own ?, & and # are percent-encoded as %3F, %26 and %23, so the
        // outer URL keeps a single query and has no fragment.
        EXPECT_EQ(url.absoluteString(), pageFileURL() + "?" + c.query);
        EXPECT_EQ(url.query(), c.query);
        EXPECT_FALSE(url.fragment());
    }
    // A null application gives only the cachebust, and a time of 0 prints as 0.000000.
    EXPECT_EQ(BackgroundViewController::backgroundURL(nullptr, 0).query(), "cachebust=0.000000");
}

TEST_F(BackgroundViewControllerTest, ABundleUnderAFolderWithAPercentInItsNameShowsItsOwnPage) {
    // "%41" in the folder's name is no escape of "A".
    TempDir parent;
    // The main bundle is reached through a symlink named bundle%41. A sibling bundleA holds a page
    // titled Wrong, so loading from an unescaped path would show that page instead.
    fs::path odd = parent / "bundle%41";
    fs::create_directories(odd.parent_path());
    fs::create_directory_symlink(Bundle::main()->bundlePath(), odd);
    writeFile(parent / "bundleA" / "Background" / "background.html", "<title>Wrong</title>");
    Bundle::setMain(std::make_shared<Bundle>(odd));
    auto page = loadedPage();
    EXPECT_FALSE(page->lastLoadError());
    EXPECT_EQ(page->webView()->documentTitle(), "Background");
    // The loaded document's path keeps the literal %41.
    EXPECT_EQ(page->webView()->documentURL().path(), (odd / "Background" / "background.html").string());
}

TEST_F(BackgroundViewControllerTest, CachebustIsWrittenTheSameWayInEveryLocale) {
    // A locale with a decimal comma, when the system has one.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because the pointer setlocale returns may be overwritten by the next
    // setlocale call.
    std::string saved = previous ? previous : "C";
    // Tries two locales that use a decimal comma; if neither exists, the check still runs in the
    // current locale and its message says so.
    bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    URL url = BackgroundViewController::backgroundURL(nullptr, 12.5);
    // Restored right after the call, so code outside this test formats numbers as before.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(url.query(), "cachebust=12.500000") << (switched ? "under a comma locale" : "in the C locale");
}

TEST_F(BackgroundViewControllerTest, ShakeReachesThePageOnlyWhenTheApplicationAllowsIt) {
    // Only an allowed setting together with a real motion event gives one shake; a disallowed
    // setting, or a touch event in place of a motion event, leaves the count at 0.
    struct Case {
        bool allowed;
        bool motionEvent;
        const char* shakes;
    } cases[] = {{true, true, "1"}, {false, true, "0"}, {true, false, "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "allowed " << c.allowed << ", motion " << c.motionEvent);
        setApplication(
            Dictionary{{"configuration", Dictionary{{"shake_gesture_enabled_during_development", c.allowed}}}});
        auto page = loadedPage();
        auto event = c.motionEvent ? UIEvent::motionEvent(UIEventSubtype::MotionShake, UIMotionPhase::Ended, 0)
                                   : UIEvent::touchEvent({}, 0);
        // The subtype is MotionShake in every case; only the event object and the setting differ.
        page->motionEnded(UIEventSubtype::MotionShake, *event);
        EXPECT_EQ(eval(page, "String(shakes)"), c.shakes);
    }
}

TEST_F(BackgroundViewControllerTest, RemovalFromItsParentTearsThePageDown) {
    auto page = loadedPage();
    // The page is given a parent, a placed view and a registered plugin, so removal starts from a
    // fully attached page.
    root->addSubview(page->view());
    root->addChildViewController(page);
    page->registerPlugin(std::make_shared<platform::web::BridgePlugin>(), "Recorder");
    // The web view and bridge are held in locals so they can still be checked after removal.
    auto webView = page->webView();
    auto bridge = page->jsCoreBridge();

    page->removeFromParentViewController();
    EXPECT_FALSE(page->parentViewController());
    expectTornDown(page, webView, bridge);
    // A shake afterwards reaches nothing.
    setApplication(Dictionary{{"configuration", Dictionary{{"shake_gesture_enabled_during_development", true}}}});
    auto event = UIEvent::motionEvent(UIEventSubtype::MotionShake, UIMotionPhase::Ended, 0);
    page->motionEnded(UIEventSubtype::MotionShake, *event);
    // Evaluated on the held web view with shakes enabled; 0 shows that motionEnded no longer
    // forwards anything after teardown.
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("String(shakes)"), "0");
}

TEST_F(BackgroundViewControllerTest, AppearanceIsLogged) {
    auto page = loadedPage();
    // The hooks are called directly, without showing the view, just to see that each one logs its
    // line.
    page->viewDidAppear(false);
    page->viewDidDisappear(false);
    page->viewDidUnload();
    EXPECT_TRUE(log->contains("Background webview did appear"));
    EXPECT_TRUE(log->contains("Background webview will disappear"));
    EXPECT_TRUE(log->contains("Background webview did unload"));
}

}  // namespace
}  // namespace kestrane::test
