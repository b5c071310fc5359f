/*
 * Tests the tab-bar calls a page sends to the runtime: the bar's style class, id and inline CSS,
 * the per-tab updateTabBar, updateTabs and updateTab calls, replaceTabs, selectTab and
 * hideTabBar/showTabBar. The fixture writes three icon files, starts an application with three
 * bottom bars, loads a stylesheet whose rules each set a distinct colour, and keeps the first
 * tab's page as the usual sender. Each test sends a call through send(), expects exactly one
 * answer, either ok() or refused() with a given text, and then reads the UIKit objects back
 * through bar(), item() and itemColor().
 */
#include <gmock/gmock.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/objrt/MessageSend.h"
#include "platform/objrt/Runtime.h"
#include "platform/style/StyleEngine.h"
#include "platform/style/StyleStylers.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UITabBarItem.h"
#include "platform/uikit/UIWindow.h"
#include "platform/web/UIWebView.h"
#include "runtime/api/RunningApplicationTest.h"
#include "runtime/core/NotificationNames.h"
#include "runtime/ui/LayerOptions.h"
#include "runtime/ui/Swizzler.h"
#include "runtime/ui/UIColorHexString.h"
#include "support/PictureFiles.h"
#include "support/TempDir.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::uikit;
using ::testing::ElementsAre;

// Builds the expected colour through the same hex parser the style rules use, so the expected and
// styled colours compare equal.
UIColor tabHex(const std::string& text) { return UIColorHexString::colorWithHexString(text); }

// Three tabs; the stylesheet knows a few classes of the bar and its items.
class TabBarCallsTest : public RunningApplicationTest {
protected:
    void SetUp() override {
        RunningApplicationTest::SetUp();
        // The two pictures differ in size (4 and 6 pixels wide) so a test can tell which file an
        // item shows by its width; broken.png holds text, not picture bytes, for the load-failure
        // test.
        writeFile(appFolder() / "icons/home.png", pictures::greyPNG(4, 4));
        writeFile(appFolder() / "icons/away.png", pictures::greyPNG(6, 6));
        writeFile(appFolder() / "icons/broken.png", "no picture");
        // Only the first bar names an image, so item 0 starts with home.png and items 1 and 2
        // start with none.
        start(Dictionary{{"bottom_bars", Array{Dictionary{{"target_url", "globals.html"}, {"title", "One"},
                                                          {"image_path", "icons/home.png"}},
                                               Dictionary{{"target_url", "second.html"}, {"title", "Two"}},
                                               Dictionary{{"target_url", "overwrite.html"}, {"title", "Three"}}}}});
        // Later tests index items 0 to 2 without checking, so a wrong count must stop the test
        // here.
        ASSERT_EQ(tabs()->viewControllers().size(), 3u);
        // Each rule sets a colour used nowhere else, so a read-back colour names the one rule that
        // applied; an empty error list shows every rule parsed.
        auto errors = platform::style::StyleEngine::shared()->loadUserStylesheet(
            "tab-bar.dark { background-color: #101010; }\n"
            "tab-bar.big { tint-color: #202020; }\n"
            "tab-bar#main { background-color: #303030; }\n"
            "tab-bar-item.hot { color: #404040; }\n"
            "tab-bar-item#first { color: #505050; }\n",
            "test.css");
        ASSERT_TRUE(errors.empty());
        first = pageOfTab(0);
    }
    std::shared_ptr<UITabBar> bar() { return tabs()->tabBar(); }
    std::shared_ptr<UITabBarItem> item(size_t index) { return screen(index)->tabBarItem(); }
    // Reads the title colour for the normal state, which is where the tests expect a tab-bar-item
    // colour rule to land.
    std::optional<UIColor> itemColor(size_t index) {
        return item(index)->titleTextAttributes(UIControlStateNormal).foregroundColor;
    }
    // Creates the missing icons/ folder before writing; the qualified test::writeFile call reaches
    // the namespace helper rather than this static member of the same name.
    static void writeFile(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        test::writeFile(path, bytes);
    }

