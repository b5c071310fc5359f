/*
 * Tests how the manager hands a preview link to the start preview page: the page gets the link in
 * boot.links exactly 2.0 s after its load finishes. The link takes this path whether the page was
 * already shown or is created after a running application is stopped. In edge mode the created
 * page is the root's child, and with legacymode set it is kept in the state. receivedLinks reads
 * boot.links back through JSON. The second test checks that a page torn down before the delay gets
 * nothing.
 */
#include "platform/foundation/UserDefaults.h"
#include "platform/web/UIWebView.h"
#include "runtime/core/ManagerTest.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using platform::uikit::UIViewController;

class PreviewHandOverTest : public ManagerTest {
protected:
    // A failed parse or a value that is not an array gives an empty list, and an entry that is not
    // a string shows as "?", so it can never equal a real link.
    static std::vector<std::string> receivedLinks(const std::shared_ptr<StartPreviewController>& page) {
        std::vector<std::string> links;
        auto parsed = parseJSON(page->webView()->stringByEvaluatingJavaScriptFromString("JSON.stringify(boot.links)"));
        if (parsed && parsed->is_array())
            for (const auto& link : parsed->as_array()) links.push_back(stringValue(link).value_or("?"));
        return links;
    }
};

TEST_F(PreviewHandOverTest, LinkReachesThePageTwoSecondsAfterItsLoadFinished) {
    // A link holding a quote, and a backslash and U+2028 as the URL keeps them (percent-encoded).
    URL link = URL::URLWithString("norvalis://?id=5&hash=it's%5Cx%E2%80%A8y").value();
    const std::string expected = link.absoluteString();
    // Checks that the quote survives in absoluteString, so the case really puts it into the script
    // that carries the link.
    ASSERT_NE(expected.find('\''), std::string::npos);

    struct Case {
        const char* name;
        bool pageShown;
        bool edgeMode;
    } cases[] = {
        {"page shown", true, true},
        {"no page, edge mode on", false, true},
        {"no page, edge mode off", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "legacymode" holds the opposite of edge mode.
        UserDefaults::standard().setBool("legacymode", !c.edgeMode);
        // Each case clears the preview page, the state's controller and the root's children, so it
        // starts from nothing shown.
        manager()->setStartPreviewController(nullptr);
        state()->setStartPreviewViewVC(nullptr);
        root->removeAllChildViewControllers();
        root->cleanUpViews();
        // An application runs when no page is shown.
        if (!c.pageShown) {
            // The application always starts with legacymode off, and the case's setting is
            // restored afterwards, so only the preview sees it.
            UserDefaults::standard().setBool("legacymode", false);
            ASSERT_TRUE(startAndLoad(*demoApplication()));
            UserDefaults::standard().setBool("legacymode", !c.edgeMode);
        }
        // The earlier page is kept only when one is shown, to check that the preview reuses it.
        auto earlier = c.pageShown ? shownPage() : nullptr;
        auto background = backgroundPage();

        // The new page's load is held: the 2.0 s count only starts when it finishes.
        platform::web::UIWebView::setHoldsLoadsByDefault(true);
        manager()->previewApplicationByURL(link);
        platform::web::UIWebView::setHoldsLoadsByDefault(false);
        auto page = manager()->startPreviewController();
        ASSERT_TRUE(page);
        if (c.pageShown) {
            EXPECT_EQ(page, earlier);
        } else {
            // What ran is stopped and the page replaces it.
            EXPECT_TRUE(root->allWebViewControllers().empty());
            EXPECT_FALSE(root->tabBarController());
            EXPECT_FALSE(backgroundPage());
            EXPECT_FALSE(background->webView());
            ASSERT_TRUE(loop().runUntil([&] { return page->webView() && page->webView()->isLoadHeld(); }));
            EXPECT_TRUE(page->view()->superview());
            if (c.edgeMode) {
                EXPECT_EQ(root->childViewControllers(), std::vector<std::shared_ptr<UIViewController>>{page});
                EXPECT_FALSE(state()->startPreviewViewVC());
            } else {
                EXPECT_TRUE(root->childViewControllers().empty());
                EXPECT_EQ(state()->startPreviewViewVC(), page);
            }
            // Five seconds pass while the load is held, which shows the 2.0 s delay does not count
            // from the preview call.
            advance(Seconds(5));
            EXPECT_TRUE(receivedLinks(page).empty()) << "the link came before the page had loaded";
            page->webView()->finishHeldLoad();
            waitForLoad(page);
        }
        // At 1.9 s there is no link, at 2.0 s there is one, and 10 s later there is still exactly
        // one, so it is delivered once.
        advance(Seconds(1.9));
        EXPECT_TRUE(receivedLinks(page).empty());
        advance(Seconds(0.1));
        EXPECT_EQ(receivedLinks(page), std::vector<std::string>{expected});
        advance(Seconds(10));
        EXPECT_EQ(receivedLinks(page), std::vector<std::string>{expected});
        // The same literal carries them raw as well.
        const std::string raw = "it's\\x\u2028y\"";
        page->webView()->stringByEvaluatingJavaScriptFromString(StartPreviewController::connectByLinkScript(raw));
        EXPECT_EQ(receivedLinks(page), (std::vector<std::string>{expected, raw}));
        page->die();
    }
}

TEST_F(PreviewHandOverTest, PageThatDiedBeforeTheLinkWasDueGetsNothing) {
    auto page = shownPage();
    auto webView = page->webView();
    manager()->previewApplicationByURL(*URL::URLWithString("norvalis://?id=1"));
    // An application starts meanwhile: its start tears the page down.
    ASSERT_TRUE(startAndLoad(*demoApplication()));
    // The local webView outlives the page's hold on it, so the check after the delay can still run
    // its script.
    EXPECT_FALSE(page->webView());
    advance(Seconds(3));
    // Three seconds is past the 2.0 s delay, and boot.links stays empty.
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("JSON.stringify(boot.links)"), "[]");
}

}  // namespace
}  // namespace kestrane::test
