/*
 * Tests the legacy HTML5 page controller inside a 320 by 480 key window. The areas covered are
 * freezing behind a snapshot with an optional spinner overlay, colour parsing, hiding and showing
 * the top and tab bars, buttons, the top image, alerts, splash removal, shake handling, entering
 * and loading pages, and teardown started by the page's own scripts. Most tests get a loaded page
 * from shownPage(), then drive the controller and the fake run loop with advance() and
 * runUntilIdle(). They read timing from UIView's recorded animations and outcomes from the
 * structured log. Page state is read and written by evaluating JavaScript. The derived fixtures
 * add a root view controller for bar layout, or a root feature cache that alone owns the
 * controller.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/foundation/Home.h"
#include "platform/js/JSContext.h"
#include "platform/js/JSValue.h"
#include "platform/net/URLError.h"
#include "platform/uikit/TouchSequence.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UIToolbar.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/legacy/DebugWebView.h"
#include "runtime/legacy/HTML5ViewController.h"
#include "runtime/legacy/LegacyTest.h"
#include "runtime/legacy/NVApp.h"
#include "runtime/legacy/RootViewController.h"
#include "runtime/legacy/StateManager.h"
#include "runtime/legacy/StructuredLog.h"
#include "runtime/ui/BackgroundViewController.h"
#include "support/PictureFiles.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;
using platform::uikit::CGPoint;
using platform::uikit::CGRect;
using platform::uikit::UIAlertView;
using platform::uikit::UIColor;
using platform::uikit::UIEvent;
using platform::uikit::UIEventSubtype;
using platform::uikit::UIMotionPhase;
using platform::uikit::UIView;
using platform::uikit::UIWindow;

// Base fixture: one key window shared by the test, plus helpers that load a page, run scripts in
// it and count event deliveries.
class HTML5ViewTest : public LegacyTest {
protected:
    // Runs the legacy setup first, so the run loop, log and application folder exist before any
    // view is made.
    void SetUp() override {
        LegacyTest::SetUp();
        // Every page view is added to this window, so hit tests from it decide whether the web
        // view can take touches.
        window = UIWindow::create(CGRect(0, 0, 320, 480));
        window->makeKeyAndVisible();
    }

    // A page controller whose view is on screen, showing a loaded page.
    std::shared_ptr<HTML5ViewController> shownPage() {
        // The page file must exist before preloadURL, or the load has nothing to read.
        writeApplicationPage("a/index.html", "page a");
        auto page = std::make_shared<HTML5ViewController>();
        // The view goes on screen before loading, so later hit tests and frame conversions work
        // through the window.
        window->addSubview(page->view());
        // Waiting for the load means each test starts with a document it can evaluate scripts in.
        page->preloadURL("a/index.html");
        waitForLoad(*page);
        return page;
    }

    // Returns whatever string the web view gives back for the script; the helpers below wrap
    // results in String() so numbers come back as text.
    static std::string eval(const HTML5ViewController& page, const std::string& script) {
        return page.webView()->stringByEvaluatingJavaScriptFromString(script);
    }

    // Whether a touch at the middle of the page's web view reaches the web view.
    bool webViewTakesTouches(const HTML5ViewController& page) const {
        // The test point is built from the web view's bounds converted to window coordinates,
        // because a null target view means the window.
        auto webView = page.webView();
        CGRect frame = webView->convertRectToView(webView->bounds(), nullptr);
        // The point is at the horizontal middle, 100 points below the web view's top edge.
        auto hit = window->hitTest(CGPoint{frame.origin.x + frame.size.width / 2, frame.origin.y + 100});
        // The hit counts when it is the web view itself or any view inside it. A snapshot or gray
        // overlay lying above it is hit instead, which makes this false.
        return hit && (hit == webView || hit->isDescendantOfView(webView));
    }

    // The page listens to `event` (delivered without arguments) and counts its deliveries.
    static void listen(HTML5ViewController& page, const std::string& event) {
        // Resets every count, so calling listen() a second time on a page wipes earlier counts for
        // all events.
        eval(page, "var heard = {};");
        // Starts from the callbacks the page already has, so other events' callbacks stay; with
        // none set it starts from an empty table.
        auto table = page.callbacksForEvents().value_or(HTML5ViewController::CallbackTable{});
        // The event name is pasted into the script between single quotes, so it must not contain a
        // quote. After two deliveries of "shake", heard['shake'] is 2.
        table[event].push_back("heard['" + event + "'] = (heard['" + event + "'] || 0) + 1;");
        page.setCallbacksForEvents(table);
    }
    // Gives "0" for an event that was never delivered, because the missing key falls back to 0.
    static std::string heard(const HTML5ViewController& page, const std::string& event) {
        return eval(page, "String(heard['" + event + "'] || 0)");
    }

    std::shared_ptr<UIWindow> window;
};

// --- freeze ---------------------------------------------------------------------------------------

TEST_F(HTML5ViewTest, FreezeCoversThePageAndSlidesItInFromTheRight) {
    auto page = shownPage();
    auto webView = page->webView();
    // Taken before freezing: the same image view is reused for every freeze of this controller.
    auto snapshot = page->freezedImageView();
    const CGRect bounds = page->view()->bounds();
    const CGRect pageFrame = webView->frame();
    ASSERT_TRUE(webViewTakesTouches(*page));

    // No spinner, half a second long, no delay.
    page->freeze(std::string("slideFromRight"), false, 0.5, std::nullopt);
    // The snapshot covers the page at once; the page takes no touches.
    EXPECT_TRUE(page->frozen());
    EXPECT_FALSE(snapshot->isHidden());
    EXPECT_EQ(snapshot->alpha(), 1.0);
    ASSERT_TRUE(snapshot->image());
    EXPECT_EQ(snapshot->frame(), bounds);
    auto& subviews = page->view()->subviews();
    // A later position in subviews means higher in the stacking order, so the snapshot lies above
    // the web view.
    EXPECT_GT(std::find(subviews.begin(), subviews.end(), snapshot), std::find(subviews.begin(), subviews.end(), webView));
    EXPECT_FALSE(webViewTakesTouches(*page));
    // The effect and duration are kept until the animation starts.
    EXPECT_EQ(page->unfreezeAnimation(), "slideFromRight");
    EXPECT_EQ(page->unfreezeAnimationDuration(), 0.5);

    // No delay: the animation starts on the next turn.
    runUntilIdle();
    // Starting the animation clears the stored effect.
    EXPECT_FALSE(page->unfreezeAnimation());
    const auto& animation = UIView::recordedAnimations().back();
    EXPECT_EQ(animation.duration, 0.5);
    EXPECT_EQ(animation.delay, 0);
    // The page comes in from the right while the snapshot leaves to the left.
    EXPECT_EQ(webView->frame(), pageFrame);
    // The snapshot's frame already holds its end value, one full page width to the left, while the
    // animation runs.
    EXPECT_EQ(snapshot->frame().origin.x, -bounds.size.width);
    EXPECT_FALSE(snapshot->isHidden());
    EXPECT_TRUE(page->freezeGrayView()->isHidden());

    // 0.49 and then 0.51 seconds bracket the 0.5 second end.
    advance(Seconds(0.49));
    EXPECT_FALSE(snapshot->isHidden());
    EXPECT_FALSE(webViewTakesTouches(*page));
    advance(Seconds(0.02));
    EXPECT_TRUE(snapshot->isHidden());
    // The end steps drop the image and put back the alpha and frame, so the snapshot is ready for
    // the next freeze.
    EXPECT_FALSE(snapshot->image());
    EXPECT_EQ(snapshot->alpha(), 1.0);
    EXPECT_EQ(snapshot->frame(), bounds);
    EXPECT_TRUE(webViewTakesTouches(*page));
    EXPECT_TRUE(page->freezeGrayView()->isHidden());
    // Still frozen until the page says otherwise.
    EXPECT_TRUE(page->frozen());
    // Only unfreeze() clears the frozen flag; the animation's end leaves it set.
    page->unfreeze();
    EXPECT_FALSE(page->frozen());
}

// Checks where each named effect moves the snapshot, using a one second animation after a two
// second delay.
TEST_F(HTML5ViewTest, FreezeEffectsMoveWhatTheyName) {
    struct Case {
        const char* effect;
        double snapshotEndX;   // as a share of the snapshot's width
        double snapshotAlpha;  // at the end of the animation's changes
    } cases[] = {
        {"slideFromRight", -1, 1},
        {"slideFromLeft", 1, 1},
        {"fade", 0, 0},
        {"flip", 0, 1},
    };
    // Each case loads a fresh page and removes its view at the end, so no earlier page stays
    // stacked in the window.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effect);
        auto page = shownPage();
        const double width = page->view()->bounds().size.width;
        const CGRect pageFrame = page->webView()->frame();
        // Starts at 2.0 seconds and ends at 3.0.
        page->freeze(std::string(c.effect), false, 1.0, 2.0);
        // Nothing moves during the delay.
        advance(Seconds(1.9));
        EXPECT_EQ(page->webView()->frame(), pageFrame);
        EXPECT_EQ(page->freezedImageView()->frame().origin.x, 0);
        EXPECT_EQ(page->unfreezeAnimation(), c.effect);

        // At 2.1 seconds the animation has started, and the views already hold its end values. For
        // fade, the snapshot stays at x 0 with alpha 0; for slideFromLeft, it sits one width to
        // the right.
        advance(Seconds(0.2));
        EXPECT_EQ(page->webView()->frame(), pageFrame);
        EXPECT_EQ(page->freezedImageView()->frame().origin.x, c.snapshotEndX * width);
        EXPECT_EQ(page->freezedImageView()->alpha(), c.snapshotAlpha);
        // At 3.1 seconds the animation is over: the snapshot is hidden and reset, and the web view
        // takes interaction again.
        advance(Seconds(1.0));
        EXPECT_TRUE(page->freezedImageView()->isHidden());
        EXPECT_EQ(page->freezedImageView()->alpha(), 1.0);
        EXPECT_EQ(page->freezedImageView()->frame().origin.x, 0);
        EXPECT_TRUE(page->webView()->isUserInteractionEnabled());
        page->unfreeze();
        // Removing the view keeps this case's page from lying over the next case's page.
        page->view()->removeFromSuperview();
    }
}

TEST_F(HTML5ViewTest, SpinnerOverlayStaysUntilUnfreezeAndThenFadesOut) {
    auto page = shownPage();
    auto gray = page->freezeGrayView();
    auto spinner = page->freezeSpinner();

    // With the spinner asked for, the gray overlay and spinner come up when the effect starts.
    page->freeze(std::string("slideFromRight"), true, 0.5, std::nullopt);
    EXPECT_TRUE(page->showSpinnerAfterEffect());
    runUntilIdle();
    EXPECT_FALSE(gray->isHidden());
    EXPECT_EQ(gray->alpha(), 1.0);
    EXPECT_TRUE(spinner->isAnimating());
    // The overlay covers exactly the web view's frame, and the spinner sits inside the overlay.
    EXPECT_EQ(gray->frame(), page->webView()->frame());
    EXPECT_EQ(spinner->superview(), gray);

    // The snapshot leaves; the overlay stays as long as the page wants it.
    advance(Seconds(0.6));
    EXPECT_TRUE(page->freezedImageView()->isHidden());
    // No timeout applies: ten seconds on, the overlay still stands.
    advance(Seconds(10));
    EXPECT_FALSE(gray->isHidden());
    EXPECT_TRUE(spinner->isAnimating());

    // Unfreezing starts a 0.1 second fade of the overlay. Its alpha is 0 at once, but it is hidden
    // only at the end, checked at 0.09 and 0.11 seconds.
    page->unfreeze();
    EXPECT_FALSE(page->frozen());
    EXPECT_EQ(UIView::recordedAnimations().back().duration, 0.1);
    EXPECT_EQ(gray->alpha(), 0);
    EXPECT_FALSE(gray->isHidden());
    advance(Seconds(0.09));
    EXPECT_FALSE(gray->isHidden());
    advance(Seconds(0.02));
    EXPECT_TRUE(gray->isHidden());
    EXPECT_FALSE(spinner->isAnimating());

    // Unfreezing again does nothing.
    size_t animations = UIView::recordedAnimations().size();
    page->unfreeze();
    EXPECT_EQ(UIView::recordedAnimations().size(), animations);
}

// Unfreezing before a two second delay has run out must stop the spinner overlay from coming up,
// but not the snapshot's slide.
TEST_F(HTML5ViewTest, UnfreezeDuringTheDelayLeavesNoOverlay) {
    auto page = shownPage();
    const double width = page->view()->bounds().size.width;
    // The freeze has the spinner, lasts 0.5 seconds and waits 2 seconds; unfreeze comes at 1
    // second.
    page->freeze(std::string("slideFromLeft"), true, 0.5, 2.0);
    advance(Seconds(1));
    page->unfreeze();
    EXPECT_FALSE(page->frozen());
    // At 2.01 seconds the slide has started, and slideFromLeft puts the snapshot one width to the
    // right.
    advance(Seconds(1.01));
    // The snapshot still leaves, but no overlay or spinner comes up.
    EXPECT_EQ(page->freezedImageView()->frame().origin.x, width);
    EXPECT_TRUE(page->freezeGrayView()->isHidden());
    EXPECT_FALSE(page->freezeSpinner()->isAnimating());
    // At 2.51 seconds the slide is over and nothing covers the web view.
    advance(Seconds(0.5));
    EXPECT_TRUE(page->freezedImageView()->isHidden());
    EXPECT_TRUE(page->freezeGrayView()->isHidden());
    EXPECT_TRUE(webViewTakesTouches(*page));
}

// A freeze while already frozen changes nothing: not the effect, duration, spinner flag or image,
// and it adds no timer.
TEST_F(HTML5ViewTest, SecondFreezeWhileFrozenIsIgnored) {
    auto page = shownPage();
    page->freeze(std::string("slideFromRight"), false, 0.5, 1.0);
    auto image = page->freezedImageView()->image();
    size_t timers = loop().pendingTimerCount();
    // The second freeze differs in every argument, so any field it touched would show.
    page->freeze(std::string("fade"), true, 3.0, 0.0);
    EXPECT_EQ(page->unfreezeAnimation(), "slideFromRight");
    EXPECT_EQ(page->unfreezeAnimationDuration(), 0.5);
    EXPECT_FALSE(page->showSpinnerAfterEffect());
    EXPECT_EQ(page->freezedImageView()->image(), image);
    EXPECT_EQ(loop().pendingTimerCount(), timers);
    // At 1.01 seconds the first freeze's delay has run out, and its 0.5 second duration is the one
    // animated.
    advance(Seconds(1.01));
    EXPECT_EQ(UIView::recordedAnimations().back().duration, 0.5);
    EXPECT_TRUE(page->freezeGrayView()->isHidden());
    advance(Seconds(0.5));
    EXPECT_TRUE(page->freezedImageView()->isHidden());
}

// didExitView() clears the frozen flag but leaves the spinner overlay standing.
TEST_F(HTML5ViewTest, EnteringAndLeavingEndTheFreezeWithoutTouchingTheOverlay) {
    auto page = shownPage();
    // A 0.2 second fade with the spinner; runUntilIdle() starts it, and so brings the overlay up.
    page->freeze(std::string("fade"), true, 0.2, std::nullopt);
    runUntilIdle();
    ASSERT_FALSE(page->freezeGrayView()->isHidden());
    page->didExitView();
    EXPECT_FALSE(page->frozen());
    EXPECT_FALSE(page->freezeGrayView()->isHidden());
    // A new freeze is taken once the old snapshot has gone.
    advance(Seconds(0.3));
    // Entering again does not freeze the page by itself.
    page->willEnterViewWithURL("a/index.html");
    EXPECT_FALSE(page->frozen());
    page->freeze(std::string("fade"), false, 0.2, std::nullopt);
    EXPECT_TRUE(page->frozen());
    EXPECT_FALSE(page->freezedImageView()->isHidden());
}

// Counts timers before the page exists, so the ones the page and its freeze add can be told apart.
TEST_F(HTML5ViewTest, TeardownWithAPendingFreezeRunsNothing) {
    size_t timers = loop().pendingTimerCount();
    auto page = shownPage();
    std::weak_ptr<HTML5ViewController> weak = page;
    auto view = page->view();
    auto snapshot = page->freezedImageView();
    // A five second delay leaves the freeze's timer pending when the controller goes.
    page->freeze(std::string("slideFromRight"), true, 0.5, 5.0);
    view->removeFromSuperview();
    // Drops the test's last strong reference; the weak pointer shows no other holder kept the
    // controller.
    page.reset();
    EXPECT_TRUE(weak.expired());
    runUntilIdle();
    // The freeze's timer went with the controller.
    EXPECT_LE(loop().pendingTimerCount(), timers);
    advance(Seconds(10));
    // The slide never ran, since the snapshot is still at x 0 ten seconds later.
    EXPECT_EQ(snapshot->frame().origin.x, 0);
}

// The controller is dropped while its freeze animation runs; the test keeps the snapshot and web
// view to inspect them afterwards.
TEST_F(HTML5ViewTest, TeardownDuringTheFreezeAnimationRunsNothing) {
    auto page = shownPage();
    std::weak_ptr<HTML5ViewController> weak = page;
    auto snapshot = page->freezedImageView();
    auto webView = page->webView();
    page->freeze(std::string("slideFromLeft"), true, 0.5, std::nullopt);
    // No delay, so this starts the animation and disables the web view's interaction.
    runUntilIdle();
    ASSERT_FALSE(snapshot->isHidden());
    page->view()->removeFromSuperview();
    page.reset();
    EXPECT_TRUE(weak.expired());
    advance(Seconds(1));
    runUntilIdle();
    // The end steps never ran: nothing was there to run them for.
    EXPECT_TRUE(snapshot->image());
    EXPECT_FALSE(webView->isUserInteractionEnabled());
}

// An overlay left over after leaving and entering again, with the page no longer frozen, still
// comes down on unfreeze.
TEST_F(HTML5ViewTest, UnfreezeTakesDownAnOverlayLeftByLeavingAndEntering) {
    auto page = shownPage();
    page->freeze(std::string("fade"), true, 0.2, std::nullopt);
    runUntilIdle();
    // Waits until the 0.2 second fade has ended before leaving.
    advance(Seconds(0.3));
    page->didExitView();
    page->willEnterViewWithURL("a/index.html");
    ASSERT_FALSE(page->frozen());
    ASSERT_FALSE(page->freezeGrayView()->isHidden());
    EXPECT_FALSE(webViewTakesTouches(*page));

    // The page, shown again, asks for the overlay to go: it goes.
    page->unfreeze();
    // 0.11 seconds is past the 0.1 second fade of the overlay.
    advance(Seconds(0.11));
    EXPECT_TRUE(page->freezeGrayView()->isHidden());
    EXPECT_FALSE(page->freezeSpinner()->isAnimating());
    EXPECT_TRUE(webViewTakesTouches(*page));

    // Nothing to take down: nothing animates.
    size_t animations = UIView::recordedAnimations().size();
    page->unfreeze();
    EXPECT_EQ(UIView::recordedAnimations().size(), animations);
}

// --- colours --------------------------------------------------------------------------------------

TEST_F(HTML5ViewTest, ColourTexts) {
    // Each case gives an input text, the colour expected from it (none when rejected), and the one
    // log line a rejection writes.
    struct Case {
        std::optional<std::string> text;
        std::optional<UIColor> colour;
        const char* logged;  // the invalid-colour line, if any
    } cases[] = {
        {"ff000080", UIColor{1, 0, 0, 128 / 255.0}, nullptr},
        {"00ff00", UIColor{0, 1, 0, 1}, nullptr},
        {"0A0b0C", UIColor{10 / 255.0, 11 / 255.0, 12 / 255.0, 1}, nullptr},
        {"00ff0", std::nullopt, "Invalid color: 00ff0"},
        {"00ff00f", std::nullopt, "Invalid color: 00ff00f"},
        {"", std::nullopt, "Invalid color: "},
        {std::nullopt, std::nullopt, "Invalid color: (null)"},
        {"00ff\n", std::nullopt, "Invalid color: 00ff\\n"},
        // Pairs that do not begin with a hexadecimal digit count as 0.
        {"zz0000", UIColor{0, 0, 0, 1}, nullptr},
        {"f0z0ff", UIColor{240 / 255.0, 0, 1, 1}, nullptr},
        {"7zff00", UIColor{7 / 255.0, 1, 0, 1}, nullptr},
        // Characters after the eighth are ignored.
        {"ff00ff80ab", UIColor{1, 0, 1, 128 / 255.0}, nullptr},
        {"#ff0000", std::nullopt, "Invalid color: #ff0000"},
        {"#ff00000", UIColor{0, 240 / 255.0, 0, 0}, nullptr},
    };
    for (const auto& c : cases) {
        // A missing text is labelled "(missing)" in failure output.
        SCOPED_TRACE(c.text.value_or("(missing)"));
        // Cleared for each case, so a count of 1 means this case alone logged the line.
        log->clear();
        auto colour = HTML5ViewController::colorFromRGBA(c.text);
        // ASSERT ends the whole test on the first mismatch, since reading c.colour below needs the
        // two to agree.
        ASSERT_EQ(colour.has_value(), c.colour.has_value());
        if (colour) {
            EXPECT_DOUBLE_EQ(colour->red, c.colour->red);
            EXPECT_DOUBLE_EQ(colour->green, c.colour->green);
            EXPECT_DOUBLE_EQ(colour->blue, c.colour->blue);
            EXPECT_DOUBLE_EQ(colour->alpha, c.colour->alpha);
        }
        if (c.logged)
            EXPECT_EQ(log->count(c.logged), 1u);
        else
            EXPECT_FALSE(log->contains("Invalid color"));
    }
}

TEST_F(HTML5ViewTest, HexPairs) {
    struct Case {
        std::optional<std::string> text;
        double value;
    } cases[] = {{"ff", 1.0},    {"FF", 1.0},  {"80", 128 / 255.0}, {"00", 0},   {"0g", 0},
                 {"g0", 0},      {"a", 0},     {"abc", 0},          {"", 0},     {std::nullopt, 0},
                 {"9x", 9 / 255.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(HTML5ViewController::hexColorToFloat(c.text), c.value) << c.text.value_or("(missing)");
}

TEST_F(HTML5ViewTest, WebViewBackgroundColour) {
    auto page = shownPage();
    // 0x99 is 153 and 0xcc is 204, so blue is 153/255 and alpha 204/255.
    page->setWebViewBackgroundColor(std::string("336699cc"));
    ASSERT_TRUE(page->webView()->backgroundColor());
    EXPECT_DOUBLE_EQ(page->webView()->backgroundColor()->blue, 0x99 / 255.0);
    EXPECT_DOUBLE_EQ(page->webView()->backgroundColor()->alpha, 0xcc / 255.0);
    // An invalid text clears the web view's background colour rather than keeping the old one, and
    // it logs the rejection.
    page->setWebViewBackgroundColor(std::string("12345"));
    EXPECT_FALSE(page->webView()->backgroundColor());
    EXPECT_TRUE(log->contains("Invalid color: 12345"));
}

// --- bars -----------------------------------------------------------------------------------------

class HTML5BarsTest : public HTML5ViewTest {
protected:
    // Adds a root view controller on the window and registers it with the state manager, so the
    // page's bar changes can reach the root's tab bar.
    void SetUp() override {
        HTML5ViewTest::SetUp();
        root = std::make_shared<RootViewController>();
        window->addSubview(root->view());
        StateManager::instance()->setRoot(root);
    }

    // Moves a loaded page out of the window and into the root's content view, sized to fill that
    // view's bounds.
    std::shared_ptr<HTML5ViewController> pageInRoot() {
        auto page = shownPage();
        page->view()->removeFromSuperview();
        page->view()->setFrame(root->contentView()->bounds());
        root->contentView()->addSubview(page->view());
        return page;
    }

    std::shared_ptr<RootViewController> root;
};

TEST_F(HTML5BarsTest, HidingSlidesTheTopBarUpAndHidesItAtTheEnd) {
    auto page = pageInRoot();
    auto container = page->topBarContainerView();
    const CGRect start = container->frame();
    const double h = start.size.height;
    const CGRect rootFrame = root->view()->frame();
    size_t animations = UIView::recordedAnimations().size();

    // The arguments are visible and animated: this is an animated hide, which must record exactly
    // one animation of 0.3 seconds.
    page->setTopAndBottomBarsVisibility(false, true);
    ASSERT_EQ(UIView::recordedAnimations().size(), animations + 1);
    EXPECT_EQ(UIView::recordedAnimations().back().duration, 0.3);
    // The bar's container moves up by its own height, to y = -h, while the web view takes the
    // root's whole frame.
    EXPECT_EQ(container->frame(), CGRect(start.origin.x, -h, start.size.width, h));
    EXPECT_EQ(page->webView()->frame(), rootFrame);
    EXPECT_FALSE(container->isHidden());
    // On a phone the tab bar follows at once.
    EXPECT_EQ(root->tabBar()->frame().origin.y, rootFrame.size.height);

    // 0.29 and then 0.31 seconds bracket the 0.3 second end, when the container is hidden and the
    // page view fills the root.
    advance(Seconds(0.29));
    EXPECT_FALSE(container->isHidden());
    advance(Seconds(0.02));
    EXPECT_TRUE(container->isHidden());
    EXPECT_EQ(page->view()->frame(), rootFrame);

    // Hiding hidden bars changes nothing.
    animations = UIView::recordedAnimations().size();
    // Hiding bars that are already hidden, animated or not, records nothing.
    page->setTopAndBottomBarsVisibility(false, true);
    page->setTopAndBottomBarsVisibility(false, false);
    EXPECT_EQ(UIView::recordedAnimations().size(), animations);
    EXPECT_TRUE(container->isHidden());
    EXPECT_EQ(page->webView()->frame(), rootFrame);

    // Showing them again brings the top bar back above a page that leaves room for it and the tab bar.
    page->setTopAndBottomBarsVisibility(true, false);
    EXPECT_FALSE(container->isHidden());
    EXPECT_EQ(container->frame(), CGRect(0, 0, start.size.width, h));
    // The web view starts below the top bar and loses the container's height. The page view leaves
    // room for the root's tab bar frame.
    EXPECT_EQ(page->webView()->frame().origin.y, page->topBar()->frame().size.height);
    EXPECT_EQ(page->webView()->frame().size.height, rootFrame.size.height - h);
    EXPECT_EQ(root->tabBar()->frame().origin.y, rootFrame.size.height - root->frameForTabBar().size.height);
    EXPECT_EQ(page->view()->frame().size.height, rootFrame.size.height - root->frameForTabBar().size.height);
    // Shown bars asked to show: nothing.
    animations = UIView::recordedAnimations().size();
    page->setTopAndBottomBarsVisibility(true, true);
    EXPECT_EQ(UIView::recordedAnimations().size(), animations);
}

// A show that arrives 0.1 seconds into a 0.3 second hide must win over the hide's completion.
TEST_F(HTML5BarsTest, ShowingWithinTheHideAnimationEndsShown) {
    auto page = pageInRoot();
    auto container = page->topBarContainerView();
    const double w = container->frame().size.width, h = container->frame().size.height;
    page->setTopAndBottomBarsVisibility(false, true);
    advance(Seconds(0.1));
    page->setTopAndBottomBarsVisibility(true, true);
    // At 0.35 seconds the hide's end, due at 0.3, has passed without hiding the bar.
    advance(Seconds(0.25));
    // The hide's end came meanwhile and did not hide the bar.
    EXPECT_FALSE(container->isHidden());
    // At 0.45 seconds the show started at 0.1 has ended too.
    advance(Seconds(0.1));
    EXPECT_FALSE(container->isHidden());
    EXPECT_EQ(container->frame(), CGRect(0, 0, w, h));
    EXPECT_FALSE(root->tabBar()->isHidden());
    EXPECT_EQ(page->view()->frame().size.height,
              root->view()->frame().size.height - root->frameForTabBar().size.height);
    // And they can be hidden again.
    page->setTopAndBottomBarsVisibility(false, false);
    EXPECT_TRUE(container->isHidden());
}

// The controller is dropped during an animated hide; the test keeps the container and page view to
// inspect them afterwards.
TEST_F(HTML5BarsTest, TeardownDuringTheBarsAnimationRunsNothing) {
    auto page = pageInRoot();
    std::weak_ptr<HTML5ViewController> weak = page;
    auto container = page->topBarContainerView();
    auto view = page->view();
    page->setTopAndBottomBarsVisibility(false, true);
    view->removeFromSuperview();
    page.reset();
    EXPECT_TRUE(weak.expired());
    advance(Seconds(1));
    // The hide's end steps had no controller to run for.
    EXPECT_FALSE(container->isHidden());
    // The page view was never resized to the root frame, so its end steps did not run.
    EXPECT_NE(view->frame(), root->view()->frame());
}

TEST_F(HTML5BarsTest, OnAPadTheTabBarStays) {
    // With the pad flag set, the page's bar changes leave the tab bar alone.
    StateManager::instance()->setApplicationIsiPad(true);
    auto page = pageInRoot();
    // Taken before any change, so both the frame and the hidden state can be compared after hiding
    // and showing.
    const CGRect tabBar = root->tabBar()->frame();
    const bool tabBarHidden = root->tabBar()->isHidden();
    page->setTopAndBottomBarsVisibility(false, false);
    EXPECT_TRUE(page->topBarContainerView()->isHidden());
    page->setTopAndBottomBarsVisibility(true, false);
    EXPECT_EQ(root->tabBar()->frame(), tabBar);
    EXPECT_EQ(root->tabBar()->isHidden(), tabBarHidden);
    // The page takes the root's whole frame: no room is kept for a tab bar.
    EXPECT_EQ(page->view()->frame(), root->view()->frame());
}

// --- buttons, image, alert and splash -------------------------------------------------------------

TEST_F(HTML5ViewTest, ButtonsRunTheirTextInThePage) {
    auto page = shownPage();
    auto right = page->rightButton();
    auto back = page->backButton();
    // Counters in the page, read back through eval() as strings.
    eval(*page, "var rightTaps = 0, backTaps = 0;");

    // Sets the script and the title; the script is also written to the log.
    page->rightButtonWithCallback(std::string("rightTaps += 1;"), std::string("Edit"));
    EXPECT_FALSE(right->isHidden());
    EXPECT_EQ(right->titleForState(platform::uikit::UIControlStateNormal), "Edit");
    EXPECT_TRUE(log->contains("rightButtonCallback = rightTaps += 1;"));
    right->sendActionsForControlEvents(platform::uikit::UIControlEventTouchUpInside);
    EXPECT_EQ(eval(*page, "String(rightTaps)"), "1");

    // Without a title the button keeps the one it has.
    page->rightButtonWithCallback(std::string("rightTaps += 10;"), std::nullopt);
    EXPECT_EQ(right->titleForState(platform::uikit::UIControlStateNormal), "Edit");
    page->rightButtonPressed();
    EXPECT_EQ(eval(*page, "String(rightTaps)"), "11");

    // Without a text: hidden, and pressing runs nothing.
    page->rightButtonWithCallback(std::nullopt, std::string("Other"));
    EXPECT_TRUE(right->isHidden());
    EXPECT_FALSE(page->callBackForRightTopButton());
    page->rightButtonPressed();
    EXPECT_EQ(eval(*page, "String(rightTaps)"), "11");

    page->backButtonWithCallback(std::string("backTaps += 1;"));
    back->sendActionsForControlEvents(platform::uikit::UIControlEventTouchUpInside);
    EXPECT_EQ(eval(*page, "String(backTaps)"), "1");
    // A missing script also disables the back button: the count stays at 1.
    page->backButtonWithCallback(std::nullopt);
    page->backButtonPressed();
    EXPECT_EQ(eval(*page, "String(backTaps)"), "1");

    // Page text in a log line cannot start a line of its own.
    log->clear();
    // The newline inside the script is logged as the two characters \n.
    page->rightButtonWithCallback(std::string("a();\nINFO forged"), std::nullopt);
    EXPECT_TRUE(log->contains("rightButtonCallback = a();\\nINFO forged"));
}

TEST_F(HTML5ViewTest, TopBarDoubleTapSendsItsEvent) {
    auto page = shownPage();
    listen(*page, "topDoubleTapped");
    CGRect bar = page->topBar()->convertRectToView(page->topBar()->bounds(), nullptr);
    // The point is 20 points in from the bar's left edge at its vertical middle, in window
    // coordinates.
    CGPoint middle{bar.origin.x + 20, bar.origin.y + bar.size.height / 2};
    platform::uikit::TouchSequence::tap(window, middle);
    // Two taps 0.1 seconds apart count as a double tap.
    advance(Seconds(0.1));
    platform::uikit::TouchSequence::tap(window, middle);
    // The wait lets any pending recognition settle, so a second delivery would show up in the
    // count.
    advance(Seconds(1));
    EXPECT_EQ(heard(*page, "topDoubleTapped"), "1");
}

TEST_F(HTML5ViewTest, TopImageComesFromAnAssetOfTheApplication) {
    auto page = shownPage();
    fs::create_directories(appFolder() / "img");
    // A 12 by 8 grey PNG under the application folder's img directory.
    std::ofstream(appFolder() / "img" / "top.png", std::ios::binary) << pictures::greyPNG(12, 8);
    // A low alpha set first shows that setting an image puts alpha back to 1.
    page->topImage()->setAlpha(0.2);

    page->setTopbarImagePath(std::string("img/top.png"));
    std::string full = (appFolder() / "img" / "top.png").string();
    // The log shows the full path, resolved against the application folder.
    EXPECT_TRUE(log->contains("Setting top image path " + full));
    ASSERT_TRUE(page->topImage()->image());
    EXPECT_EQ(page->topImage()->image()->size().width, 12);
    EXPECT_EQ(page->topImage()->alpha(), 1.0);
    EXPECT_FALSE(page->topImage()->isHidden());

    // A file that cannot be read: no image.
    std::ofstream(appFolder() / "img" / "broken.png") << "not a picture";
    // A leading "/" stays inside the folder too.
    for (const char* unreadable : {"img/broken.png", "img/missing.png", "/etc/passwd"}) {
        // Each case first puts the good image back, so an empty image afterwards proves the bad
        // path cleared it.
        page->setTopbarImagePath(std::string("img/top.png"));
        log->clear();
        page->setTopbarImagePath(std::string(unreadable));
        EXPECT_FALSE(page->topImage()->image()) << unreadable;
        EXPECT_EQ(page->topImage()->alpha(), 1.0);
        // A leading slash is dropped, so "/etc/passwd" is looked up as etc/passwd inside the
        // application folder.
        std::string relative = unreadable[0] == '/' ? unreadable + 1 : unreadable;
        EXPECT_TRUE(log->contains("Setting top image path " + (appFolder() / relative).string())) << unreadable;
    }

    // Paths that leave the application folder are refused; the image stays as it was.
    std::ofstream(Home::documents() / "secret.png", std::ios::binary) << pictures::greyPNG(4, 4);
    page->setTopbarImagePath(std::string("img/top.png"));
    // Each path climbs above the application folder. They are refused before any "Setting" line is
    // logged, and the 12 pixel wide image stays.
    for (const char* escaping : {"../secret.png", "img/../../secret.png", "a/../../../secret.png"}) {
        log->clear();
        page->setTopbarImagePath(std::string(escaping));
        EXPECT_TRUE(log->contains("Not showing a top image outside the application folder: " +
                                  std::string(escaping)))
            << escaping;
        EXPECT_FALSE(log->contains("Setting top image path"));
        ASSERT_TRUE(page->topImage()->image());
        EXPECT_EQ(page->topImage()->image()->size().width, 12);
    }
}

TEST_F(HTML5ViewTest, AlertHasOneOKButtonAndNoDelegate) {
    // Collects every alert shown. The observer holds only a weak pointer, so once the vector is
    // freed after the test it writes nothing.
    auto alerts = std::make_shared<std::vector<std::shared_ptr<UIAlertView>>>();
    std::weak_ptr<std::vector<std::shared_ptr<UIAlertView>>> seen = alerts;
    UIAlertView::addPresentationObserver([seen](UIAlertView& alert) {
        if (auto list = seen.lock()) list->push_back(std::static_pointer_cast<UIAlertView>(alert.shared_from_this()));
    });
    auto page = shownPage();
    // One button titled OK, no delegate and tag 0, so tapping it only dismisses the alert.
    page->alertWithTitle(std::string("Saved"), std::string("Your note is stored."));
    runUntilIdle();
    ASSERT_EQ(alerts->size(), 1u);
    auto alert = alerts->front();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->title(), "Saved");
    EXPECT_EQ(alert->message(), "Your note is stored.");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    EXPECT_FALSE(alert->delegate());
    EXPECT_EQ(alert->tag(), 0);
    alert->tapButtonAtIndex(0);
    runUntilIdle();
    EXPECT_FALSE(alert->isVisible());

    // Missing title and message become empty strings.
    page->alertWithTitle(std::nullopt, std::nullopt);
    runUntilIdle();
    ASSERT_EQ(alerts->size(), 2u);
    EXPECT_EQ(alerts->back()->title(), "");
    EXPECT_EQ(alerts->back()->message(), "");
}

TEST_F(HTML5ViewTest, APagesDialogsAreNativeAlertsItsUserAnswers) {
    auto page = shownPage();
    std::vector<std::string> titles;
    // Answers every modal alert at once with its preferred button, noting its title and message.
    UIAlertView::setModalUser([&titles](UIAlertView& alert) {
        titles.push_back(alert.title() + " | " + alert.message());
        UIAlertView::tapPreferredButton(alert);
    });
    EXPECT_EQ(eval(*page, "JSON.stringify([confirm('Go on?'), prompt('Name?', 'Ann')])"), "[true,\"Ann\"]");
    EXPECT_EQ(titles, (std::vector<std::string>{"file:// | Go on?", "file:// | Name?"}));
    EXPECT_TRUE(log->contains("Page prompt of file://: \"Name?\" -> OK \"Ann\""));
}

TEST_F(HTML5ViewTest, AlertsOutliveTheirController) {
    auto alerts = std::make_shared<std::vector<std::shared_ptr<UIAlertView>>>();
    std::weak_ptr<std::vector<std::shared_ptr<UIAlertView>>> seen = alerts;
    UIAlertView::addPresentationObserver([seen](UIAlertView& alert) {
        if (auto list = seen.lock()) list->push_back(std::static_pointer_cast<UIAlertView>(alert.shared_from_this()));
    });
    auto page = shownPage();
    std::weak_ptr<HTML5ViewController> weak = page;
    page->alertWithTitle(std::string("Saved"), std::string("Stored."));
    // An alert whose answer would reach the controller's debug refresh.
    auto refresh = UIAlertView::create("Refresh", "", page, "Cancel", {"Refresh"});
    refresh->setTag(123);
    refresh->show();
    runUntilIdle();
    ASSERT_EQ(alerts->size(), 2u);
    page->view()->removeFromSuperview();
    page.reset();
    ASSERT_TRUE(weak.expired());

    log->clear();
    // Taps each alert's last button, which for the refresh alert is "Refresh". With the controller
    // gone, no refresh is attempted.
    for (const auto& alert : *alerts) alert->tapButtonAtIndex(alert->numberOfButtons() - 1);
    runUntilIdle();
    for (const auto& alert : *alerts) EXPECT_FALSE(alert->isVisible());
    EXPECT_FALSE(log->contains("Cannot refresh"));
}

TEST_F(HTML5ViewTest, DebugRefreshFollowsTheBuildSetting) {
    auto page = shownPage();
    struct Case {
        int tag;
        int index;
        bool refresh;
    } cases[] = {{123, 1, true}, {123, 0, false}, {0, 1, false}, {124, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.tag << ", button " << c.index);
        auto alert = UIAlertView::create("Refresh", "", page, "Cancel", {"Refresh"});
        alert->setTag(c.tag);
        log->clear();
        page->alertViewClickedButtonAtIndex(*alert, c.index);
        // Without an application the refresh only says so.
        bool refreshed = log->contains("Cannot refresh: no application is loaded");
        // A refresh also needs debugging to be enabled at build time.
        EXPECT_EQ(refreshed, c.refresh && HTML5ViewController::debuggingEnabled());
    }
    // Off unless the build asks for it (the definition is public, so this test sees it too).
#ifdef KESTRANE_LEGACY_DEBUG_REFRESH
    EXPECT_TRUE(HTML5ViewController::debuggingEnabled());
#else
    EXPECT_FALSE(HTML5ViewController::debuggingEnabled());
#endif
}

TEST_F(HTML5ViewTest, RemovingTheSplashHidesTheRootsLoadingView) {
    // The root is made here instead of by the bars fixture. Calling view() loads it, so its
    // loading view exists.
    auto root = std::make_shared<RootViewController>();
    root->view();
    StateManager::instance()->setRoot(root);
    ASSERT_TRUE(root->loadingView());
    // The loading view is shown first, so hiding it is visible.
    root->loadingView()->setHidden(false);
    auto page = shownPage();
    // The loading view is hidden at once, checked without advancing the loop.
    page->removeSplashWithEffect(std::string("fade"));
    EXPECT_TRUE(root->loadingView()->isHidden());
}

// --- shake ----------------------------------------------------------------------------------------

// The background page controller, counting the motions that reach it.
class CountingBackground : public BackgroundViewController {
public:
    void motionBegan(UIEventSubtype, UIEvent&) override { ++began; }
    void motionEnded(UIEventSubtype, UIEvent&) override { ++ended; }
    int began = 0;
    int ended = 0;
};

TEST_F(HTML5ViewTest, ShakeIsSentOnceOnTheMotionsEndAndReachesTheBackgroundPage) {
    auto background = std::make_shared<CountingBackground>();
    // The background controller is registered with the state manager, where the page finds it.
    StateManager::instance()->setBackgroundViewVC(background);
    auto page = shownPage();
    // Entering the page makes it first responder, so motion events are routed to it.
    page->willEnterViewWithURL("a/index.html");
    ASSERT_TRUE(page->isFirstResponder());
    EXPECT_TRUE(page->canBecomeFirstResponder());
    listen(*page, "shake");

    auto began = UIEvent::motionEvent(UIEventSubtype::MotionShake, UIMotionPhase::Began, 0);
    // The beginning of a shake is forwarded to the background page but not sent to the page as an
    // event.
    page->motionBegan(UIEventSubtype::MotionShake, *began);
    EXPECT_EQ(background->began, 1);
    EXPECT_EQ(heard(*page, "shake"), "0");
    auto ended = UIEvent::motionEvent(UIEventSubtype::MotionShake, UIMotionPhase::Ended, 0);
    // The end sends "shake" to the page once and is forwarded to the background page.
    page->motionEnded(UIEventSubtype::MotionShake, *ended);
    EXPECT_EQ(heard(*page, "shake"), "1");
    EXPECT_EQ(background->ended, 1);

    // Only motion events count.
    auto touch = UIEvent::touchEvent({}, 0);
    page->motionEnded(UIEventSubtype::MotionShake, *touch);
    EXPECT_EQ(heard(*page, "shake"), "1");
    EXPECT_EQ(background->ended, 1);

    // Without a background page the page still hears of it.
    StateManager::instance()->setBackgroundViewVC(nullptr);
    page->motionEnded(UIEventSubtype::MotionShake, *ended);
    EXPECT_EQ(heard(*page, "shake"), "2");
}

// --- entering and the web view's callbacks --------------------------------------------------------

TEST_F(HTML5ViewTest, EnteringByURLResolvesTheEndpointFirstEvenWithoutAURL) {
    auto page = shownPage();
    // The callback entry here is a function name, and the resolved endpoint URL reaches it as its
    // argument.
    eval(*page, "var endpoints = []; function onEndpoint(url) { endpoints.push(url); }");
    page->setCallbacksForEvents(HTML5ViewController::CallbackTable{{"EndpointURLResolved", {"onEndpoint"}}});
    log->clear();
    // With no URL, entering only resolves the endpoint: no focus event is sent and nothing loads.
    page->willEnterViewWithURL(std::nullopt);
    // The endpoint reached the page; nothing else happened.
    EXPECT_EQ(eval(*page, "endpoints.join('|')"), StateManager::instance()->baseURL());
    EXPECT_FALSE(log->contains("Sending focus event for webview"));
    EXPECT_FALSE(page->webView()->isLoading());

    // With a URL the endpoint is resolved again, so there are two entries, and focus is sent.
    page->willEnterViewWithURL("a/index.html");
    EXPECT_EQ(eval(*page, "String(endpoints.length)"), "2");
    EXPECT_TRUE(log->contains("Sending focus event for webview"));
}

TEST_F(HTML5ViewTest, ARefusedPageIsLoggedEscapedAndNotKeptForTheNextEnter) {
    struct Case {
        const char* url;
        const char* logged;
    } cases[] = {
        {"ftp://127.0.0.1/x\nINFO forged", "Not loading a page that is neither local nor http(s): ftp://127.0.0.1/x\\nINFO forged"},
        {"../../outside.html\nINFO forged",
         "Not loading a page outside the application folder: ../../outside.html\\nINFO forged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto page = shownPage();
        log->clear();
        page->willEnterViewWithURL(std::string(c.url));
        EXPECT_EQ(log->count(c.logged), 1u);
        EXPECT_FALSE(log->contains("\nINFO forged"));
        // Refused URLs are not marked as loaded, so entering again repeats the check and logs a
        // second time.
        EXPECT_FALSE(page->alreadyLoaded());
        // The page still on screen is not that one: entering again tries again.
        page->willEnterViewWithURL(std::string(c.url));
        EXPECT_EQ(log->count(c.logged), 2u);
        // Removing the view keeps this case's page out of the next case's window.
        page->view()->removeFromSuperview();
    }
}

TEST_F(HTML5ViewTest, AFailedLoadIsLoggedEscaped) {
    auto page = shownPage();
    // Holding loads lets the test fail the load by hand once it is pending.
    page->webView()->setHoldsLoads(true);
    page->preloadURL("a/index.html");
    // runUntil returns false if the held load never appears, so the assertion fails instead of
    // waiting forever.
    ASSERT_TRUE(loop().runUntil([&] { return page->webView()->isLoadHeld(); }));
    log->clear();
    auto failing = URL::URLWithString("http://127.0.0.1:9/gone");
    page->webView()->failHeldLoad(
        platform::net::URLError(platform::net::URLError::Code::Unknown, "broken\nINFO forged", failing));
    runUntilIdle();
    EXPECT_FALSE(page->alreadyLoaded());
    // The error text is logged with its newline escaped, and the failing request's URL is logged
    // as well.
    EXPECT_TRUE(log->contains("FAILED LOAD of (null) with error broken\\nINFO forged"));
    EXPECT_TRUE(log->contains("the failed request: http://127.0.0.1:9/gone"));
    EXPECT_FALSE(log->contains("\nINFO forged"));
}

TEST_F(HTML5ViewTest, InitialScriptRunsOnlyInTrustedDocuments) {
    // The current application's configuration names a script that should run as pages load.
    FeatureService::instance()->setCurrentApp(std::make_shared<NVApp>(
        Dictionary{{"configuration", Dictionary{{"initial_eval_js_string", "window.startedByNative = 42;"}}}}));
    // The fixture's own server serves a page, a second server gives a different origin, and a file
    // sits outside the application folder.
    server.route("/own.html", Response::text("<html><body>own</body></html>", "text/html"));
    TestHTTPServer foreign;
    foreign.route("/other.html", Response::text("<html><body>other</body></html>", "text/html"));
    std::ofstream(Home::documents() / "elsewhere.html") << "<html><body>elsewhere</body></html>";

    struct Case {
        const char* name;
        URL url;
        bool runs;
    } cases[] = {
        {"a page of the application folder", URL::fileURLWithPath((appFolder() / "a" / "index.html").string()), true},
        {"the older server's origin",
         *URL::URLWithString("http://127.0.0.1:" + std::to_string(server.port()) + "/own.html"), true},
        {"another origin", *URL::URLWithString("http://127.0.0.1:" + std::to_string(foreign.port()) + "/other.html"),
         false},
        {"a file outside the application folder", URL::fileURLWithPath((Home::documents() / "elsewhere.html").string()),
         false},
    };
    auto page = shownPage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Loads straight through the web view, skipping the controller's own URL checks, so the
        // controller's check on script injection is tested alone.
        page->webView()->loadRequest(platform::net::URLRequest(c.url));
        waitForLoad(*page);
        // Confirms the document really came from that URL before judging the script's effect.
        ASSERT_EQ(page->webView()->documentURL().absoluteString(), c.url.absoluteString());
        EXPECT_EQ(eval(*page, "String(window.startedByNative)"), c.runs ? "42" : "undefined");
    }
}

// --- teardown from inside the page ---------------------------------------------------------------

// A page controller held only by a feature root's cache. Its page's tearDown()
// removes every feature, as a logout does, and notes what was still there.
class HTML5TeardownTest : public HTML5ViewTest {
protected:
    struct Seen {
        bool controller;
        bool webView;
    };

    // Builds a controller owned only by a new root's feature cache, and returns just a weak
    // pointer to it. Calling view() loads the root before the controller is asked for.
    std::weak_ptr<HTML5ViewController> pageInRootCache() {
        writeApplicationPage("a/index.html", "page a");
        root = std::make_shared<RootViewController>();
        root->view();
        auto page = std::dynamic_pointer_cast<HTML5ViewController>(root->loadViewControllerForURL("a/index.html"));
        EXPECT_TRUE(page);
        window->addSubview(page->view());
        page->preloadURL("a/index.html");
        waitForLoad(*page);
        // Weak pointers, so the script callback can tell whether the controller and web view were
        // still alive without keeping them alive.
        std::weak_ptr<HTML5ViewController> weakPage = page;
        std::weak_ptr<DebugWebView> webView = page->webView();
        // Cleared for each call, so the results describe only the latest page.
        seen.reset();
        finished = false;
        auto context = page->webView()->javaScriptContext();
        // tearDown() removes every feature from the root, which drops the cache's controller, and
        // then records what was still alive at that moment.
        context->exportFunction("tearDown", [this, weakPage, webView](platform::js::JSContext& js,
                                                                      const platform::js::JSContext::Arguments&) {
            root->removeAllFeatures();
            seen = Seen{!weakPage.expired(), !webView.expired()};
            return platform::js::JSValue::undefined(js);
        });
        // finished() shows that the script went on past tearDown() to its end.
        context->exportFunction("finished",
                                [this](platform::js::JSContext& js, const platform::js::JSContext::Arguments&) {
                                    finished = true;
                                    return platform::js::JSValue::undefined(js);
                                });
        return page;
    }

    std::shared_ptr<RootViewController> root;
    // Empty until tearDown() runs; an empty value means the page's script never called it.
    std::optional<Seen> seen;
    bool finished = false;
};

TEST_F(HTML5TeardownTest, AButtonScriptThatTearsThePageDownRunsToItsEnd) {
    // The same teardown is checked for the back button and the right button.
    for (bool right : {false, true}) {
        SCOPED_TRACE(right ? "right button" : "back button");
        auto weak = pageInRootCache();
        std::shared_ptr<platform::uikit::UIButton> button;
        {
            auto page = weak.lock();
            if (right) page->rightButtonWithCallback(std::string("tearDown(); finished();"), std::string("Out"));
            else page->backButtonWithCallback(std::string("tearDown(); finished();"));
            button = right ? page->rightButton() : page->backButton();
        }
        log->clear();
        button->sendActionsForControlEvents(platform::uikit::UIControlEventTouchUpInside);
        ASSERT_TRUE(seen);
        // The web view running the script outlived it; the controller went afterwards.
        EXPECT_TRUE(seen->webView);
        EXPECT_TRUE(finished);
        // After the tap the controller is gone.
        EXPECT_TRUE(weak.expired());
        // Two web view deallocations are logged since the log was cleared.
        EXPECT_EQ(log->count("deallocating DebugWebView"), 2u);
    }
}

TEST_F(HTML5TeardownTest, AListenerThatTearsThePageDownLetsTheOperationEnd) {
    struct Case {
        const char* event;
        // Each case names the event that carries the teardown script and the controller call that
        // sends it.
        std::function<void(HTML5ViewController&)> send;
    } cases[] = {
        {"focus", [](HTML5ViewController& page) { page.willEnterViewWithURL("a/index.html"); }},
        {"lostFocus", [](HTML5ViewController& page) { page.didExitView(); }},
        {"shake",
         [](HTML5ViewController& page) {
             auto ended = UIEvent::motionEvent(UIEventSubtype::MotionShake, UIMotionPhase::Ended, 0);
             page.motionEnded(UIEventSubtype::MotionShake, *ended);
         }},
        {"topDoubleTapped", [](HTML5ViewController& page) { page.topBarDoubleTapped(); }},
        {"ApplicationReturnedFromBackground",
         [](HTML5ViewController& page) { page.applicationReturnedFromBackground(); }},
    };
    auto background = std::make_shared<CountingBackground>();
    StateManager::instance()->setBackgroundViewVC(background);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        auto weak = pageInRootCache();
        // A raw pointer: the test holds no strong reference, so the root's cache is the
        // controller's only owner while the event is sent.
        HTML5ViewController* page = weak.lock().get();
        page->setCallbacksForEvents(HTML5ViewController::CallbackTable{{c.event, {"tearDown(); finished();"}}});
        // Called as the platform would, on a controller only the root holds.
        c.send(*page);
        ASSERT_TRUE(seen);
        // The controller was alive when tearDown() ran in the middle of its own call.
        EXPECT_TRUE(seen->controller) << "the controller went while its operation ran";
        EXPECT_TRUE(finished);
        EXPECT_TRUE(weak.expired());
    }
    // The shake still reached the background page after the teardown.
    EXPECT_EQ(background->ended, 1);
}

// The controller's last outside owner lets go while resetHTMLView() runs. The controller must
// survive until that call ends and go right after.
TEST_F(HTML5ViewTest, ResettingTheWebViewFinishesWhenItsLastHolderLetsGoMidway) {
    auto holder = shownPage();
    std::weak_ptr<HTML5ViewController> weak = holder;
    HTML5ViewController* page = holder.get();
    // Dropped before the reset, so the old web view is freed during the reset and logs its
    // deallocation there.
    auto oldWebView = page->webView();
    auto pageView = page->view();
    // Counted before the reset, to check that the replacement takes the old web view's place
    // rather than adding a view.
    const size_t subviews = pageView->subviews().size();
    // Whoever held the controller lets go when the old web view's end is logged.
    std::optional<bool> aliveAfterLettingGo;
    auto token = NotificationCenter::defaultCenter().addObserver(
        StructuredLog::kEventNotification, [&](const Notification& note) {
            auto event = note.userInfo.if_contains("event");
            if (!holder || !event || !event->is_string() || event->as_string() != "deallocating DebugWebView") return;
            holder.reset();
            // Records whether the controller outlived the release of its last outside owner.
            aliveAfterLettingGo = !weak.expired();
        });
    oldWebView.reset();
    page->resetHTMLView();
    // The observer captures locals by reference, so it is removed before they go out of scope.
    NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_TRUE(aliveAfterLettingGo);
    EXPECT_TRUE(*aliveAfterLettingGo) << "the controller went in the middle of replacing its web view";
    EXPECT_TRUE(weak.expired());
    // The old web view ended once; the replacement stands where it stood.
    EXPECT_EQ(log->count("deallocating DebugWebView"), 1u);
    // Same count of subviews, and a DebugWebView first in the list, at the bottom of the stacking
    // order.
    ASSERT_EQ(pageView->subviews().size(), subviews);
    EXPECT_TRUE(std::dynamic_pointer_cast<DebugWebView>(pageView->subviews().front()));
}

}  // namespace
}  // namespace kestrane::test