    // The first tab's page, the sender for most calls in these tests.
    std::shared_ptr<WebViewController> first;
};

// --- the bar's style -----------------------------------------------------------------------------

TEST_F(TabBarCallsTest, AddingAClassTwiceReadsBackAsGivenAndRestylesTheBar) {
    EXPECT_THAT(send(first, "addTabBarStyleClass", Dictionary{{"styleClass", "dark"}}), ElementsAre(ok()));
    // Adding appends a space and the class to the current list, so the empty list becomes " dark";
    // the leading space is part of the expected value.
    EXPECT_EQ(bar()->styleClass(), " dark");
    // The dark rule's background-color shows up as the bar tint colour.
    EXPECT_EQ(bar()->barTintColor(), tabHex("#101010"));
    EXPECT_THAT(send(first, "addTabBarStyleClass", Dictionary{{"styleClass", "big"}}), ElementsAre(ok()));
    // The second add appends again: " dark" becomes " dark big".
    EXPECT_EQ(bar()->styleClass(), " dark big");
    // The big rule's tint-color sets tintColor, not barTintColor.
    EXPECT_EQ(bar()->tintColor(), tabHex("#202020"));

    // Setting replaces the whole list.
    EXPECT_THAT(send(first, "setTabBarStyleClass", Dictionary{{"styleClass", "plain"}}), ElementsAre(ok()));
    EXPECT_EQ(bar()->styleClass(), "plain");
    // An absent value is not applied, and the call still answers.
    EXPECT_THAT(send(first, "setTabBarStyleClass"), ElementsAre(ok()));
    // Sending with no parameters leaves the list that was set just before.
    EXPECT_EQ(bar()->styleClass(), "plain");
}

TEST_F(TabBarCallsTest, IdAndInlineDeclarationsStyleTheBar) {
    EXPECT_THAT(send(first, "setTabBarStyleId", Dictionary{{"styleId", "main"}}), ElementsAre(ok()));
    EXPECT_EQ(bar()->styleId(), "main");
    // The #main rule's background-color reaches the bar as soon as the id is set.
    EXPECT_EQ(bar()->barTintColor(), tabHex("#303030"));
    EXPECT_THAT(send(first, "setTabBarStyleCSS", Dictionary{{"styleCSS", "background-color: #606060;"}}),
                ElementsAre(ok()));
    EXPECT_EQ(bar()->styleCSS(), "background-color: #606060;");
    // Inline declarations win over the rule of the id.
    EXPECT_EQ(bar()->barTintColor(), tabHex("#606060"));
    // A value of the wrong kind changes nothing and ends nothing.
    EXPECT_THAT(send(first, "setTabBarStyleCSS", Dictionary{{"styleCSS", 12}}), ElementsAre(ok()));
    // The number 12 is not text, so the CSS from the previous call stays.
    EXPECT_EQ(bar()->styleCSS(), "background-color: #606060;");
}

// --- updateTabBar / updateTabs -------------------------------------------------------------------

TEST_F(TabBarCallsTest, FewerEntriesThanTabsLeaveTheRestAlone) {
    // Both method names run the same checks; the title carries the method's name, so the second
    // pass proves its own call changed item 0.
    for (const char* method : {"updateTabBar", "updateTabs"}) {
        SCOPED_TRACE(method);
        EXPECT_THAT(send(first, method,
                         Dictionary{{"tabs", Array{Dictionary{{"title", std::string(method) + " 1"}},
                                                   Dictionary{{"badge", "7"}}}}}),
                    ElementsAre(ok()));
        // The first entry holds only a title, so only that field of item 0 is expected to change.
        EXPECT_EQ(item(0)->title(), std::string(method) + " 1");
        EXPECT_EQ(item(1)->title(), "Two");
        // The second entry holds only a badge: item 1 keeps its title "Two" and gains badge "7".
        EXPECT_EQ(item(1)->badgeValue(), "7");
        EXPECT_EQ(item(2)->title(), "Three");
        // The third tab has no entry, so it keeps its start title and empty badge.
        EXPECT_EQ(item(2)->badgeValue(), "");
    }
}

