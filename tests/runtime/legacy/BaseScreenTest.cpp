/*
 * Tests the legacy screen classes. It covers the interface file name chosen by device idiom, the
 * silent hooks of the base screen and its screenshot, the debug web view's end, the image picker
 * that shows nothing, and the text of view-history items under different locales. It also covers
 * the HTML5 page screen's outlets, its loading rules and its enter and exit behaviour. Pages are
 * written as small HTML files under appFolder() with writePage and loaded through a screen from
 * makePage. waitForLoad and the loop helpers let each load finish before the page's URL, its text
 * and the log are checked.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <locale>

#include "platform/foundation/Home.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UIToolbar.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/legacy/BaseViewController.h"
#include "runtime/legacy/DebugWebView.h"
#include "runtime/legacy/HTML5ViewController.h"
#include "runtime/legacy/ImagePicker.h"
#include "runtime/legacy/LegacyTest.h"
#include "runtime/legacy/NVApp.h"
#include "runtime/legacy/NVFeature.h"
#include "runtime/legacy/RootViewController.h"
#include "runtime/legacy/StructuredLog.h"
#include "runtime/legacy/ViewHistoryItem.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;
using platform::uikit::CGRect;
using platform::uikit::UIDevice;
using platform::uikit::UIUserInterfaceIdiom;

// Adds helpers for writing pages, reading a page's loaded URL and building features.
class BaseScreenTest : public LegacyTest {
protected:
    // Creates the parent folders first so nested paths such as a/index.html can be written; the
    // body is wrapped in a bare html/body document.
    void writePage(const std::string& relative, const std::string& body) {
        fs::path file = appFolder() / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "<html><body>" << body << "</body></html>";
    }

    // Returns an empty string while the web view has no request, so a test can tell that nothing
    // was loaded apart from any URL.
    static std::string pageURL(const HTML5ViewController& page) {
        const auto& request = page.webView()->request();
        return request ? request->url().absoluteString() : "";
    }

    // Sets only the id and the name. The page tests find a feature's start page by its name, as
    // home/index.html for "home".
    static std::shared_ptr<NVFeature> feature(int64_t id, const std::string& name) {
        auto made = std::make_shared<NVFeature>();
        made->setFeatureId(id);
        made->setName(name);
        return made;
    }
};

// --- BaseViewController --------------------------------------------------------------------------

TEST_F(BaseScreenTest, InterfaceFileNameFollowsTheDeviceIdiom) {
    // Each idiom gives the same suffix to all three screens: none for a phone, _iPad for a pad.
    // The static nibNameForDevice builds the base screen's name the same way.
    struct Case {
        std::optional<UIUserInterfaceIdiom> idiom;
        const char* page;
        const char* root;
        const char* base;
    } cases[] = {
        {UIUserInterfaceIdiom::Phone, "HTML5View", "RootView", "Screen"},
        {UIUserInterfaceIdiom::Pad, "HTML5View_iPad", "RootView_iPad", "Screen_iPad"},
        // A device that does not answer the idiom query is a phone.
        {std::nullopt, "HTML5View", "RootView", "Screen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        UIDevice::currentDevice()->setUserInterfaceIdiom(c.idiom);
        EXPECT_EQ(HTML5ViewController().nibName(), c.page);
        EXPECT_EQ(RootViewController().nibName(), c.root);
        EXPECT_EQ(BaseViewController("Screen").nibName(), c.base);
        EXPECT_EQ(BaseViewController::nibNameForDevice("Screen"), c.base);
    }
}

// The base screen's enter, exit and preload hooks take features and URLs but neither load its view
// nor log anything.
TEST_F(BaseScreenTest, HooksDoNothingOnTheBaseScreen) {
    auto screen = std::make_shared<BaseViewController>("Screen");
    screen->willEnterView(feature(1, "home"));
    screen->willEnterViewWithURL("a.html");
    screen->didEnterView();
    screen->willExitView();
    screen->didExitView();
    screen->preload(feature(1, "home"));
    screen->preloadURL("a.html");
    EXPECT_FALSE(screen->isViewLoaded());
    EXPECT_TRUE(log->lines().empty());
}

// At scale 1 the screenshot's size equals the screen bounds. A key window filled with one colour
// gives a non-empty picture whose leading bytes are compared with a fixed value.
TEST_F(BaseScreenTest, ScreenshotIsAPictureOfTheWindows) {
    platform::uikit::UIScreen::mainScreen()->setScale(1.0);
    auto window = platform::uikit::UIWindow::create(platform::uikit::UIScreen::mainScreen()->bounds());
    window->setBackgroundColor(platform::uikit::UIColor::colorWithRGBA(0, 0, 1, 1));
    window->makeKeyAndVisible();
    auto image = BaseViewController("Screen").screenshot();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), platform::uikit::UIScreen::mainScreen()->bounds().size);
    ASSERT_FALSE(image->pixels().empty());
    EXPECT_EQ(image->pixels().substr(0, 3), std::string("\0\0\xff", 3));
}

// --- DebugWebView --------------------------------------------------------------------------------

TEST_F(BaseScreenTest, DebugWebViewLogsItsEnd) {
    std::vector<std::string> events;
    auto token =
        NotificationCenter::defaultCenter().addObserver(StructuredLog::kEventNotification, [&](const Notification& n) {
            if (auto* e = n.userInfo.if_contains(StructuredLog::kEventKey))
                events.push_back(std::string(e->as_string()));
        });
    auto view = platform::web::UIWebView::create<DebugWebView>(CGRect(0, 0, 100, 100));
    EXPECT_EQ(view->frame(), CGRect(0, 0, 100, 100));
    EXPECT_FALSE(log->contains("deallocating DebugWebView"));
    // Dropping the last reference brings the line, so it must be absent before and present exactly
    // once after.
    view.reset();
    ASSERT_EQ(log->count("deallocating DebugWebView"), 1u);
    for (const auto& line : log->lines()) {
        if (line.message.find("deallocating DebugWebView") != std::string::npos) {
            EXPECT_EQ(line.level, LogLevel::Info);
        }
    }
    EXPECT_EQ(events, std::vector<std::string>{"deallocating DebugWebView"});
    // The observer captures events by reference, so it is removed before events goes out of scope.
    NotificationCenter::defaultCenter().removeObserver(token);
}

// --- ImagePicker ---------------------------------------------------------------------------------

class CountingPictureDelegate : public ImagePickerDelegate {
public:
    // Counts pictures so the test can show the delegate is never called.
    void pictureTakenWithParameters(const std::vector<std::string>&) override { ++pictures; }
    int pictures = 0;
};

// ImagePicker is one shared instance. Showing it with or without a camera, finishing and
// cancelling present nothing, add no window or subview, and never call the delegate.
TEST_F(BaseScreenTest, ImagePickerShowsNothingAndNeverCallsItsDelegate) {
    auto picker = ImagePicker::instance();
    EXPECT_EQ(ImagePicker::instance(), picker);
    EXPECT_FALSE(picker->delegate());

    auto window = platform::uikit::UIWindow::create(platform::uikit::UIScreen::mainScreen()->bounds());
    auto root = std::make_shared<platform::uikit::UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    // Window and subview counts are taken before the picker runs, so anything it added would show
    // as a difference.
    auto windows = platform::uikit::UIApplication::sharedApplication()->windows().size();
    auto subviews = window->subviews().size();

    auto delegate = std::make_shared<CountingPictureDelegate>();
    picker->setDelegate(delegate);
    EXPECT_EQ(picker->delegate(), delegate);
    for (bool camera : {true, false}) picker->showPickerUsingCamera(camera);
    platform::uikit::UIImagePickerController controller;
    picker->imagePickerControllerDidFinishPickingMediaWithInfo(controller, {});
    picker->imagePickerControllerDidCancel(controller);
    // A second of test time lets any delayed presentation or callback run before the checks.
    advance(std::chrono::seconds(1));

    EXPECT_EQ(delegate->pictures, 0);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_EQ(platform::uikit::UIApplication::sharedApplication()->windows().size(), windows);
    EXPECT_EQ(window->subviews().size(), subviews);

    // The delegate is not held.
    delegate.reset();
    EXPECT_FALSE(picker->delegate());
    // Showing again after the delegate is gone must still return normally.
    picker->showPickerUsingCamera(false);
}

// --- ViewHistoryItem -----------------------------------------------------------------------------

TEST_F(BaseScreenTest, HistoryItemDescription) {
    // description prints a feature as "Name: ... Feature Id: ...", a missing one as (null), and
    // the time with six decimals. identifier starts empty.
    struct Case {
        std::shared_ptr<NVFeature> feature;
        int transition;
        float time;
        const char* text;
    } cases[] = {
        {feature(7, "home"), 3, 0.5f, "ViewHistoryItem: (state=Name: home Feature Id: 7, transition=3, time=0.500000)"},
        {nullptr, 0, 0, "ViewHistoryItem: (state=(null), transition=0, time=0.000000)"},
        {feature(2, "news"), 18, 1.25f,
         "ViewHistoryItem: (state=Name: news Feature Id: 2, transition=18, time=1.250000)"},
    };
    for (const auto& c : cases) {
        ViewHistoryItem item(c.feature, c.transition, c.time);
        EXPECT_EQ(item.description(), c.text);
        EXPECT_EQ(item.identifier(), "");
        EXPECT_EQ(item.feature(), c.feature);
        EXPECT_EQ(item.transition(), c.transition);
        EXPECT_EQ(item.time(), c.time);
    }
    // The identifier and the feature can be set after construction.
    ViewHistoryItem item(nullptr, 0, 0);
    item.setIdentifier("tab-a");
    item.setFeature(feature(1, "home"));
    EXPECT_EQ(item.identifier(), "tab-a");
    EXPECT_EQ(item.feature()->name(), "home");
}

// A decimal comma in the C++ global locale.
struct CommaDecimal : std::numpunct<char> {
    // Only the decimal point changes; everything else comes from the classic locale the facet is
    // combined with.
    char do_decimal_point() const override { return ','; }
};

// With a comma as the global C++ locale's decimal point, description still prints 0.500000 with a
// dot.
TEST_F(BaseScreenTest, HistoryItemDescriptionIgnoresTheCppLocale) {
    // std::locale::global returns the previous locale, which is restored right after so later
    // tests are not affected. The locale takes ownership of the facet made with new.
    std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    std::string text = ViewHistoryItem(nullptr, 3, 0.5f).description();
    std::locale::global(saved);
    EXPECT_EQ(text, "ViewHistoryItem: (state=(null), transition=3, time=0.500000)");
}

// Checks the same text under a German C locale and a German C++ locale, and skips when the system
// lacks either one.
TEST_F(BaseScreenTest, HistoryItemDescriptionUnderAGermanLocale) {
    // setlocale with nullptr only reads the current name. It is copied into a string because a
    // later setlocale call may overwrite the returned buffer.
    std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "the system has no de_DE.UTF-8 locale";
    std::locale previous;
    try {
        previous = std::locale::global(std::locale("de_DE.UTF-8"));
    } catch (const std::runtime_error&) {
        // The C locale was already changed here, so it is put back before skipping.
        std::setlocale(LC_ALL, saved.c_str());
        GTEST_SKIP() << "the C++ library has no de_DE.UTF-8 locale";
    }
    std::string text = ViewHistoryItem(feature(7, "home"), 3, 0.5f).description();
    // Both locales are restored before the check, so a failing expectation does not leave them
    // changed.
    std::locale::global(previous);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(text, "ViewHistoryItem: (state=Name: home Feature Id: 7, transition=3, time=0.500000)");
}

// --- HTML5ViewController: the interface file -----------------------------------------------------

TEST_F(BaseScreenTest, PageViewOutlets) {
    // Loading the page screen's view connects the outlets from its interface file: the web view
    // inside the view with the screen as its delegate, the hidden freeze image and buttons, the
    // top bar inside its container, and the gray freeze view holding the spinner.
    auto page = makePage();
    auto view = page->view();
    ASSERT_TRUE(page->webView());
    EXPECT_EQ(page->webView()->superview(), view);
    // The delegate is compared by address after casting the page to the web-view delegate
    // interface.
    EXPECT_EQ(page->webView()->delegate().get(), static_cast<platform::web::UIWebViewDelegate*>(page.get()));
    ASSERT_TRUE(page->freezedImageView() && page->backButton() && page->rightButton() && page->topImage() &&
                page->topBar() && page->topBarContainerView() && page->freezeSpinner() && page->freezeGrayView());
    EXPECT_TRUE(page->freezedImageView()->isHidden());
    EXPECT_TRUE(page->backButton()->isHidden());
    EXPECT_TRUE(page->rightButton()->isHidden());
    EXPECT_FALSE(page->backButtonCallback());
    EXPECT_EQ(page->topBar()->superview(), page->topBarContainerView());
    EXPECT_EQ(page->topBarContainerView()->superview(), view);
    EXPECT_FALSE(page->topImage()->isUserInteractionEnabled());
    EXPECT_TRUE(page->freezeGrayView()->isHidden());
    EXPECT_EQ(page->freezeSpinner()->superview(), page->freezeGrayView());
    // The web view lies below the top bar.
    EXPECT_EQ(page->webView()->frame().origin.y, page->topBarContainerView()->frame().size.height);
    // The top bar's double tap.
    ASSERT_EQ(page->topBar()->gestureRecognizers().size(), 1u);
    // The top bar carries one recognizer, and it must be a double tap.
    auto tap =
        std::dynamic_pointer_cast<platform::uikit::UITapGestureRecognizer>(page->topBar()->gestureRecognizers()[0]);
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap->numberOfTapsRequired(), 2);
    // Building the view does not count as a load.
    EXPECT_FALSE(page->alreadyLoaded());

    // A pad idiom picks the _iPad interface, whose view is larger in both width and height.
    UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiom::Pad);
    auto pad = makePage();
    EXPECT_EQ(pad->nibName(), "HTML5View_iPad");
    EXPECT_GT(pad->view()->frame().size.width, view->frame().size.width);
    EXPECT_GT(pad->view()->frame().size.height, view->frame().size.height);
}

// --- HTML5ViewController: loading ----------------------------------------------------------------

TEST_F(BaseScreenTest, LocalURLs) {
    // urlIsLocalURL treats text without a scheme, even empty text, as local. http and file URLs,
    // and no text at all, are not local.
    struct Case {
        std::optional<std::string> text;
        bool local;
    } cases[] = {{"a/index.html", true},        {"index.html?x=1", true}, {"http://example.test/", false},
                 {"file:///etc/passwd", false}, {std::nullopt, false},    {"", true}};
    for (const auto& c : cases)
        EXPECT_EQ(HTML5ViewController::urlIsLocalURL(c.text), c.local) << c.text.value_or("nil");
}

// preloadURL resolves a relative path under the application folder and keeps the query and
// fragment on the resulting file URL.
TEST_F(BaseScreenTest, PreloadURLLoadsLocalPagesUnderTheApplicationFolder) {
    writePage("a/index.html", "<p>page a</p>");
    auto page = makePage();
    page->preloadURL("a/index.html?x=1#top");
    // alreadyLoaded is set when the load starts, before waitForLoad.
    EXPECT_TRUE(page->alreadyLoaded());
    EXPECT_EQ(page->initializedURL(), "a/index.html?x=1#top");
    waitForLoad(*page);
    std::string expected = URL::fileURLWithPath((appFolder() / "a" / "index.html").string()).absoluteString();
    EXPECT_EQ(pageURL(*page), expected + "?x=1#top");
    EXPECT_NE(page->webView()->documentText().find("page a"), std::string::npos);
    EXPECT_TRUE(page->alreadyLoaded());
}

TEST_F(BaseScreenTest, PagesUnderAFolderWithAPercentInItsNameAreFoundThere) {
    // "%41" is three characters of the folder's name, not an escaped "A".
    writePage("a%41b/index.html", "<p>percent folder</p>");
    // The decoy folders hold the unescaped spelling, so finding their text would show that a name
    // had been decoded.
    writePage("aAb/index.html", "<p>wrong folder</p>");
    writePage("news%41/index.html", "<p>percent feature</p>");
    writePage("newsA/index.html", "<p>wrong feature</p>");
    auto byURL = makePage();
    byURL->preloadURL("a%41b/index.html?x=%41#top");
    waitForLoad(*byURL);
    // The query keeps its %41 as written, too.
    EXPECT_EQ(pageURL(*byURL),
              URL::fileURLWithPath((appFolder() / "a%41b" / "index.html").string()).absoluteString() + "?x=%41#top");
    EXPECT_NE(byURL->webView()->documentText().find("percent folder"), std::string::npos);

    auto byFeature = makePage();
    byFeature->preload(feature(3, "news%41"));
    waitForLoad(*byFeature);
    EXPECT_NE(byFeature->webView()->documentText().find("percent feature"), std::string::npos);
}

// A path that climbs out of the application folder, a file URL and an ftp URL are each refused
// with a log line; no load starts and the page has no URL.
TEST_F(BaseScreenTest, PreloadURLRefusesWhatIsNeitherLocalNorWeb) {
    struct Case {
        const char* text;
        const char* line;
    } cases[] = {
        {"../../outside.html", "Not loading a page outside the application folder: ../../outside.html"},
        {"file:///etc/passwd", "Not loading a page that is neither local nor http(s): file:///etc/passwd"},
        {"ftp://127.0.0.1/a.html", "Not loading a page that is neither local nor http(s): ftp://127.0.0.1/a.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto page = makePage();
        // The log is cleared after makePage so that only the refusal's line is checked.
        log->clear();
        page->preloadURL(std::string(c.text));
        runUntilIdle();
        EXPECT_TRUE(log->contains(c.line));
        EXPECT_FALSE(page->alreadyLoaded());
        EXPECT_FALSE(page->webView()->isLoading());
        EXPECT_EQ(pageURL(*page), "");
    }
}

// An http URL is loaded as given, and the page's URL matches it exactly.
TEST_F(BaseScreenTest, PreloadURLLoadsWebPages) {
    server.route("/page.html", Response::text("<html><body>remote page</body></html>", "text/html"));
    auto page = makePage();
    std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/page.html";
    page->preloadURL(url);
    waitForLoad(*page);
    EXPECT_EQ(pageURL(*page), url);
    EXPECT_NE(page->webView()->documentText().find("remote page"), std::string::npos);
}

// preload with a feature loads <name>/index.html under the application folder and records the
// feature.
TEST_F(BaseScreenTest, PreloadFeatureLoadsItsRootPage) {
    writePage("home/index.html", "<p>home page</p>");
    auto page = makePage();
    auto home = feature(1, "home");
    page->preload(home);
    EXPECT_EQ(page->initializedFeature(), home);
    waitForLoad(*page);
    EXPECT_EQ(pageURL(*page), URL::fileURLWithPath((appFolder() / "home" / "index.html").string()).absoluteString());
    // A feature whose name is no plain file name has no page.
    log->clear();
    // A name that climbs out with '..' yields a log line instead of a load.
    page->preload(feature(2, "../etc"));
    EXPECT_TRUE(log->contains("The feature has no start page to load"));
}

// --- HTML5ViewController: entering and leaving ---------------------------------------------------

TEST_F(BaseScreenTest, EnteringKeepsALoadedPageWithTextAndReloadsOtherwise) {
    writePage("a/index.html", "<p>page a</p>");
    writePage("empty/index.html", "");
    writePage("b/index.html", "<p>page b</p>");
    auto page = makePage();
    // Registers onFocus as the script for the focus event.
    page->addEventListener(std::string("focus"), std::string("onFocus"), false);

    // The first entry loads the page, makes the screen first responder and sends focus, which
    // calls onFocus once.
    page->willEnterViewWithURL("a/index.html");
    waitForLoad(*page);
    EXPECT_TRUE(page->isFirstResponder());
    EXPECT_TRUE(log->contains("Sending focus event for webview"));
    EXPECT_EQ(log->count("Calling javascript event: onFocus"), 1u);

    // The same URL with text on the page: no new load.
    log->clear();
    page->willEnterViewWithURL("a/index.html");
    EXPECT_FALSE(page->webView()->isLoading());
    // Still one call after the log was cleared: focus was sent again on re-entry, without a
    // reload.
    EXPECT_EQ(log->count("Calling javascript event: onFocus"), 1u);
    // Another URL loads.
    page->willEnterViewWithURL("b/index.html");
    EXPECT_TRUE(page->webView()->isLoading());
    waitForLoad(*page);
    EXPECT_NE(page->webView()->documentText().find("page b"), std::string::npos);
    // A page without text is loaded again.
    page->willEnterViewWithURL("empty/index.html");
    waitForLoad(*page);
    // The empty page did load, but with no text it is loaded again on the second entry.
    page->willEnterViewWithURL("empty/index.html");
    EXPECT_TRUE(page->webView()->isLoading());
    waitForLoad(*page);
    // No URL: nothing happens.
    log->clear();
    // With no URL the screen neither loads nor sends focus.
    page->willEnterViewWithURL(std::nullopt);
    EXPECT_FALSE(log->contains("Sending focus event for webview"));
    EXPECT_FALSE(page->webView()->isLoading());
}

// Entering the URL that is still being preloaded leaves that load running instead of starting
// another, so no FAILED LOAD line appears.
TEST_F(BaseScreenTest, EnteringWhileThePreloadStillLoadsKeepsThatLoad) {
    writePage("a/index.html", "<p>page a</p>");
    auto page = makePage();
    // The web view keeps loads pending until finishHeldLoad, so the preload is still running when
    // the screen is entered.
    page->webView()->setHoldsLoads(true);
    page->preloadURL(std::string("a/index.html"));
    ASSERT_TRUE(page->webView()->isLoading());
    log->clear();
    page->willEnterViewWithURL("a/index.html");
    EXPECT_FALSE(log->contains("FAILED LOAD"));
    // Waits until the load has reached its held point before releasing it.
    ASSERT_TRUE(loop().runUntil([&] { return page->webView()->isLoadHeld(); }));
    ASSERT_TRUE(page->webView()->finishHeldLoad());
    waitForLoad(*page);
    EXPECT_NE(page->webView()->documentText().find("page a"), std::string::npos);
    EXPECT_FALSE(log->contains("FAILED LOAD"));
}

// A feature counts as the same when its record matches, not only when it is the same pointer; a
// different feature loads its own page.
TEST_F(BaseScreenTest, EnteringAFeatureComparesTheFeature) {
    writePage("home/index.html", "<p>home page</p>");
    writePage("news/index.html", "<p>news page</p>");
    auto page = makePage();
    auto home = feature(1, "home");
    page->willEnterView(home);
    waitForLoad(*page);
    page->willEnterView(home);
    EXPECT_FALSE(page->webView()->isLoading());
    // An equal record of the same feature keeps the page too.
    page->willEnterView(feature(1, "home"));
    EXPECT_FALSE(page->webView()->isLoading());
    page->willEnterView(feature(2, "news"));
    EXPECT_TRUE(page->webView()->isLoading());
    waitForLoad(*page);
    EXPECT_NE(page->webView()->documentText().find("news page"), std::string::npos);
}

// While entered, the screen calls the ApplicationReturnedFromBackground listener on each
// foreground notification, and leaving calls lostFocus and stops that. The back button is shown
// while a callback is set, and the callback is applied again on each entry.
TEST_F(BaseScreenTest, FocusAndTheForegroundWhileEntered) {
    writePage("a/index.html", "<p>page a</p>");
    auto page = makePage();
    page->addEventListener(std::string("ApplicationReturnedFromBackground"), std::string("onForeground"), false);
    page->addEventListener(std::string("lostFocus"), std::string("onLostFocus"), false);
    page->backButtonWithCallback(std::string("goBack()"));
    EXPECT_FALSE(page->backButton()->isHidden());
    EXPECT_TRUE(log->contains("backButtonCallback = goBack()"));
    page->willEnterViewWithURL("a/index.html");
    waitForLoad(*page);
    // The stored back-button callback is applied again on entering.
    EXPECT_EQ(log->count("backButtonCallback = goBack()"), 2u);
    EXPECT_FALSE(page->frozen());

    // Posts the notification the screen reacts to while entered.
    auto foreground = [] {
        NotificationCenter::defaultCenter().post(platform::uikit::UIApplicationWillEnterForegroundNotification);
    };
    log->clear();
    foreground();
    EXPECT_EQ(log->count("Calling javascript event: onForeground"), 1u);
    // Entering again observes once only.
    page->willEnterViewWithURL("a/index.html");
    log->clear();
    foreground();
    EXPECT_EQ(log->count("Calling javascript event: onForeground"), 1u);

    page->didExitView();
    EXPECT_TRUE(log->contains("Calling javascript event: onLostFocus"));
    log->clear();
    foreground();
    EXPECT_FALSE(log->contains("onForeground"));

    // nullopt clears the callback and hides the button.
    page->backButtonWithCallback(std::nullopt);
    EXPECT_TRUE(page->backButton()->isHidden());
    EXPECT_FALSE(page->backButtonCallback());
}

TEST_F(BaseScreenTest, FailedLoadIsLoggedAndMarksThePageNotLoaded) {
    // A load of a missing file sets alreadyLoaded at its start, clears it on failure and logs the
    // failed file URL. The subject of the log line is (null) for a URL load and the feature's
    // description for a feature load.
    auto page = makePage();
    page->preloadURL("missing/index.html");
    EXPECT_TRUE(page->alreadyLoaded());
    waitForLoad(*page);
    EXPECT_FALSE(page->alreadyLoaded());
    EXPECT_TRUE(log->contains("FAILED LOAD of (null) with error "));
    std::string expected = URL::fileURLWithPath((appFolder() / "missing" / "index.html").string()).absoluteString();
    EXPECT_TRUE(log->contains("the failed request: " + expected)) << expected;

    // A feature's failed page names the feature.
    log->clear();
    page->preload(feature(9, "gone"));
    waitForLoad(*page);
    EXPECT_TRUE(log->contains("FAILED LOAD of Name: gone Feature Id: 9 with error "));
}

// The current app's initial_eval_js_string is evaluated when the page starts loading, so the
// loaded page sees the value it sets.
TEST_F(BaseScreenTest, InitialScriptOfTheApplicationRunsAtEveryLoadStart) {
    writePage("a/index.html", "<p>page a</p>");
    FeatureService::instance()->setCurrentApp(std::make_shared<NVApp>(
        Dictionary{{"configuration", Dictionary{{"initial_eval_js_string", "window.startedByNative = 42;"}}}}));
    auto page = makePage();
    page->preloadURL("a/index.html");
    waitForLoad(*page);
    // Read back through the web view's JavaScript evaluation, as a string.
    EXPECT_EQ(page->webView()->stringByEvaluatingJavaScriptFromString("String(window.startedByNative)"), "42");
}

// resetHTMLView destroys the old web view, which logs its end once. It puts a new one in the same
// frame and subview position with the screen as delegate, and the page is marked not loaded.
TEST_F(BaseScreenTest, ResetReplacesTheWebView) {
    writePage("a/index.html", "<p>page a</p>");
    auto page = makePage();
    page->preloadURL("a/index.html");
    waitForLoad(*page);
    auto old = page->webView();
    CGRect frame = old->frame();
    auto view = page->view();
    // The old view's index among the subviews is recorded so the replacement can be checked to sit
    // at the same place.
    auto index = std::find(view->subviews().begin(), view->subviews().end(), old) - view->subviews().begin();
    std::weak_ptr<platform::web::UIWebView> weakOld = old;
    // The test drops its own reference, so weakOld expiring shows that the screen released the old
    // view.
    old.reset();
    log->clear();

    page->resetHTMLView();
    // Draining the loop lets any deferred work of the reset run before the checks.
    runUntilIdle();
    EXPECT_TRUE(weakOld.expired());
    EXPECT_EQ(log->count("deallocating DebugWebView"), 1u);
    auto fresh = page->webView();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->frame(), frame);
    EXPECT_EQ(fresh->delegate().get(), static_cast<platform::web::UIWebViewDelegate*>(page.get()));
    EXPECT_EQ(std::find(view->subviews().begin(), view->subviews().end(), fresh) - view->subviews().begin(), index);
    EXPECT_FALSE(page->alreadyLoaded());
    // Entering again loads the page in the new web view.
    page->willEnterViewWithURL("a/index.html");
    waitForLoad(*page);
    EXPECT_NE(fresh->documentText().find("page a"), std::string::npos);
}

}  // namespace
}  // namespace kestrane::test
