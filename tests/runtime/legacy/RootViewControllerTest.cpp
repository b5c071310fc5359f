/*
 * Tests the legacy root view controller: the layout of its view on phone and pad, its cache of
 * page controllers by key, animated transitions between pages, navigation by feature and by URL
 * with a bounded history, the tab bar, showing and hiding the bottom bar, tearing all pages down,
 * and the login overlay. RecordingRoot makes RecordingPage controllers, which append each enter
 * and exit call from the root to one shared journal, with the page view's center and alpha at that
 * moment. The fixture writes one page per name into the application folder. Animations end only
 * when advance() moves the test clock past their duration.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/foundation/Home.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIView.h"
#include "runtime/legacy/DebugWebView.h"
#include "runtime/legacy/HTML5ViewController.h"
#include "runtime/legacy/LegacyTest.h"
#include "runtime/legacy/LoginViewController.h"
#include "runtime/legacy/NVFeature.h"
#include "runtime/legacy/NVTabItem.h"
#include "runtime/legacy/RootViewController.h"
#include "support/PictureFiles.h"

namespace kestrane::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;
using platform::uikit::CGPoint;
using platform::uikit::CGRect;
using platform::uikit::UITabBar;
using platform::uikit::UIView;
using platform::uikit::UIViewAnimationRecord;

// What the root tells a page, with where the page's view stood at that moment.
struct Call {
    // The page's identity, compared by address only.
    const void* page;
    std::string what;
    // Where the page's view stood, and how opaque it was, when the root made the call. This is how
    // the tests see the start state of a transition.
    CGPoint center;
    double alpha;
};
using Journal = std::vector<Call>;

// A real page controller that also writes down the root's calls.
class RecordingPage : public HTML5ViewController {
public:
    // The journal is shared with the RecordingRoot that made this page, so every page of one root
    // writes into a single vector in call order.
    explicit RecordingPage(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}

    // The call is noted before the base runs, so the snapshot shows the view as the root placed it
    // for the transition, not after the base class has acted.
    void willEnterView(const std::shared_ptr<NVFeature>& feature) override {
        note("willEnter");
        HTML5ViewController::willEnterView(feature);
    }
    void willEnterViewWithURL(const std::optional<std::string>& url) override {
        note("willEnter");
        HTML5ViewController::willEnterViewWithURL(url);
    }
    // These two calls are only recorded. The base willExitView and didEnterView do not run for
    // recording pages.
    void willExitView() override { note("willExit"); }
    void didEnterView() override { note("didEnter"); }
    // The call is noted before the base handling, so the entry exists even when the base tears
    // state down.
    void didExitView() override {
        note("didExit");
        HTML5ViewController::didExitView();
    }

private:
    // The cast makes the recorded address equal to the HTML5ViewController pointer that page()
    // returns, so find and callsOf can match calls to pages by address.
    void note(const std::string& what) {
        auto v = view();
        journal_->push_back({static_cast<const HTML5ViewController*>(this), what, v->center(), v->alpha()});
    }
    std::shared_ptr<Journal> journal_;
};

class RecordingRoot : public RootViewController {
public:
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();

protected:
    // The index is ignored. Every controller this root makes is a RecordingPage writing to the
    // root's journal, and the caching and navigation stay the base root's own.
    std::shared_ptr<BaseViewController> makeViewController(size_t) const override {
        return std::make_shared<RecordingPage>(journal);
    }
};

class RootViewControllerTest : public LegacyTest {
protected:
    void SetUp() override {
        LegacyTest::SetUp();
        // One folder per feature name and tab target used below. The text "page <name>" lets a
        // test check which document a web view loaded.
        for (const char* name : {"home", "news", "shop", "a", "b", "u"})
            writePage(std::string(name) + "/index.html", std::string("page ") + name);
    }

    void writePage(const std::string& relative, const std::string& text) {
        fs::path file = appFolder() / relative;
        fs::create_directories(file.parent_path());
        // A minimal document whose paragraph text later appears in the web view's documentText.
        std::ofstream(file) << "<html><body><p>" << text << "</p></body></html>";
    }

    // Only the id and the name are set. The page cache is keyed by the id, so two records with one
    // id share a page.
    static std::shared_ptr<NVFeature> feature(int64_t id, const std::string& name) {
        auto made = std::make_shared<NVFeature>();
        made->setFeatureId(id);
        made->setName(name);
        return made;
    }

    static std::shared_ptr<NVTabItem> tabItem(const std::string& title, const std::string& identifier,
                                              const std::string& target, const std::string& image) {
        return std::make_shared<NVTabItem>(Dictionary{{NVTabItem::kNameKey, title},
                                                      {NVTabItem::kIdentifierKey, identifier},
                                                      {NVTabItem::kTargetURLKey, target},
                                                      {NVTabItem::kImagePathKey, image}});
    }

    // Loading the view up front builds the content view, tab bar and loading view before any test
    // touches them. Root can be RecordingRoot.
    template <typename Root = RootViewController>
    std::shared_ptr<Root> makeRoot() {
        auto root = std::make_shared<Root>();
        root->view();
        return root;
    }

    // The key is either an int64_t feature id or a string identifier, which are separate keys.
    // Gives nullptr when nothing is cached for the key or the controller is not an HTML5 page.
    static std::shared_ptr<HTML5ViewController> page(const RootViewController& root,
                                                     const RootViewController::Key& key) {
        auto it = root.controllers().find(key);
        return it == root.controllers().end() ? nullptr : std::dynamic_pointer_cast<HTML5ViewController>(it->second);
    }

    // Lets every page load end, then the loop settle.
    void settle(const RootViewController& root) {
        // The assertion fails if the run ends while any cached page's web view is still loading.
        ASSERT_TRUE(loop().runUntil([&] {
            for (const auto& [key, controller] : root.controllers()) {
                auto html = std::dynamic_pointer_cast<HTML5ViewController>(controller);
                // A controller with no web view counts as done.
                if (html && html->webView() && html->webView()->isLoading()) return false;
            }
            return true;
        }));
        // Draining the loop afterwards also runs the work that the finished loads queued.
        runUntilIdle();
    }

    // Gives the call names one page received, in journal order, for comparing whole sequences.
    static std::vector<std::string> callsOf(const Journal& journal, const void* page) {
        std::vector<std::string> out;
        for (const auto& call : journal)
            if (call.page == page) out.push_back(call.what);
        return out;
    }
    // Gives the first matching call, or nullptr. The tests use it to check that a call has not
    // happened yet.
    static const Call* find(const Journal& journal, const void* page, const std::string& what) {
        for (const auto& call : journal)
            if (call.page == page && call.what == what) return &call;
        return nullptr;
    }
    // Gives the position in the parent's subviews, or -1 if the view is not there. A higher index
    // draws above, which is how "above" and "below" are decided.
    static ptrdiff_t indexIn(const UIView& parent, const std::shared_ptr<UIView>& view) {
        const auto& subviews = parent.subviews();
        auto at = std::find(subviews.begin(), subviews.end(), view);
        return at == subviews.end() ? -1 : at - subviews.begin();
    }
    // Empty when the web view has no request yet.
    static std::string pageURL(const HTML5ViewController& page) {
        const auto& request = page.webView()->request();
        return request ? request->url().absoluteString() : "";
    }
};

// --- the interface file and the cache ------------------------------------------------------------

TEST_F(RootViewControllerTest, RootViewHasContentTabBarAndLoadingImage) {
    auto root = makeRoot();
    auto view = root->view();
    // The phone layout: 320 by 480 points.
    EXPECT_EQ(view->frame(), CGRect(0, 0, 320, 480));
    ASSERT_TRUE(root->contentView() && root->tabBar() && root->loadingView());
    EXPECT_EQ(root->contentView()->superview(), view);
    // The content area ends where the tab bar begins, so the bar's height is taken off the
    // 480-point height.
    EXPECT_EQ(root->contentView()->frame(), CGRect(0, 0, 320, 480 - UITabBar::kHeight));
    EXPECT_EQ(root->tabBar()->frame(), CGRect(0, 480 - UITabBar::kHeight, 320, UITabBar::kHeight));
    // The root is the tab bar's delegate, so item taps reach it.
    EXPECT_EQ(root->tabBar()->delegate().get(), static_cast<platform::uikit::UITabBarDelegate*>(root.get()));
    // The loading image covers the screen, above everything else.
    EXPECT_EQ(view->subviews().back(), root->loadingView());
    // The loading view is the last subview, so it draws on top, and it fills the bounds.
    EXPECT_EQ(root->loadingView()->frame(), view->bounds());
    EXPECT_TRUE(root->controllers().empty());
    EXPECT_TRUE(root->viewStack().empty());
    EXPECT_EQ(root->controllerNibNames(), (std::vector<std::string>{"HTML5View", "AppSelectionViewController"}));
    EXPECT_EQ(root->frameForTabBar(), root->tabBar()->frame());
    // A root whose view was never loaded gives a zero rect rather than a bar frame.
    EXPECT_EQ(RootViewController().frameForTabBar(), CGRect());
}

TEST_F(RootViewControllerTest, PadBuildsTheLargerRootView) {
    // The idiom is set before the root is made, so the pad layout (768 by 1004) is chosen when the
    // view loads.
    platform::uikit::UIDevice::currentDevice()->setUserInterfaceIdiom(platform::uikit::UIUserInterfaceIdiom::Pad);
    auto root = makeRoot();
    EXPECT_EQ(root->nibName(), "RootView_iPad");
    EXPECT_EQ(root->view()->frame(), CGRect(0, 0, 768, 1004));
    EXPECT_EQ(root->tabBar()->frame().origin.y, 1004 - UITabBar::kHeight);
    EXPECT_EQ(root->screenSize(), platform::uikit::CGSize(768, 1004));
}

TEST_F(RootViewControllerTest, CacheMakesOnePageControllerPerKeyAndKeepsNumbersApartFromTexts) {
    auto root = makeRoot();
    auto byFeature = root->loadViewControllerForFeature(*feature(7, "home"));
    ASSERT_TRUE(std::dynamic_pointer_cast<HTML5ViewController>(byFeature));
    EXPECT_EQ(byFeature->nibName(), "HTML5View");
    // A different record with the same id 7 gets the cached controller, because the key is the id
    // alone and not the record.
    EXPECT_EQ(root->loadViewControllerForFeature(*feature(7, "other record")), byFeature);
    // The identifier "7" is not the feature id 7.
    auto byText = root->loadViewControllerForId("7");
    // The text "7" and the number 7 are different keys, so they get separate controllers.
    EXPECT_NE(byText, byFeature);
    EXPECT_EQ(root->loadViewControllerForId("7"), byText);
    // Lookup by URL uses the same string key as lookup by identifier.
    EXPECT_EQ(root->loadViewControllerForURL("7"), byText);
    EXPECT_EQ(root->controllers().size(), 2u);
    // A feature without an id has no page.
    EXPECT_FALSE(root->loadViewControllerForFeature(NVFeature(Dictionary{{"name", "home"}})));
    EXPECT_TRUE(log->contains("A feature without an id has no page"));
}

// A controller is cached before the view exists.
TEST_F(RootViewControllerTest, ControllersMadeBeforeTheViewLoadsStayCached) {
    auto root = std::make_shared<RootViewController>();
    auto made = root->loadViewControllerForId("early");
    // Loading the view keeps that cache entry rather than rebuilding it.
    root->view();
    EXPECT_EQ(root->controllers().size(), 1u);
    EXPECT_EQ(root->loadViewControllerForId("early"), made);
}

TEST_F(RootViewControllerTest, PortraitOnly) {
    auto root = makeRoot();
    using O = platform::uikit::UIInterfaceOrientation;
    EXPECT_EQ(root->supportedInterfaceOrientations(), platform::uikit::UIInterfaceOrientationMaskPortrait);
    struct Case {
        O orientation;
        bool allowed;
    } cases[] = {
        {O::Portrait, true}, {O::PortraitUpsideDown, false}, {O::LandscapeLeft, false}, {O::LandscapeRight, false}};
    for (const auto& c : cases)
        EXPECT_EQ(root->shouldAutorotateToInterfaceOrientation(c.orientation), c.allowed)
            << static_cast<int>(c.orientation);
    EXPECT_EQ(root->screenSize(), platform::uikit::CGSize(320, 480));
}

// --- transitions ---------------------------------------------------------------------------------

TEST_F(RootViewControllerTest, TransitionTable) {
    // The size of the content area. For example, C is (160, (480 − bar height) / 2). An off-screen
    // start at 1.5 × W puts the view's center at 480, so it sits just right of the visible width.
    const double W = 320, H = 480 - UITabBar::kHeight;
    const CGPoint C(W / 2, H / 2);
    struct Case {
        int t;
        CGPoint inStart;
        double inStartAlpha;
        // The incoming view's start center and alpha, how it is stacked against the outgoing view,
        // the outgoing view's end state, and the code stored for going back. For example, code 5
        // brings the new page in from the right (x = 480) and slides the old one to x = −160. Its
        // reverse, 6, slides the other way.
        const char* placement;  // "above", "below" or "gone" (the outgoing view left inside the animation)
        CGPoint outEnd;
        double outEndAlpha;
        int reverse;
    } cases[] = {
        {0, C, 1, "gone", C, 1, 0},
        {5, {1.5 * W, H / 2}, 1, "above", {-W / 2, H / 2}, 1, 6},
        {9, C, 0, "above", C, 1, 18},
        {10, {1.5 * W, H / 2}, 1, "above", C, 1, 11},
        {14, C, 1, "below", {-W / 2, H / 2}, 1, 15},
        {18, C, 1, "below", C, 0, 9},
        {19, C, 0, "below", C, 0, 19},
        {20, C, 1, "below", C, 1, 0},
        // The rest of the table.
        {6, {-W / 2, H / 2}, 1, "above", {1.5 * W, H / 2}, 1, 5},
        {7, {W / 2, 1.5 * H}, 1, "above", {W / 2, -H / 2}, 1, 8},
        {8, {W / 2, -H / 2}, 1, "above", {W / 2, 1.5 * H}, 1, 7},
        {11, {-W / 2, H / 2}, 1, "above", C, 1, 10},
        {12, {W / 2, -H / 2}, 1, "above", C, 1, 19},
        {13, {W / 2, 1.5 * H}, 1, "above", C, 1, 13},
        {15, C, 1, "below", {1.5 * W, H / 2}, 1, 14},
        {16, C, 1, "below", {W / 2, -H / 2}, 1, 17},
        {17, C, 1, "below", {W / 2, 1.5 * H}, 1, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "transition " << c.t);
        // A fresh root for each case, so the stack and journal start empty.
        auto root = makeRoot<RecordingRoot>();
        auto& journal = *root->journal;
        auto first = feature(1, "home"), second = feature(2, "news");
        // Default arguments, then a settle, so the first page is fully loaded and on screen before
        // the transition under test.
        ASSERT_TRUE(root->navigateToFeature(first));
        settle(*root);
        auto out = page(*root, int64_t(1));
        // Drops the first navigation's calls, leaving only those of the transition under test.
        journal.clear();

        // Half a second with transition code c.t.
        ASSERT_TRUE(root->navigateToFeature(second, 0.5f, c.t));
        auto in = page(*root, int64_t(2));
        ASSERT_TRUE(in && out);
        auto content = root->contentView();

        // The start, as the pages saw it when told of the transition.
        const Call* entering = find(journal, in.get(), "willEnter");
        const Call* exiting = find(journal, out.get(), "willExit");
        ASSERT_TRUE(entering && exiting);
        EXPECT_EQ(entering->center, c.inStart);
        EXPECT_EQ(entering->alpha, c.inStartAlpha);
        EXPECT_EQ(exiting->center, C);
        EXPECT_EQ(exiting->alpha, 1);
        // The incoming view is sized to the content area before it is placed.
        EXPECT_EQ(in->view()->frame().size, content->bounds().size);

        // Placement and the end state.
        std::string placement = !out->view()->superview()                                        ? "gone"
                                : indexIn(*content, in->view()) > indexIn(*content, out->view()) ? "above"
                                                                                                 : "below";
        EXPECT_EQ(placement, c.placement);
        // Right after the call the incoming view already holds its end values. Only the recorded
        // animation carries the timing.
        EXPECT_EQ(in->view()->center(), C);
        EXPECT_EQ(in->view()->alpha(), 1);
        if (out->view()->superview()) {
            EXPECT_EQ(out->view()->center(), c.outEnd);
            EXPECT_EQ(out->view()->alpha(), c.outEndAlpha);
        }

        // The entry records the reverse and the time.
        ASSERT_EQ(root->viewStack().size(), 2u);
        EXPECT_EQ(root->viewStack().back()->transition(), c.reverse);
        EXPECT_EQ(root->viewStack().back()->time(), 0.5f);
        EXPECT_EQ(root->viewStack().back()->feature(), second);

        // The animation: 0.5 s, a platform transition of the content view for 0-4.
        const auto& records = UIView::recordedAnimations();
        // Searches from the newest record for a name starting with "RootViewTransition". rfind at
        // position 0 is a prefix test.
        auto animation = std::find_if(records.rbegin(), records.rend(), [&](const UIViewAnimationRecord& r) {
            return r.name.rfind("RootViewTransition", 0) == 0;
        });
        ASSERT_NE(animation, records.rend());
        EXPECT_EQ(animation->duration, 0.5);
        // The codes in this table set no platform transition bits. Codes 1 to 4 are tested
        // separately.
        EXPECT_EQ(animation->options & platform::uikit::UIViewAnimationOptionTransitionMask, 0u);

        // The end handler runs when the animation ends, not before.
        advance(std::chrono::milliseconds(490));
        EXPECT_FALSE(find(journal, in.get(), "didEnter"));
        EXPECT_FALSE(find(journal, out.get(), "didExit"));
        advance(std::chrono::milliseconds(20));
        EXPECT_TRUE(find(journal, in.get(), "didEnter"));
        EXPECT_TRUE(find(journal, out.get(), "didExit"));
        // Once the animation ends, the outgoing view is gone and the content area holds only the
        // incoming view.
        EXPECT_FALSE(out->view()->superview());
        EXPECT_EQ(content->subviews(), std::vector<std::shared_ptr<UIView>>{in->view()});
        // Lets the second page finish loading before this case's root is dropped.
        settle(*root);
    }
}

TEST_F(RootViewControllerTest, PlatformTransitionsOfTheContentView) {
    using T = platform::uikit::UIViewAnimationOptions;
    struct Case {
        int t;
        unsigned option;
    } cases[] = {{1, T::UIViewAnimationOptionTransitionFlipFromLeft},
                 {2, T::UIViewAnimationOptionTransitionFlipFromRight},
                 {3, T::UIViewAnimationOptionTransitionCurlUp},
                 {4, T::UIViewAnimationOptionTransitionCurlDown}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        // Codes 1 to 4 map to the flip and curl transitions, recorded against the content view
        // itself rather than against the pages.
        auto root = makeRoot();
        ASSERT_TRUE(root->navigateToFeature(feature(1, "home")));
        runUntilIdle();
        ASSERT_TRUE(root->navigateToFeature(feature(2, "news"), 0.25f, c.t));
        const auto& record = UIView::recordedAnimations().back();
        EXPECT_EQ(record.kind, UIViewAnimationRecord::Kind::Transition);
        EXPECT_EQ(record.view.lock(), root->contentView());
        EXPECT_EQ(record.options & platform::uikit::UIViewAnimationOptionTransitionMask, c.option);
        // The outgoing page left inside the animation.
        EXPECT_FALSE(page(*root, int64_t(1))->view()->superview());
        // 300 ms passes the 0.25 s duration, so the transition finishes before the next case.
        advance(std::chrono::milliseconds(300));
        settle(*root);
    }
}

TEST_F(RootViewControllerTest, PageThatFadedOutComesBackOpaque) {
    auto root = makeRoot();
    auto home = feature(1, "home"), news = feature(2, "news");
    ASSERT_TRUE(root->navigateToFeature(home));
    runUntilIdle();
    // Code 18 with zero duration leaves home's view at alpha 0.
    ASSERT_TRUE(root->navigateToFeature(news, 0, 18));  // home fades out
    runUntilIdle();
    EXPECT_EQ(page(*root, int64_t(1))->view()->alpha(), 0);
    // Showing home again with the default transition has to reset its alpha to 1, or it would come
    // back invisible.
    ASSERT_TRUE(root->navigateToFeature(home));
    runUntilIdle();
    EXPECT_EQ(page(*root, int64_t(1))->view()->alpha(), 1);
    settle(*root);
}

TEST_F(RootViewControllerTest, NavigationBeforeTheLastEndedLeavesOnlyTheLastPage) {
    auto root = makeRoot<RecordingRoot>();
    ASSERT_TRUE(root->navigateToFeature(feature(1, "home")));
    // No time passes between these calls, so each new transition starts while the previous one is
    // still running.
    ASSERT_TRUE(root->navigateToFeature(feature(2, "news"), 0.5f, 5));
    ASSERT_TRUE(root->navigateToFeature(feature(3, "shop"), 0.5f, 5));
    advance(std::chrono::seconds(1));
    auto home = page(*root, int64_t(1)), news = page(*root, int64_t(2)), shop = page(*root, int64_t(3));
    EXPECT_EQ(root->contentView()->subviews(), std::vector<std::shared_ptr<UIView>>{shop->view()});
    auto& journal = *root->journal;
    // Home and news each entered and then left without ever hearing didEnter, because a newer
    // navigation overtook each of them.
    EXPECT_EQ(callsOf(journal, home.get()), (std::vector<std::string>{"willEnter", "willExit", "didExit"}));
    EXPECT_EQ(callsOf(journal, news.get()), (std::vector<std::string>{"willEnter", "willExit", "didExit"}));
    // Only the page on screen is told it entered.
    EXPECT_EQ(callsOf(journal, shop.get()), (std::vector<std::string>{"willEnter", "didEnter"}));
    settle(*root);
}

TEST_F(RootViewControllerTest, RootReleasedDuringATransitionLetsItsPagesGo) {
    auto root = makeRoot<RecordingRoot>();
    ASSERT_TRUE(root->navigateToFeature(feature(1, "home")));
    settle(*root);
    ASSERT_TRUE(root->navigateToFeature(feature(2, "news"), 0.5f, 5));
    // The journal is held outside the root, so it can still be read after the root is gone.
    auto journal = root->journal;
    std::weak_ptr<RootViewController> weakRoot = root;
    std::vector<std::weak_ptr<BaseViewController>> pages;
    for (const auto& [key, controller] : root->controllers()) pages.push_back(controller);
    journal->clear();

    // Dropping the only strong reference frees the root and every cached page, even with an
    // animation pending. The animation holds none of them.
    root.reset();
    EXPECT_TRUE(weakRoot.expired());
    for (const auto& weak : pages) EXPECT_TRUE(weak.expired());
    // The animation's end finds nothing to finish.
    advance(std::chrono::seconds(1));
    runUntilIdle();
    EXPECT_TRUE(journal->empty());
}

TEST_F(RootViewControllerTest, PageShownWhenTheHistoryWasClearedLeavesOnTheNextNavigation) {
    auto root = makeRoot<RecordingRoot>();
    ASSERT_TRUE(root->navigateToFeature(feature(1, "home")));
    settle(*root);
    auto home = page(*root, int64_t(1));
    // Registers a JavaScript handler for the page's lostFocus event.
    home->addEventListener(std::string("lostFocus"), std::string("onLostFocus"), false);
    // Clearing the history empties the stack and the current feature but leaves the page's view in
    // place.
    root->clearViewStack();
    EXPECT_TRUE(root->viewStack().empty());
    EXPECT_FALSE(root->currentFeature());
    // Still on screen until something else is shown.
    EXPECT_EQ(root->contentView()->subviews(), std::vector<std::shared_ptr<UIView>>{home->view()});
    root->journal->clear();
    log->clear();

    // Code 14 puts the incoming page below the page still on screen and slides that page out to
    // the left.
    ASSERT_TRUE(root->navigateToFeature(feature(2, "news"), 0.5f, 14));
    auto news = page(*root, int64_t(2));
    // Treated as the page left: the incoming page goes below it for a slide out.
    EXPECT_LT(indexIn(*root->contentView(), news->view()), indexIn(*root->contentView(), home->view()));
    advance(std::chrono::seconds(1));
    settle(*root);
    EXPECT_EQ(root->contentView()->subviews(), std::vector<std::shared_ptr<UIView>>{news->view()});
    // Home gets only the exit calls, since it was already on screen.
    EXPECT_EQ(callsOf(*root->journal, home.get()), (std::vector<std::string>{"willExit", "didExit"}));
    // Leaving also fires the page's lostFocus handler once.
    EXPECT_EQ(log->count("Calling javascript event: onLostFocus"), 1u);
    ASSERT_EQ(root->viewStack().size(), 1u);
    // The cleared history is not restored, so the single new entry has nothing behind it.
    EXPECT_FALSE(root->goBack());

    // Cleared again and the same page shown once more: it does not leave for itself.
    root->clearViewStack();
    root->journal->clear();
    ASSERT_TRUE(root->navigateToFeature(feature(2, "news")));
    settle(*root);
    // The page already on screen is not told to exit before it enters again.
    EXPECT_EQ(callsOf(*root->journal, news.get()), (std::vector<std::string>{"willEnter", "didEnter"}));
    EXPECT_EQ(root->contentView()->subviews(), std::vector<std::shared_ptr<UIView>>{news->view()});
}

// --- feature and URL navigation ------------------------------------------------------------------

TEST_F(RootViewControllerTest, SameFeatureAgainIsRefused) {
    auto root = makeRoot();
    auto home = feature(1, "home");
    ASSERT_TRUE(root->navigateToFeature(home));
    runUntilIdle();
    log->clear();
    // The exact same record is refused.
    EXPECT_FALSE(root->navigateToFeature(home));
    // Another record of the same feature (a refreshed document) is the same page.
    EXPECT_FALSE(root->navigateToFeature(feature(1, "home")));
    // Each refusal is logged, and neither adds a stack entry or detaches the page.
    EXPECT_EQ(log->count("targetFeature is currentFeature. Do nothing."), 2u);
    EXPECT_EQ(root->viewStack().size(), 1u);
    EXPECT_EQ(root->currentFeature(), home);
    EXPECT_TRUE(page(*root, int64_t(1))->view()->superview());
    settle(*root);
}

TEST_F(RootViewControllerTest, TabTapsABA) {
    auto root = makeRoot();
    root->setTabItems(FeatureService::TabItems{tabItem("A", "tab-a", "a/index.html", "none.png"),
                                               tabItem("B", "tab-b", "b/index.html", "none.png")});
    // What the state manager does for a tap on tab i.
    auto tap = [&](size_t i, const std::string& identifier, const std::string& url) {
        // A tap only changes the bar's selection. The navigation is a separate call, as the state
        // manager makes it.
        root->tabBar()->tapItemAtIndex(i);
        EXPECT_TRUE(root->navigateToFeatureWithURL(url, identifier));
        settle(*root);
    };
    tap(0, "tab-a", "a/index.html");
    tap(1, "tab-b", "b/index.html");
    EXPECT_EQ(root->getSelectedIndex(), 1u);
    // Handlers for A gaining focus and B losing it, so the third tap can show both events firing.
    page(*root, std::string("tab-a"))->addEventListener(std::string("focus"), std::string("onFocusA"), false);
    page(*root, std::string("tab-b"))->addEventListener(std::string("lostFocus"), std::string("onLostFocusB"), false);
    log->clear();
    tap(0, "tab-a", "a/index.html");

    // Tapping A again pushes a new entry rather than going back to the first one.
    ASSERT_EQ(root->viewStack().size(), 3u);
    std::vector<std::string> identifiers;
    for (const auto& entry : root->viewStack()) identifiers.push_back(entry->identifier());
    EXPECT_EQ(identifiers, (std::vector<std::string>{"tab-a", "tab-b", "tab-a"}));
    // Navigation by URL sets no current feature.
    EXPECT_FALSE(root->currentFeature());
    auto a = page(*root, std::string("tab-a")), b = page(*root, std::string("tab-b"));
    // A's page is on top, showing A.
    EXPECT_EQ(root->contentView()->subviews(), std::vector<std::shared_ptr<UIView>>{a->view()});
    // The relative target resolves under the application folder.
    EXPECT_TRUE(pageURL(*a).ends_with("/Application/a/index.html")) << pageURL(*a);
    EXPECT_NE(a->webView()->documentText().find("page a"), std::string::npos) << a->webView()->documentText();
    // B heard that it lost focus; A got focus again.
    EXPECT_FALSE(b->view()->superview());
    // Each event fires exactly once on the switch back.
    EXPECT_EQ(log->count("Calling javascript event: onLostFocusB"), 1u);
    EXPECT_EQ(log->count("Calling javascript event: onFocusA"), 1u);
    EXPECT_EQ(root->getSelectedIndex(), 0u);
}

TEST_F(RootViewControllerTest, URLNavigationToTheLastIdentifierIsRefused) {
    auto root = makeRoot();
    ASSERT_TRUE(root->navigateToFeatureWithURL("a/index.html", "tab-a"));
    runUntilIdle();
    log->clear();
    // Sameness is decided by the identifier alone. A different URL under the last identifier is
    // still refused.
    EXPECT_FALSE(root->navigateToFeatureWithURL("b/index.html", "tab-a"));
    EXPECT_TRUE(log->contains("targetFeature is currentFeature. Do nothing."));
    ASSERT_EQ(root->viewStack().size(), 1u);
    // The entry and the page keep the first URL.
    EXPECT_EQ(root->viewStack().back()->url(), "a/index.html");
    settle(*root);
    EXPECT_TRUE(pageURL(*page(*root, std::string("tab-a"))).ends_with("/a/index.html"));
}

TEST_F(RootViewControllerTest, URLNavigationWithoutURLOrIdentifierIsRefused) {
    auto root = makeRoot();
    struct Case {
        std::string url, identifier;
    } cases[] = {{"", "tab-a"}, {"a/index.html", ""}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + "|" + c.identifier);
        log->clear();
        // Both overloads refuse the same cases. The second takes a time and a transition code,
        // both 0 here.
        EXPECT_FALSE(root->navigateToFeatureWithURL(c.url, c.identifier));
        EXPECT_FALSE(root->navigateToFeatureWithURL(c.url, 0, 0, c.identifier));
        // Each refusal logs one line, so each case gives two.
        EXPECT_EQ(log->count("Cannot navigate by URL without both a URL and an identifier"), 2u);
    }
    // Refused navigations create no entry, no controller and no view.
    EXPECT_TRUE(root->viewStack().empty());
    EXPECT_TRUE(root->controllers().empty());
    EXPECT_TRUE(root->contentView()->subviews().empty());
    EXPECT_FALSE(root->navigateToFeature(nullptr));
}

TEST_F(RootViewControllerTest, GoBackWithOneEntry) {
    auto root = makeRoot();
    // An empty history also refuses.
    EXPECT_FALSE(root->goBack());
    ASSERT_TRUE(root->navigateToFeature(feature(1, "home")));
    runUntilIdle();
    log->clear();
    // One entry is not enough to go back. Going back needs an entry below the current one.
    EXPECT_FALSE(root->goBack());
    EXPECT_TRUE(log->contains("There's no view where to go back"));
    EXPECT_EQ(root->viewStack().size(), 1u);
    settle(*root);
}

TEST_F(RootViewControllerTest, GoBackThroughAMixedHistory) {
    auto root = makeRoot<RecordingRoot>();
    auto home = feature(1, "home"), shop = feature(3, "shop");
    ASSERT_TRUE(root->navigateToFeature(home));
    runUntilIdle();
    // The query string is part of the stored URL.
    ASSERT_TRUE(root->navigateToFeatureWithURL("u/index.html?from=home", "u"));
    runUntilIdle();
    ASSERT_TRUE(root->navigateToFeature(shop));
    settle(*root);
    auto homePage = page(*root, int64_t(1)), urlPage = page(*root, std::string("u")),
         shopPage = page(*root, int64_t(3));

    // Back to the URL entry: that identifier's page, with its URL again.
    root->journal->clear();
    // Going back drops the shop entry and shows the entry below it, reusing the page cached under
    // "u".
    ASSERT_TRUE(root->goBack());
    settle(*root);
    ASSERT_EQ(root->viewStack().size(), 2u);
    EXPECT_EQ(root->viewStack()[0]->feature(), home);
    EXPECT_EQ(root->viewStack()[1]->identifier(), "u");
    EXPECT_EQ(root->viewStack()[1]->url(), "u/index.html?from=home");
    EXPECT_FALSE(root->currentFeature());
    EXPECT_EQ(root->contentView()->subviews(), std::vector<std::shared_ptr<UIView>>{urlPage->view()});
    // The page shown again gets the full enter pair, and the page left gets the exit pair.
    EXPECT_EQ(callsOf(*root->journal, urlPage.get()), (std::vector<std::string>{"willEnter", "didEnter"}));
    EXPECT_EQ(callsOf(*root->journal, shopPage.get()), (std::vector<std::string>{"willExit", "didExit"}));
    // The stored URL, query included, is loaded again.
    EXPECT_TRUE(pageURL(*urlPage).ends_with("/u/index.html?from=home")) << pageURL(*urlPage);

    // Back to the feature entry.
    ASSERT_TRUE(root->goBack());
    settle(*root);
    ASSERT_EQ(root->viewStack().size(), 1u);
    // Returning to a feature entry makes its feature current again.
    EXPECT_EQ(root->currentFeature(), home);
    EXPECT_EQ(root->contentView()->subviews(), std::vector<std::shared_ptr<UIView>>{homePage->view()});

    // Nothing further back.
    EXPECT_FALSE(root->goBack());
}

TEST_F(RootViewControllerTest, HistoryIsBounded) {
    auto root = makeRoot();
    auto a = feature(1, "home"), b = feature(2, "news");
    for (size_t i = 0; i < RootViewController::kMaxHistory + 5; ++i) {
        // Alternating a and b keeps each navigation different from the current one, so none of
        // them is refused as the same feature.
        ASSERT_TRUE(root->navigateToFeature(i % 2 ? b : a));
        runUntilIdle();
    }
    // The stack stops at kMaxHistory entries however many navigations happen.
    EXPECT_EQ(root->viewStack().size(), RootViewController::kMaxHistory);
    // The last of the 105 navigations showed `a`.
    EXPECT_EQ(root->currentFeature(), a);
    // Without an animated transition each outgoing view is removed, so only one page view stays
    // attached.
    EXPECT_EQ(root->contentView()->subviews().size(), 1u);
    root->clearViewStack();
    EXPECT_TRUE(root->viewStack().empty());
    EXPECT_FALSE(root->currentFeature());
    settle(*root);
}

// --- tab bar -------------------------------------------------------------------------------------

TEST_F(RootViewControllerTest, TabItemsWithAndWithoutImages) {
    fs::create_directories(appFolder() / "icons");
    // A real 30 by 30 PNG inside the application folder, which the first item should load.
    std::ofstream(appFolder() / "icons" / "a.png", std::ios::binary) << pictures::greyPNG(30, 30);
    // A file outside the application folder, aimed at by C's relative path. It must not be loaded
    // even though it exists.
    std::ofstream(home->path() / "outside.png", std::ios::binary) << pictures::greyPNG(30, 30);
    auto root = makeRoot();
    root->setTabItems(FeatureService::TabItems{
        tabItem("A", "tab-a", "a/index.html", "icons/a.png"),
        tabItem("B", "tab-b", "b/index.html", "icons/missing.png"),
        tabItem("C", "tab-c", "u/index.html", "../../outside.png"),
        std::make_shared<NVTabItem>(Dictionary{{NVTabItem::kNameKey, "D"}}),
    });
    const auto& items = root->tabBar()->items();
    ASSERT_EQ(items.size(), 4u);
    std::vector<std::string> titles;
    for (size_t i = 0; i < items.size(); ++i) {
        titles.push_back(items[i]->title());
        // Each item's tag is its index in the list.
        EXPECT_EQ(items[i]->tag(), static_cast<int>(i));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"A", "B", "C", "D"}));
    ASSERT_TRUE(items[0]->image());
    EXPECT_EQ(items[0]->image()->size(), platform::uikit::CGSize(30, 30));
    // Missing, outside the application folder, or not given: no image, an ERROR line naming the path.
    for (size_t i = 1; i < 4; ++i) EXPECT_FALSE(items[i]->image()) << i;
    std::vector<std::string> errors;
    for (const auto& line : log->lines())
        if (line.level == LogLevel::Error && line.message.find("bottom bar image missing") != std::string::npos)
            errors.push_back(line.message.substr(line.message.find("] ") + 2));
    EXPECT_EQ(errors, (std::vector<std::string>{"bottom bar image missing. File path = icons/missing.png",
                                                "bottom bar image missing. File path = ../../outside.png",
                                                "bottom bar image missing. File path = (null)"}));
    // Setting items selects the first one.
    EXPECT_EQ(root->tabBar()->selectedItem(), items[0]);

    // No list clears both the items and the selection, and an empty list selects nothing.
    root->setTabItems(std::nullopt);
    EXPECT_TRUE(root->tabBar()->items().empty());
    EXPECT_FALSE(root->tabBar()->selectedItem());
    root->setTabItems(FeatureService::TabItems{});
    EXPECT_FALSE(root->tabBar()->selectedItem());
}

TEST_F(RootViewControllerTest, WithoutTabsTheTabStepIsSkipped) {
    auto root = makeRoot<RecordingRoot>();
    // With no tab items set, there is nothing for the tab-selection step to select.
    ASSERT_TRUE(root->navigateToFeatureWithURL("a/index.html", RootViewController::kFullScreenIdentifier));
    runUntilIdle();
    // The selection stays at its initial 0.
    EXPECT_EQ(root->getSelectedIndex(), 0u);
    auto shown = page(*root, std::string(RootViewController::kFullScreenIdentifier));
    // The page still gets its enter calls, in order.
    EXPECT_EQ(callsOf(*root->journal, shown.get()), (std::vector<std::string>{"willEnter", "didEnter"}));
    settle(*root);
}

TEST_F(RootViewControllerTest, BottomBarNotAnimated) {
    auto root = makeRoot();
    const double H = 480, barH = UITabBar::kHeight;
    struct Case {
        bool visible;
        double barY, contentHeight;
    } cases[] = {{false, H, H}, {true, H - barH, H - barH}, {false, H, H}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.visible);
        root->setBottomBarVisible(c.visible, false);
        EXPECT_EQ(root->tabBar()->frame(), CGRect(0, c.barY, 320, barH));
        EXPECT_EQ(root->contentView()->frame(), CGRect(0, 0, 320, c.contentHeight));
        // Left shown, below the bottom edge when not visible.
        EXPECT_FALSE(root->tabBar()->isHidden());
        EXPECT_EQ(root->frameForTabBar(), root->tabBar()->frame());
    }
}

TEST_F(RootViewControllerTest, BottomBarAnimated) {
    auto root = makeRoot();
    const double H = 480, barH = UITabBar::kHeight;
    const CGRect content = root->contentView()->frame();
    // The frame moves off screen at once. The 0.3 s animation only delays the hidden flag.
    root->setBottomBarVisible(false, true);
    EXPECT_EQ(root->tabBar()->frame(), CGRect(0, H, 320, barH));
    EXPECT_EQ(UIView::recordedAnimations().back().duration, 0.3);
    // 290 ms is short of the end, so the bar is not yet hidden. Another 20 ms passes it.
    advance(std::chrono::milliseconds(290));
    EXPECT_FALSE(root->tabBar()->isHidden());
    advance(std::chrono::milliseconds(20));
    EXPECT_TRUE(root->tabBar()->isHidden());
    // Unlike the unanimated hide, the animated hide leaves the content frame as it was.
    EXPECT_EQ(root->contentView()->frame(), content);

    // Showing clears the hidden flag at once, not when the animation ends.
    root->setBottomBarVisible(true, true);
    EXPECT_FALSE(root->tabBar()->isHidden());
    EXPECT_EQ(root->tabBar()->frame(), CGRect(0, H - barH, 320, barH));
    advance(std::chrono::milliseconds(400));
    EXPECT_FALSE(root->tabBar()->isHidden());

    // A slide out overtaken by a show: the bar stays shown.
    root->setBottomBarVisible(false, true);
    root->setBottomBarVisible(true, false);
    advance(std::chrono::milliseconds(400));
    EXPECT_FALSE(root->tabBar()->isHidden());
    EXPECT_EQ(root->tabBar()->frame(), CGRect(0, H - barH, 320, barH));

    // Sets the hidden flag directly, with no frame change tested.
    root->setTabBarHidden(true);
    EXPECT_TRUE(root->tabBar()->isHidden());
    root->setTabBarHidden(false);
    EXPECT_FALSE(root->tabBar()->isHidden());
}

// --- removing everything -------------------------------------------------------------------------

TEST_F(RootViewControllerTest, RemoveAllFeaturesTearsEveryPageDown) {
    auto root = makeRoot<RecordingRoot>();
    ASSERT_TRUE(root->navigateToFeature(feature(1, "home")));
    settle(*root);
    ASSERT_TRUE(root->navigateToFeatureWithURL("a/index.html", "tab-a"));
    settle(*root);
    // Caches a page for "tab-b" and preloads it without navigating, so one cached page has never
    // been shown.
    root->loadViewControllerForId("tab-b")->preloadURL("b/index.html");
    settle(*root);
    // A transition still running when everything goes.
    ASSERT_TRUE(root->navigateToFeature(feature(2, "news"), 0.5f, 5));
    std::vector<std::weak_ptr<BaseViewController>> pages;
    for (const auto& [key, controller] : root->controllers()) pages.push_back(controller);
    // Four controllers: home, tab-a, the preloaded tab-b, and news from the running transition.
    ASSERT_EQ(pages.size(), 4u);
    log->clear();
    root->journal->clear();

    root->removeAllFeatures();
    // Advancing past the interrupted animation's duration lets its end handler run, if any is
    // left.
    advance(std::chrono::seconds(1));
    settle(*root);
    EXPECT_TRUE(root->controllers().empty());
    EXPECT_TRUE(root->viewStack().empty());
    EXPECT_TRUE(root->contentView()->subviews().empty());
    // None of the old controllers outlives the reset.
    for (const auto& weak : pages) EXPECT_TRUE(weak.expired());
    // The old web views and the replacements made while resetting both end.
    EXPECT_EQ(log->count("deallocating DebugWebView"), 8u);
    // The interrupted transition finished nothing.
    EXPECT_TRUE(root->journal->empty());

    // A fresh start builds new pages.
    ASSERT_TRUE(root->navigateToFeature(feature(1, "home")));
    settle(*root);
    // The cache starts empty again, so exactly one new controller exists.
    EXPECT_EQ(root->controllers().size(), 1u);
    EXPECT_EQ(root->contentView()->subviews().size(), 1u);
}

// --- login overlay -------------------------------------------------------------------------------

TEST_F(RootViewControllerTest, SecondLoginOverlayReplacesTheFirst) {
    auto root = makeRoot();
    root->hideLoginView();  // nothing shown: nothing happens
    Dictionary info{{"link_types", Array{Dictionary{{"type", "anonymous"}}}}};
    // The overlay goes on the root's own view, above everything else, including the loading view.
    root->showLoginOptiosWithInfo(info);
    auto first = root->loginViewController();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->nibName(), "LoginView");
    EXPECT_EQ(first->view()->superview(), root->view());
    EXPECT_EQ(root->view()->subviews().back(), first->view());

    // Showing again builds a new controller and removes the first overlay, so exactly one overlay
    // is attached.
    root->showLoginOptiosWithInfo(info);
    auto second = root->loginViewController();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->view()->superview());
    EXPECT_EQ(second->view()->superview(), root->view());
    size_t overlays = std::count_if(root->view()->subviews().begin(), root->view()->subviews().end(),
                                    [&](const auto& v) { return v == first->view() || v == second->view(); });
    EXPECT_EQ(overlays, 1u);

    // Hiding detaches the view but keeps the controller reference.
    root->hideLoginView();
    EXPECT_FALSE(second->view()->superview());
    EXPECT_EQ(root->loginViewController(), second);
}

}  // namespace
}  // namespace kestrane::test