TEST_F(TabBarCallsTest, MoreEntriesThanTabsAreIgnored) {
    Array entries;
    // Five entries for three tabs: T0 to T2 apply, T3 and T4 have no tab.
    for (int i = 0; i < 5; ++i) entries.push_back(Dictionary{{"title", str("T", i)}});
    EXPECT_THAT(send(first, "updateTabBar", Dictionary{{"tabs", entries}}), ElementsAre(ok()));
    // Extra entries add no tabs.
    EXPECT_EQ(tabs()->viewControllers().size(), 3u);
    EXPECT_EQ(item(0)->title(), "T0");
    EXPECT_EQ(item(2)->title(), "T2");
}

TEST_F(TabBarCallsTest, StyleKeysThenTitleImageAndBadge) {
    EXPECT_THAT(send(first, "updateTabBar",
                     Dictionary{{"tabs", Array{Dictionary{{"styleClass", "hot"},
                                                          {"title", "Hot"},
                                                          {"image_path", "icons/away.png"},
                                                          {"badge", "3"}},
                                               Dictionary{{"styleId", "first"}, {"styleCSS", "font-size: 9px;"}}}}}),
                ElementsAre(ok()));
    EXPECT_EQ(item(0)->styleClass(), "hot");
    EXPECT_EQ(itemColor(0), tabHex("#404040"));
    EXPECT_EQ(item(0)->title(), "Hot");
    // Asserts before the width check dereferences the image.
    ASSERT_TRUE(item(0)->image());
    // Width 6 identifies away.png; home.png would be 4.
    EXPECT_EQ(item(0)->image()->size().width, 6);
    // The same image serves as both the normal and the selected image.
    EXPECT_EQ(item(0)->selectedImage(), item(0)->image());
    EXPECT_EQ(item(0)->badgeValue(), "3");
    EXPECT_EQ(item(1)->styleId(), "first");
    EXPECT_EQ(item(1)->styleCSS(), "font-size: 9px;");
    // The #first rule colours item 1's title once the id is set through the list.
    EXPECT_EQ(itemColor(1), tabHex("#505050"));
    // Style keys alone leave the content as it was.
    EXPECT_EQ(item(1)->title(), "Two");

    // The empty text clears: the title, both images and the badge.
    EXPECT_THAT(send(first, "updateTabBar",
                     Dictionary{{"tabs", Array{Dictionary{{"title", ""}, {"image_path", ""}, {"badge", ""}}}}}),
                ElementsAre(ok()));
    // Only item 0 has an entry; each empty text clears its field.
    EXPECT_EQ(item(0)->title(), "");
    EXPECT_FALSE(item(0)->image());
    EXPECT_FALSE(item(0)->selectedImage());
    EXPECT_EQ(item(0)->badgeValue(), "");
    // An absent style key is not applied: the class stays.
    EXPECT_EQ(item(0)->styleClass(), "hot");
}

// The item is restyled with its new style keys before its title, image and badge
// change: what the engine sees of the item while it styles it tells the order.
TEST_F(TabBarCallsTest, TheStyleKeysComeBeforeTheContent) {
    using Children = std::vector<platform::style::StyleableChild>;
    using platform::style::TabBarItemStyler;
    namespace objrt = platform::objrt;
    // One record per call of the styler's child lookup, in the form class|title|badge|image.
    std::vector<std::string> seen;
    // The styler class must exist before a method can be added to it.
    auto cls = objrt::Runtime::instance()->classNamed(TabBarItemStyler::kClassName);
    ASSERT_NE(cls, nullptr);
    // The recorder captures the item's state at the moment the engine styles it, then returns what
    // a send of test_styleableChildren to the styler yields, so styling still gets its children.
    cls->addMethod("test_styleableChildren",
                   objrt::implementation<TabBarItemStyler, Children>([&](TabBarItemStyler& self) {
                       const auto& item = self.item();
                       seen.push_back(item->styleClass() + "|" + item->title() + "|" + item->badgeValue() + "|" +
                                      (item->image() ? "image" : "no image"));
                       return objrt::send<Children>(*objrt::Runtime::instance()->classNamed(TabBarItemStyler::kClassName),
                                                    self, "test_styleableChildren");
                   }),
                   "@@:");
    // Swaps the recorder in under the selector the style engine calls on each element styler.
    Swizzler::swizzleMethodFromClass(cls, platform::style::ElementStyler::kStyleableChildren, "test_styleableChildren");
    // Drops any records made before the call under test, so front() is the first styling of this
    // update.
    seen.clear();
    EXPECT_THAT(send(first, "updateTabBar",
                     Dictionary{{"tabs", Array{Dictionary{{"styleClass", "hot"},
                                                          {"title", "Hot"},
                                                          {"image_path", ""},
                                                          {"badge", "3"}}}}}),
                ElementsAre(ok()));
    ASSERT_FALSE(seen.empty());
    // The first record already has class hot but still shows title One, no badge and the home
    // image, so styling ran before the title, badge and image changed.
    EXPECT_EQ(seen.front(), "hot|One||image");
    EXPECT_EQ(item(0)->title(), "Hot");
    EXPECT_EQ(item(0)->badgeValue(), "3");
    // The empty image_path still took effect after the styling.
    EXPECT_FALSE(item(0)->image());
}

TEST_F(TabBarCallsTest, ImagesThatCannotBeLoadedLeaveNoImage) {
    // A file of non-picture bytes, a file that does not exist, and a path that leaves the
    // application folder.
    for (const char* path : {"icons/broken.png", "icons/missing.png", "../../outside.png"}) {
        SCOPED_TRACE(path);
        // Each pass first restores a loadable image, so the following check shows the bad path
        // removed it rather than finding none already.
        send(first, "updateTabBar", Dictionary{{"tabs", Array{Dictionary{{"image_path", "icons/home.png"}}}}});
        ASSERT_TRUE(item(0)->image());
        EXPECT_THAT(send(first, "updateTabBar", Dictionary{{"tabs", Array{Dictionary{{"image_path", path}}}}}),
                    ElementsAre(ok()));
        // A failed load leaves no image, not the previous one.
        EXPECT_FALSE(item(0)->image());
        EXPECT_FALSE(item(0)->selectedImage());
    }
}

TEST_F(TabBarCallsTest, MalformedListsChangeNothingAndStillAnswer) {
    // A text instead of a list, and a list holding a non-dictionary and a dictionary whose title
    // and badge have the wrong types.
    const Dictionary cases[] = {
        Dictionary{{"tabs", "not a list"}},
        Dictionary{{"tabs", Array{"not a dictionary", Dictionary{{"title", 5}, {"badge", true}}}}},
    };
    for (const auto& parameters : cases) {
        EXPECT_THAT(send(first, "updateTabBar", parameters), ElementsAre(ok()));
        // Neither case changes any title or badge, and each still answers ok.
        EXPECT_EQ(item(0)->title(), "One");
        EXPECT_EQ(item(1)->title(), "Two");
        EXPECT_EQ(item(1)->badgeValue(), "");
    }
}

// --- updateTab -----------------------------------------------------------------------------------

TEST_F(TabBarCallsTest, UpdateTabChangesTheCallingPagesOwnTab) {
    // The second tab's page; updateTab acts on the sender's own tab, here item 1.
    auto second = pageOfTab(1);
    EXPECT_THAT(send(second, "updateTab", Dictionary{{"title", "Mine"}, {"badge", "1"}, {"styleClass", "hot"}}),
                ElementsAre(ok()));
    EXPECT_EQ(item(1)->title(), "Mine");
    EXPECT_EQ(item(1)->badgeValue(), "1");
    // No style keys here.
    EXPECT_EQ(item(1)->styleClass(), "");
    // Only the sender's tab changes.
    EXPECT_EQ(item(0)->title(), "One");

    // Without "badge" the badge stays; the empty text removes it.
    EXPECT_THAT(send(second, "updateTab", Dictionary{{"title", "Again"}}), ElementsAre(ok()));
    // The call without "badge" still changed the title to "Again" (checked at the end) while
    // keeping badge "1".
    EXPECT_EQ(item(1)->badgeValue(), "1");
    EXPECT_THAT(send(second, "updateTab", Dictionary{{"badge", ""}}), ElementsAre(ok()));
    EXPECT_EQ(item(1)->badgeValue(), "");
    // A call naming no page reaches no tab and still answers.
    EXPECT_THAT(send(nullptr, "updateTab", Dictionary{{"title", "Nobody"}}), ElementsAre(ok()));
    EXPECT_EQ(item(1)->title(), "Again");
}

// --- replaceTabs ---------------------------------------------------------------------------------

TEST_F(TabBarCallsTest, ReplaceTabsBuildsNewTabsAndStoresThemForTheNextStart) {
    // The first entry carries an extra "position" key; the stored list is compared with these
    // entries as sent.
    Array entries{Dictionary{{"target_url", "second.html"}, {"title", "New"}, {"position", 1}},
                  Dictionary{{"target_url", "overwrite.html"}, {"title", "Newer"}, {"image_path", "icons/home.png"}}};
    EXPECT_THAT(send(first, "replaceTabs", Dictionary{{"tabs", entries}}), ElementsAre(ok()));
    // The three starting tabs are replaced by two, not added to.
    ASSERT_EQ(tabs()->viewControllers().size(), 2u);
    EXPECT_EQ(item(0)->title(), "New");
    EXPECT_EQ(item(1)->title(), "Newer");
    EXPECT_TRUE(item(1)->image());
    // The page must finish loading before its document title can be read.
    waitForAllPages();
    EXPECT_EQ(eval(pageOfTab(0), "document.title"), "Second");
    // The application's stored bottom bars equal the list exactly as it was sent.
    EXPECT_EQ(ApplicationManager::instance()->currentApplication()->bottomBars(), Value(entries));

    // A restart starts with them.
    root->stopApplication();
    // Lets the stop finish before the start, so the new start reads the stored list.
    runUntilIdle();
    root->startApplication();
    waitForAllPages();
    ASSERT_EQ(tabs()->viewControllers().size(), 2u);
    // Item 1 after the restart is the replaced "Newer" tab, not the original "Two".
    EXPECT_EQ(item(1)->title(), "Newer");
}

TEST_F(TabBarCallsTest, ReplacingTheTabsTakesTheModalsOverThemDownWhole) {
    // Over the first tab: a modal of two layers, and a second modal over that one.
    EXPECT_THAT(send(first, "openModal", Dictionary{{"url", "second.html"}}), ElementsAre(ok()));
    waitForAllPages();
    // The modal opened from the first tab is presented by that tab's screen.
    auto lower = screen(0)->presentedScreenController();
    ASSERT_TRUE(lower);
    EXPECT_THAT(send(pageOf(lower), "openLayer", Dictionary{{"url", "overwrite.html"}}), ElementsAre(ok()));
    waitForAllPages();
    // Pushing a layer inside the modal gives it two layers.
    ASSERT_EQ(lower->viewControllers().size(), 2u);
    EXPECT_THAT(send(pageOf(lower), "openModal", Dictionary{{"url", "globals.html"}}), ElementsAre(ok()));
    waitForAllPages();
    auto upper = lower->presentedScreenController();
    ASSERT_TRUE(upper);
    std::vector<std::shared_ptr<WebViewController>> modalPages;
    // Collects the main page of each layer in both modals: two from the lower one and one from the
    // upper.
    for (const auto& screen : {lower, upper}) {
        for (const auto& layer : screen->viewControllers())
            modalPages.push_back(std::dynamic_pointer_cast<ContainerViewController>(layer)->mainWebViewController());
    }
    ASSERT_EQ(modalPages.size(), 3u);
    std::vector<std::shared_ptr<platform::web::UIWebView>> webViews;
    // Keeps the web views separately, because the pages are expected to drop theirs.
    for (const auto& page : modalPages) webViews.push_back(page->webView());
    // The test lets go of its own references to the modal screens before the replace.
    lower.reset();
    upper.reset();

    // Sent from tab 1's page, not from the tab the modals cover.
    EXPECT_THAT(send(pageOfTab(1), "replaceTabs", Dictionary{{"tabs", Array{Dictionary{{"target_url", "second.html"}}}}}),
                ElementsAre(ok()));
    waitForAllPages();
    // No modal remains presented over the root.
    EXPECT_FALSE(root->presentedViewController());
    for (size_t i = 0; i < modalPages.size(); ++i) {
        const auto& page = modalPages[i];
        SCOPED_TRACE(page->startURL()->absoluteString());
        EXPECT_TRUE(page->viewDestroyed());
        EXPECT_FALSE(page->webView());
        // Each old web view is out of any window.
        EXPECT_FALSE(webViews[i]->window());
        // No page, no answer: the id names nothing any more.
        EXPECT_FALSE(root->allWebViewControllers().count(page->uniqueIdentifier()));
    }
}

// Each malformed form must be refused before the stored bars or the live tabs change.
TEST_F(TabBarCallsTest, AMalformedListIsRefusedBeforeAnythingIsStored) {
    auto stored = ApplicationManager::instance()->currentApplication()->bottomBars();
    // No "tabs" key, a dictionary in place of the list, and a list with a plain text entry among
    // dictionaries.
    const Dictionary cases[] = {
        Dictionary{},
        Dictionary{{"tabs", Dictionary{{"target_url", "second.html"}}}},
        Dictionary{{"tabs", Array{Dictionary{{"target_url", "second.html"}}, "overwrite.html"}}},
    };
    for (const auto& parameters : cases) {
        // Labels a failure with the parameters as JSON.
        SCOPED_TRACE(writeJSON(parameters));
        EXPECT_THAT(send(first, "replaceTabs", parameters),
                    ElementsAre(refused("The tabs must be a list of dictionaries")));
        EXPECT_EQ(ApplicationManager::instance()->currentApplication()->bottomBars(), stored);
        EXPECT_EQ(tabs()->viewControllers().size(), 3u);
    }
}

// --- selectTab -----------------------------------------------------------------------------------

TEST_F(TabBarCallsTest, SelectTabSelectsWithoutTabEvents) {
    // Clears earlier events so the checks below count only events from these calls.
    events.clear();
    // selectTab changes the selection without raising any tab event.
    EXPECT_THAT(send(first, "selectTab", Dictionary{{"index", 2}}), ElementsAre(ok()));
    EXPECT_EQ(tabs()->selectedIndex(), 2u);
    EXPECT_TRUE(events.empty());
    // Text counts as its number; absent is 0.
    EXPECT_THAT(send(first, "selectTab", Dictionary{{"index", "1"}}), ElementsAre(ok()));
    EXPECT_EQ(tabs()->selectedIndex(), 1u);
    EXPECT_THAT(send(first, "selectTab"), ElementsAre(ok()));
    EXPECT_EQ(tabs()->selectedIndex(), 0u);
    // Out of range: nothing changes, and the answer is the usual one.
    for (int index : {3, -1, 99}) {
        EXPECT_THAT(send(first, "selectTab", Dictionary{{"index", index}}), ElementsAre(ok()));
        EXPECT_EQ(tabs()->selectedIndex(), 0u);
    }
    EXPECT_TRUE(events.empty());
}

TEST_F(TabBarCallsTest, SelectTabInAFullScreenApplicationOnlyFails) {
    // Stops the running application so it can start again in fullscreen.
    root->stopApplication();
    runUntilIdle();
    start(Dictionary{{"configuration", Dictionary{{"fullscreen", true}}},
                     {"bottom_bars", Array{Dictionary{{"target_url", "globals.html"}}}}});
    // Takes the first page registered after the new start as the sender.
    auto page = root->allWebViewControllers().begin()->second;
    EXPECT_THAT(send(page, "selectTab", Dictionary{{"index", 0}}),
                ElementsAre(refused("Cannot select a tab when application is fullscreen.")));
}

// --- hideTabBar / showTabBar ---------------------------------------------------------------------

TEST_F(TabBarCallsTest, HideAndShowTheBarWithOneNotificationEach) {
    int notifications = 0;
    // Counts NVTabBarVisibilityChanged posts so each call is checked to post exactly one.
    auto token = NotificationCenter::defaultCenter().addObserver(NVTabBarVisibilityChanged,
                                                                 [&](const Notification&) { ++notifications; });
    EXPECT_THAT(send(first, "hideTabBar"), ElementsAre(ok()));
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(bar()->isHidden());
    // Hiding ends with no navigation marked as in progress.
    EXPECT_FALSE(screen(0)->navigationInProgress());
    // Hiding sets the hide-bottom-bar flag on the screen, on the current layer and on the layer's
    // options.
    EXPECT_TRUE(screen(0)->shouldHideBottomBarWhenPushing());
    auto layer = screen(0)->currentLayer();
    EXPECT_TRUE(layer->hidesBottomBarWhenPushed());
    EXPECT_TRUE(layer->layerOptions()->hidesBottomBar());
    // The hide is animated by a fade added to the window's layer under the key "layerAnimation".
    auto fade = window->layer()->animationForKey("layerAnimation");
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->type, "fade");

    EXPECT_THAT(send(first, "showTabBar"), ElementsAre(ok()));
    EXPECT_EQ(notifications, 2);
    EXPECT_FALSE(bar()->isHidden());
    // Showing clears the flags hiding set.
    EXPECT_FALSE(screen(0)->shouldHideBottomBarWhenPushing());
    EXPECT_FALSE(layer->layerOptions()->hidesBottomBar());
    // Removes the observer before its lambda's captured counter goes out of scope.
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(TabBarCallsTest, HideAndShowRefuseDuringAPush) {
    int notifications = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(NVTabBarVisibilityChanged,
                                                                 [&](const Notification&) { ++notifications; });
    // Nothing waits for this push, so it is still running when the next calls arrive.
    EXPECT_THAT(send(first, "openLayer", Dictionary{{"url", "second.html"}}), ElementsAre(ok()));
    ASSERT_TRUE(screen(0)->navigationInProgress());
    // Both calls are refused while the push runs.
    EXPECT_THAT(send(first, "hideTabBar"),
                ElementsAre(refused("Cannot hide tab bar while another transition is in progress")));
    EXPECT_THAT(send(first, "showTabBar"),
                ElementsAre(refused("Cannot show tab bar while another transition is in progress")));
    // The push's flag is the push's: still set.
    EXPECT_TRUE(screen(0)->navigationInProgress());
    EXPECT_FALSE(bar()->isHidden());
    // Neither refused call posted a visibility notification.
    EXPECT_EQ(notifications, 0);
    NotificationCenter::defaultCenter().removeObserver(token);
    // Lets the push finish before the test ends.
    waitForAllPages();
}

}  // namespace
}  // namespace kestrane::test
