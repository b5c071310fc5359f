/*
 * Exercises the root ApplicationViewController through the RootTest fixture. Each test builds an
 * application dictionary of bottom_bars tabs, preloads, drawers, initialView and configuration,
 * calls start, and then inspects the root's registries, child controllers and recorded events.
 * Pages are tracked in two maps: allWebViewControllers keyed by unique identifier, and
 * preloadedWebViewControllers keyed by preload id or by a tab's target string. stopApplication
 * must empty both and unload each page exactly once. Presenting and dismissing, tab replacement
 * and the context menu gesture settle only after the clock is advanced or pages are waited for, so
 * assertions follow those calls.
 */
#include <gmock/gmock.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/foundation/NotificationCenter.h"
#include "platform/style/StyleEngine.h"
#include "platform/uikit/TouchSequence.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UITabBarItem.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/core/EventService.h"
#include "runtime/legacy/StateManager.h"
#include "runtime/ui/BackgroundViewController.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/DrawerController.h"
#include "runtime/ui/LayerOptions.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/RootTest.h"
#include "runtime/ui/ScreenController.h"
#include "runtime/ui/StartPreviewController.h"
#include "runtime/ui/UIColorHexString.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::uikit;

// A well-formed preload entry with both keys; the malformed entries in the tests are built by
// hand.
Dictionary preload(const std::string& id, const std::string& location) {
    return Dictionary{{"id", id}, {"location", location}};
}

class ApplicationViewControllerTest : public RootTest {
protected:
    // Adds a title only when one is given, so an entry can lack the "title" key entirely.
    static Dictionary tab(const std::string& target, std::optional<std::string> title = std::nullopt) {
        Dictionary entry = RootTest::tab(target);
        if (title) entry["title"] = *title;
        return entry;
    }
    // dynamic_pointer_cast gives null when the index holds nothing or holds a controller that is
    // not a ScreenController.
    std::shared_ptr<ScreenController> screenAt(int index) {
        return std::dynamic_pointer_cast<ScreenController>(root->viewControllerAtIndex(index));
    }
    // Only the keys matter to the set comparisons; the pages in the map are dropped.
    std::set<std::string> keys(const ApplicationViewController::WebViewControllerMap& map) const {
        std::set<std::string> out;
        for (const auto& [key, page] : map) out.insert(key);
        return out;
    }
};

// --- start and stop ----------------------------------------------------------------------------

TEST_F(ApplicationViewControllerTest, OneStopTearsEverythingDownOnceAndTheApplicationStartsAgain) {
    // Tab targets keep their query and fragment, and those full strings become preload keys, as
    // the restart below shows.
    Dictionary application{
        {"bottom_bars", Array{tab("globals.html", "One"), tab("second.html?x=1#top")}},
        {"preloads", Array{preload("shown", "overwrite.html"), preload("hidden", "loading.html")}},
        {"drawers", Dictionary{{"left", preload("menu", "second.html")}}}};
    start(application);
    ASSERT_EQ(root->tabBarController()->viewControllers().size(), 2u);
    EXPECT_EQ(eval(pageOf(screenAt(0)), "document.title"), "Globals");
    EXPECT_EQ(eval(pageOf(screenAt(1)), "document.title"), "Second");

    // Tab 0 shows the preloaded page in a pushed layer; tab 1 presents a modal.
    auto shown = root->preloadedWebViewControllers().at("shown");
    screenAt(0)->pushLayerWithWebViewController(shown, LayerOptions::create());
    // Advancing lets the push settle, so the screen then holds two layers.
    advance(Seconds(1));
    ASSERT_EQ(screenAt(0)->viewControllers().size(), 2u);
    auto modalPage = screenAt(1)->presentModalWithURL(pageURL("globals.html"), LayerOptions::create());
    waitForLoad(modalPage);
    advance(Seconds(1));
    // The modal is up before the stop, so the stop has a presentation to tear down.
    ASSERT_TRUE(modalPage->screenController()->presentingViewController());

    std::set<std::string> live;
    for (const auto& [uuid, page] : root->allWebViewControllers()) live.insert(uuid);
    // Two tabs, two preloads, the drawer page, the modal, the context menu and
    // the transition page (the folder holds "loading.html").
    EXPECT_EQ(live.size(), 8u);
    ASSERT_TRUE(root->transitionHelperWebViewController());
    // Strong pointers keep the pages checkable after the root has forgotten them.
    std::vector<std::shared_ptr<WebViewController>> pages;
    for (const auto& [uuid, page] : root->allWebViewControllers()) pages.push_back(page);
    // Cleared so that only the events of the stop are counted.
    events.clear();

    root->stopApplication();
    EXPECT_TRUE(root->allWebViewControllers().empty());
    EXPECT_TRUE(root->preloadedWebViewControllers().empty());
    EXPECT_TRUE(root->childViewControllers().empty());
    // The intermediate view, which holds the tab or drawer container, is left with no subviews.
    EXPECT_TRUE(root->intermediateView()->subviews().empty());
    EXPECT_FALSE(root->tabBarController());
    EXPECT_FALSE(root->drawerController());
    EXPECT_FALSE(ApplicationManager::instance()->tabBarController());
    for (const auto& page : pages) EXPECT_TRUE(page->viewDestroyed());
    // A multiset keeps duplicate uuids: the set comparison shows which pages unloaded, and the
    // size comparison shows that the 8 live pages gave exactly 8 unload events.
    std::multiset<std::string> unloaded;
    for (const auto& info : eventsNamed(NVEvent::webViewUnloaded)) {
        unloaded.insert(*stringAtKeyPath(info, "webview.uuid"));
    }
    EXPECT_EQ(std::set<std::string>(unloaded.begin(), unloaded.end()), live);
    EXPECT_EQ(unloaded.size(), live.size()) << "a page died twice";
    // The modal's dismissal completes only after the clock moves, and no further unload events
    // come with it.
    advance(Seconds(1));
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_EQ(eventsNamed(NVEvent::webViewUnloaded).size(), live.size());
    // No tab is left to answer index 0.
    EXPECT_FALSE(root->viewControllerAtIndex(0));

    // Start again: new pages, loaded.
    start(application);
    ASSERT_EQ(root->tabBarController()->viewControllers().size(), 2u);
    EXPECT_EQ(eval(pageOf(screenAt(0)), "document.title"), "Globals");
    // After the restart the registry holds each tab's page under its full target string, query and
    // fragment included, as well as the two preload ids and the drawer page's id "menu".
    EXPECT_EQ(keys(root->preloadedWebViewControllers()),
              (std::set<std::string>{"globals.html", "second.html?x=1#top", "shown", "hidden", "menu"}));
    // 7 is the earlier 8 less the modal, which a start does not recreate.
    EXPECT_EQ(root->allWebViewControllers().size(), 7u);
    // Every page is new: none of the unique identifiers from the first run reappears.
    for (const auto& page : pages) EXPECT_EQ(root->allWebViewControllers().count(page->uniqueIdentifier()), 0u);
}

// initialView is used only when it has an id and a location inside the application folder. Then
// the root's single child is a ScreenController showing that page and no tab bar or drawer is
// built; otherwise the drawer is built, holding the tab bar as its center.
TEST_F(ApplicationViewControllerTest, TheInitialViewIsChosenOnlyWhenItHasBothLocationAndId) {
    struct Case {
        const char* name;
        std::optional<Dictionary> initialView;
        bool initialViewShown;
    };
    const Case cases[] = {
        {"with id", Dictionary{{"id", "intro"}, {"location", "second.html"}}, true},
        {"without id", Dictionary{{"location", "second.html"}}, false},
        {"absent", std::nullopt, false},
        {"location out of the folder", Dictionary{{"id", "intro"}, {"location", "../intro.html"}}, false},
    };
    for (const auto& c : cases) {
        Dictionary application{{"bottom_bars", Array{tab("globals.html")}}};
        // The absent case leaves the key out entirely.
        if (c.initialView) application["initialView"] = *c.initialView;
        start(application);
        auto initial = ApplicationManager::instance()->initialView();
        ASSERT_EQ(root->childViewControllers().size(), 1u) << c.name;
        auto child = root->childViewControllers()[0];
        if (c.initialViewShown) {
            ASSERT_TRUE(initial) << c.name;
            // The initial page is also registered as a preload under its id.
            EXPECT_EQ(root->preloadedWebViewControllers().at("intro"), initial) << c.name;
            auto screen = std::dynamic_pointer_cast<ScreenController>(child);
            ASSERT_TRUE(screen) << c.name;
            EXPECT_EQ(pageOf(screen), initial) << c.name;
            EXPECT_EQ(eval(initial, "document.title"), "Second") << c.name;
            EXPECT_FALSE(root->tabBarController()) << c.name;
            EXPECT_FALSE(root->drawerController()) << c.name;
        } else {
            EXPECT_FALSE(initial) << c.name;
            EXPECT_TRUE(std::dynamic_pointer_cast<DrawerController>(child)) << c.name;
            ASSERT_TRUE(root->tabBarController()) << c.name;
            EXPECT_EQ(root->drawerController()->centerViewController(), root->tabBarController()) << c.name;
            EXPECT_EQ(eval(pageOf(screenAt(0)), "document.title"), "Globals") << c.name;
        }
        // Either way exactly one container sits in the intermediate view.
        EXPECT_EQ(root->intermediateView()->subviews().size(), 1u) << c.name;
        root->stopApplication();
        // Stopping also clears the manager's initial view, so the next case starts from nothing.
        EXPECT_FALSE(ApplicationManager::instance()->initialView()) << c.name;
        EXPECT_TRUE(root->allWebViewControllers().empty()) << c.name;
        // Lets the stop's animations finish before the next case starts.
        advance(Seconds(1));
    }
}

// A modal presented from the second tab is closed through the root: one will-close event comes at
// once, one did-close after the dismissal, and only the modal's page unloads.
TEST_F(ApplicationViewControllerTest, ClosingAllModalsDismissesEachPresentationOnce) {
    start(Dictionary{{"bottom_bars", Array{tab("globals.html"), tab("second.html")}}});
    auto modalPage = screenAt(1)->presentModalWithURL(pageURL("globals.html"), LayerOptions::create());
    waitForLoad(modalPage);
    advance(Seconds(1));
    auto modal = modalPage->screenController();
    ASSERT_TRUE(modal->presentingViewController());
    // Every screen under the root names the modal as presented; the modal names its presenter.
    ASSERT_EQ(screenAt(0)->presentedViewController(), modal);
    // Cleared so that only the events of closeAllModals are counted.
    events.clear();

    root->closeAllModals();
    // modalWillClose arrives during the call; modalDidClose needs the clock advanced.
    EXPECT_EQ(eventsNamed(NVEvent::modalWillClose).size(), 1u);
    advance(Seconds(1));
    EXPECT_EQ(eventsNamed(NVEvent::modalDidClose).size(), 1u);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(modalPage->viewDestroyed());
    EXPECT_EQ(eventsNamed(NVEvent::webViewUnloaded).size(), 1u);
    // The tabs are untouched.
    EXPECT_FALSE(pageOf(screenAt(0))->viewDestroyed());
}

// The chain is root, then first, then second. closeAllModals dismisses both, so there are two
// will-close and two did-close events and both pages are destroyed.
TEST_F(ApplicationViewControllerTest, ClosingAllModalsClosesAModalPresentedFromAModal) {
    start(Dictionary{{"bottom_bars", Array{tab("globals.html")}}});
    auto firstPage = screenAt(0)->presentModalWithURL(pageURL("globals.html"), LayerOptions::create());
    waitForLoad(firstPage);
    advance(Seconds(1));
    auto first = firstPage->screenController();
    auto secondPage = first->presentModalWithURL(pageURL("second.html"), LayerOptions::create());
    waitForLoad(secondPage);
    advance(Seconds(1));
    auto second = secondPage->screenController();
    // Checking both links confirms that the second modal was presented by the first, not by the
    // root.
    ASSERT_EQ(second->presentingViewController(), first);
    ASSERT_EQ(first->presentingViewController(), root);
    events.clear();

    root->closeAllModals();
    advance(Seconds(1));
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(first->presentedViewController());
    EXPECT_TRUE(firstPage->viewDestroyed());
    EXPECT_TRUE(secondPage->viewDestroyed());
    EXPECT_EQ(eventsNamed(NVEvent::modalWillClose).size(), 2u);
    EXPECT_EQ(eventsNamed(NVEvent::modalDidClose).size(), 2u);
}

// --- preloads ------------------------------------------------------------------------------------

TEST_F(ApplicationViewControllerTest, PreloadsLoadValidEntriesOnceAndTheFirstRegistrationWins) {
    // Eight entries: two with id "a", one without location, one without id, a bare string, one
    // whose id "globals.html" is already the tab's key, one outside the folder, and a valid "b".
    // Only the first "a" and "b" become new pages, beside the tab's own "globals.html".
    start(Dictionary{
        {"bottom_bars", Array{tab("globals.html")}},
        {"preloads", Array{preload("a", "second.html"), preload("a", "overwrite.html"),
                           Dictionary{{"id", "noLocation"}}, Dictionary{{"location", "second.html"}}, "text",
                           preload("globals.html", "loading.html"), preload("outside", "../x.html"),
                           preload("b", "loading.html?step=2#end")}}});
    EXPECT_EQ(keys(root->preloadedWebViewControllers()), (std::set<std::string>{"globals.html", "a", "b"}));
    // The duplicate id keeps the first page; the tab's page stays the one of its id.
    EXPECT_EQ(eval(root->preloadedWebViewControllers().at("a"), "document.title"), "Second");
    EXPECT_EQ(root->preloadedWebViewControllers().at("globals.html"), pageOf(screenAt(0)));
    // The query and fragment are appended after the file URL of the page in the folder.
    EXPECT_EQ(root->preloadedWebViewControllers().at("b")->startURL()->absoluteString(),
              pageURL("loading.html").absoluteString() + "?step=2#end");
    // The entry without location, the entry without id and the bare string give these three
    // identical lines; the entry outside the folder is logged with its path instead.
    EXPECT_EQ(log->count("Invalid preload entry in the application configuration file"), 3u);
    EXPECT_TRUE(log->contains("../x.html"));
    // Each preload is announced with its page's context; the refused one made no page.
    auto preloaded = eventsNamed(NVEvent::webViewPreloaded);
    // 8 entries, less 3 malformed, 1 duplicate id, 1 clash with a tab's key and 1 outside the
    // folder, leave 2 announcements, in configuration order.
    ASSERT_EQ(preloaded.size(), 2u);
    EXPECT_EQ(*stringAtKeyPath(preloaded[0], "webview.id"), "a");
    EXPECT_EQ(*stringAtKeyPath(preloaded[1], "webview.id"), "b");
    // Preloaded pages belong to the root and load off screen.
    for (const auto& id : {"a", "b"}) {
        auto page = root->preloadedWebViewControllers().at(id);
        // The root is the preloading controller while parentViewController stays empty, so the
        // page loads outside the view hierarchy.
        EXPECT_EQ(page->preloadingViewController(), root);
        EXPECT_TRUE(page->isPreloaded());
        EXPECT_FALSE(page->parentViewController());
    }
}

TEST_F(ApplicationViewControllerTest, StartStringsAreURLsOnlyForHttpAndHttpsElsePathsInTheApplicationFolder) {
    setApplication({});
    const std::string folder = appFolder().string();
    struct Case {
        std::string start;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {"https://example.org/a.html?q=1#f", "https://example.org/a.html?q=1#f"},
        {"HTTP://localhost/index.html", URL::URLWithString("HTTP://localhost/index.html")->absoluteString()},
        {"index.html?x=1&y=2#top", URL::fileURLWithPath(folder + "/index.html").absoluteString() + "?x=1&y=2#top"},
        {"pages/a.html#part", URL::fileURLWithPath(folder + "/pages/a.html").absoluteString() + "#part"},
        {"httpdocs/a.html", URL::fileURLWithPath(folder + "/httpdocs/a.html").absoluteString()},
        {"ftp://host/x.html", URL::fileURLWithPath(folder + "/ftp:/host/x.html").absoluteString()},
        {"/a.html", URL::fileURLWithPath(folder + "/a.html").absoluteString()},
        {"a/../b.html", URL::fileURLWithPath(folder + "/b.html").absoluteString()},
        {"../x.html", std::nullopt},
        {"a/../../x.html?q", std::nullopt},
    };
    for (const auto& c : cases) {
        auto url = root->startURLFromStartString(c.start);
        // A refused string gives an empty result, and the log names the string.
        if (c.url) {
            ASSERT_TRUE(url) << c.start;
            EXPECT_EQ(url->absoluteString(), *c.url) << c.start;
        } else {
            EXPECT_FALSE(url) << c.start;
            EXPECT_TRUE(log->contains(c.start)) << c.start;
        }
    }
}

// --- lookups -------------------------------------------------------------------------------------

TEST_F(ApplicationViewControllerTest, ViewControllerAtIndexAnswersHeldPagesTabsAndNothingElse) {
    auto preview = StartPreviewController::create();
    // No background page before the manager's first start.
    EXPECT_FALSE(root->viewControllerAtIndex(-2));
    auto background = BackgroundViewController::create();
    StateManager::instance()->setStartPreviewViewVC(preview);
    StateManager::instance()->setBackgroundViewVC(background);
    start(Dictionary{{"bottom_bars", Array{tab("globals.html"), tab("second.html")}}});

    const auto& tabs = root->tabBarController()->viewControllers();
    struct Case {
        int index;
        std::shared_ptr<UIViewController> expected;
    };
    // -1 answers the start preview page and -2 the background page held by StateManager, 0 and up
    // answer tabs, and every other index, the int extremes included, answers null.
    const Case cases[] = {{-1, preview}, {-2, background}, {0, tabs[0]},   {1, tabs[1]},
                          {2, nullptr},  {-3, nullptr},    {INT_MIN, nullptr}, {INT_MAX, nullptr}};
    for (const auto& c : cases) EXPECT_EQ(root->viewControllerAtIndex(c.index), c.expected) << c.index;
    EXPECT_EQ(root->indexOfViewController(tabs[1]), 1);
    // indexOfViewController gives -1 for the preview, the same index viewControllerAtIndex answers
    // it for.
    EXPECT_EQ(root->indexOfViewController(preview), -1);
    EXPECT_TRUE(root->isInsideTabBar(tabs[0]));
    EXPECT_FALSE(root->isInsideTabBar(preview));
    EXPECT_EQ(ApplicationManager::instance()->tabBarController(), root->tabBarController());
    // A mask set on the root reaches every tab's screen.
    root->setTabBarAllowedOrientationMask(UIInterfaceOrientationMaskPortrait);
    for (int i : {0, 1}) EXPECT_EQ(screenAt(i)->allowedOrientationMask(), UIInterfaceOrientationMaskPortrait);

    root->stopApplication();
    EXPECT_FALSE(root->viewControllerAtIndex(0));
    // After the stop the tabs are gone, but the negative indices still read from StateManager.
    EXPECT_EQ(root->viewControllerAtIndex(-1), preview);
    EXPECT_EQ(root->viewControllerAtIndex(-2), background);
    // Cleared so that no preview or background page remains set; the two null answers below show
    // the lookup follows StateManager as it changes.
    StateManager::instance()->setStartPreviewViewVC(nullptr);
    StateManager::instance()->setBackgroundViewVC(nullptr);
    EXPECT_FALSE(root->viewControllerAtIndex(-1));
    EXPECT_FALSE(root->viewControllerAtIndex(-2));
}

// --- tabs ----------------------------------------------------------------------------------------

TEST_F(ApplicationViewControllerTest, TabsKeepTheirOrderTakeTheirPositionAsTagAndIconsFromTheFolder) {
    // A 1x1 PNG as the icon.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89", 33);
    {
        // Binary mode writes the bytes unchanged, and the temporary stream closes before start
        // reads the icon.
        std::ofstream(appFolder() / "icon.png", std::ios::binary) << png;
    }
    Dictionary first = tab("globals.html", "First");
    // A numeric position, a title and an icon that exists in the folder.
    first["position"] = 3;
    first["image_path"] = "icon.png";
    Dictionary second = tab("second.html");
    // A position given as the text "1" still becomes tag 1, and a null title gives an empty title.
    second["position"] = "1";
    second["title"] = nullptr;
    second["image_path"] = "missing.png";
    Dictionary third = tab("overwrite.html", "Third");
    third["position"] = 2;
    // An image path that leaves the folder is refused and logged, so the tab has no image.
    third["image_path"] = "../../outside.png";
    // The third entry has no target_url and is skipped, so the four entries make three tabs.
    start(Dictionary{{"bottom_bars", Array{first, second, Dictionary{{"title", "no target"}}, third}}});

    const auto& tabs = root->tabBarController()->viewControllers();
    ASSERT_EQ(tabs.size(), 3u);
    std::vector<int> tags;
    std::vector<std::string> titles;
    for (const auto& t : tabs) {
        tags.push_back(t->tabBarItem()->tag());
        titles.push_back(t->tabBarItem()->title());
    }
    // Tabs keep configuration order; the position only sets the tag, giving 3, 1, 2.
    EXPECT_EQ(tags, (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(titles, (std::vector<std::string>{"First", "", "Third"}));
    // Index 2 is the fourth entry, overwrite.html, because the skipped entry takes no slot.
    EXPECT_EQ(eval(pageOf(screenAt(2)), "document.title"), "Overwrite");
    ASSERT_TRUE(tabs[0]->tabBarItem()->image());
    EXPECT_EQ(tabs[0]->tabBarItem()->image()->path(), (appFolder() / "icon.png").string());
    // Without the config.xml preference the icon keeps Automatic rendering.
    EXPECT_EQ(tabs[0]->tabBarItem()->image()->renderingMode(), UIImage::RenderingMode::Automatic);
    EXPECT_FALSE(tabs[1]->tabBarItem()->image());
    EXPECT_FALSE(tabs[2]->tabBarItem()->image());
    EXPECT_TRUE(log->contains("Skipping a tab without \"target_url\""));
    EXPECT_TRUE(log->contains("../../outside.png"));
    // Tab pages hide the navigation bar and show the tab bar.
    EXPECT_TRUE(screenAt(0)->isNavigationBarHidden());
    EXPECT_FALSE(screenAt(0)->currentLayer()->layerOptions()->hidesBottomBar());
    root->stopApplication();
    // Advancing lets the teardown finish before the second start, which reads the new config.xml.
    advance(Seconds(1));

    // Pages that ask for it keep the unselected icon's own colours.
    std::ofstream(appFolder() / "config.xml")
        << "<widget><preference name=\"DisableTabBarUnselectedIconTintColor\" value=\"true\"/></widget>";
    // With the preference set, only the unselected image changes to AlwaysOriginal; the selected
    // image stays Automatic.
    start(Dictionary{{"bottom_bars", Array{first}}});
    auto item = screenAt(0)->tabBarItem();
    ASSERT_TRUE(item->image());
    ASSERT_TRUE(item->selectedImage());
    EXPECT_EQ(item->image()->renderingMode(), UIImage::RenderingMode::AlwaysOriginal);
    EXPECT_EQ(item->selectedImage()->renderingMode(), UIImage::RenderingMode::Automatic);
}

// A tab entry's "id" is its item's style id: the application's stylesheet styles
// the item by it, at the start and when the tabs are replaced.
TEST_F(ApplicationViewControllerTest, ATabEntrysIdStylesItsItem) {
    // The engine is initialized before the stylesheet is written and the application is started.
    platform::style::StyleEngine::initialize();
    std::filesystem::create_directories(appFolder() / "native-styles");
    // One rule applies to every item through its font size, and two rules pick items by id through
    // their colour.
    std::ofstream(appFolder() / "native-styles/ios.css") << "tab-bar-item { font-size: 9px; }\n"
                                                             "tab-bar-item#home { color: #505050; }\n"
                                                             "tab-bar-item#away { color: #707070; }\n";
    auto colour = [](const std::shared_ptr<ScreenController>& screen) {
        return screen->tabBarItem()->titleTextAttributes(UIControlStateNormal).foregroundColor;
    };
    Dictionary home = tab("globals.html", "Home");
    home["id"] = "home";
    start(Dictionary{{"bottom_bars", Array{home, tab("second.html", "Plain")}}});
    EXPECT_EQ(screenAt(0)->tabBarItem()->styleId(), "home");
    EXPECT_EQ(colour(screenAt(0)), UIColorHexString::colorWithHexString("#505050"));
    // The tab without an id gets an empty style id and no colour.
    EXPECT_EQ(screenAt(1)->tabBarItem()->styleId(), "");
    EXPECT_FALSE(colour(screenAt(1)));
    // The rule without an id reaches both.
    EXPECT_TRUE(screenAt(0)->tabBarItem()->titleTextAttributes(UIControlStateNormal).font);
    EXPECT_TRUE(screenAt(1)->tabBarItem()->titleTextAttributes(UIControlStateNormal).font);

    Dictionary away = tab("overwrite.html", "Away");
    away["id"] = "away";
    // replaceTabs styles the new items too; waitForAllPages lets their pages load before the
    // checks.
    root->replaceTabs(Array{away});
    waitForAllPages();
    EXPECT_EQ(screenAt(0)->tabBarItem()->styleId(), "away");
    EXPECT_EQ(colour(screenAt(0)), UIColorHexString::colorWithHexString("#707070"));
}

// Seven tabs make the controller add a More list, which hasMoreList asserts. Each tap on the bar
// gives exactly one will-change and one did-change event with the same source and target, and a
// selection made by code gives none.
TEST_F(ApplicationViewControllerTest, TabEventsComeForTheUsersTapsOnlyWithBothSidesDescribed) {
    Array tabs;
    // Odd indexes point at second.html and even ones at globals.html; the targets below then give
    // each tab a distinct query, so no two tabs share a target string.
    for (int i = 0; i < 7; ++i) tabs.push_back(tab(i % 2 ? "second.html" : "globals.html", "Tab " + std::to_string(i)));
    // Tab 1 loses its title so that an empty title shows up in the event.
    tabs[1].as_object().erase("title");
    tabs[1].as_object()["target_url"] = "second.html?one";
    tabs[3].as_object()["target_url"] = "second.html?three";
    tabs[5].as_object()["target_url"] = "second.html?five";
    tabs[2].as_object()["target_url"] = "globals.html?two";
    tabs[4].as_object()["target_url"] = "globals.html?four";
    tabs[6].as_object()["target_url"] = "globals.html?six";
    start(Dictionary{{"bottom_bars", tabs}});
    auto tabBar = root->tabBarController();
    ASSERT_TRUE(tabBar->hasMoreList());
    // Builds one side of an expected event: the tab's title and index plus its page's event
    // context.
    auto describe = [&](int index) {
        return Dictionary{{"tab", Dictionary{{"title", tabBar->viewControllers()[index]->tabBarItem()->title()},
                                             {"index", index}}},
                          {"webview", pageOf(screenAt(index))->getEventContext()}};
    };
    // The More side carries only a title, with no index or webview.
    const Dictionary more{{"tab", Dictionary{{"title", "UIMoreNavigationController"}}}};
    events.clear();

    // Selected by the program: nobody is told.
    tabBar->setSelectedIndex(2);
    EXPECT_TRUE(eventsNamed(NVEvent::tabWillChange).empty());
    EXPECT_TRUE(eventsNamed(NVEvent::tabDidChange).empty());

    struct Step {
        size_t item;
        Dictionary source;
        Dictionary target;
    };
    // Starting from index 2, set above, the taps go from 2 to 1, then to the More item at bar
    // index 4, then from the More list back to 0.
    const Step steps[] = {
        {1, describe(2), describe(1)},  // the untitled tab: an empty title
        {4, describe(1), more},         // the More item
        {0, more, describe(0)},         // back from the More list
    };
    for (const auto& step : steps) {
        events.clear();
        tabBar->tabBar()->tapItemAtIndex(step.item);
        auto will = eventsNamed(NVEvent::tabWillChange);
        auto did = eventsNamed(NVEvent::tabDidChange);
        ASSERT_EQ(will.size(), 1u) << step.item;
        ASSERT_EQ(did.size(), 1u) << step.item;
        EXPECT_EQ(will[0], (Dictionary{{"target", step.target}, {"source", step.source}, {"name", "tabwillchange"}}))
            << step.item;
        EXPECT_EQ(did[0], (Dictionary{{"target", step.target}, {"source", step.source}, {"name", "tabdidchange"}}))
            << step.item;
        // Once both events are sent, the root's source and target tabs for events are cleared.
        EXPECT_FALSE(root->sourceTabForEvents());
        EXPECT_FALSE(root->targetTabForEvents());
    }
    // A tab chosen inside the More list is no tab-bar selection; its page is
    // told that the More list shows it and clears that list's bar.
    events.clear();
    // Choosing from the More list bypasses the bar, so no tab events come.
    tabBar->selectFromMoreList(5);
    advance(Seconds(1));
    EXPECT_TRUE(eventsNamed(NVEvent::tabWillChange).empty());
    auto page = pageOf(screenAt(5));
    auto moreList = tabBar->moreNavigationController();
    // The inset must equal what the page computes for this More list and must be positive.
    EXPECT_EQ(page->webView()->scrollView()->contentInset().top,
              page->getScrollTopInsetForUIMoreNavigationController(*moreList));
    EXPECT_GT(page->webView()->scrollView()->contentInset().top, 0);
}

// Records what a navigation controller's delegate is told.
struct RecordingNavigationDelegate : UINavigationControllerDelegate {
    void navigationControllerWillShowViewController(UINavigationController&, const std::shared_ptr<UIViewController>& c,
                                                    bool) override {
        // Records the class name with "will " or "did " so the order of the two calls can be
        // compared.
        calls.push_back("will " + c->className());
    }
    void navigationControllerDidShowViewController(UINavigationController&, const std::shared_ptr<UIViewController>& c,
                                                   bool) override {
        calls.push_back("did " + c->className());
    }
    // Every will and did call, in the order received.
    std::vector<std::string> calls;
};

// Loading the tab bar controller's view installs it as the More list's delegate, keeps the
// delegate set earlier as moreDelegate, and forwards navigation calls to it.
TEST_F(ApplicationViewControllerTest, TheTabBarControllerStandsInForTheMoreListsDelegateAndForwardsToIt) {
    auto tabBar = NVTabBarController::create();
    auto earlier = std::make_shared<RecordingNavigationDelegate>();
    auto more = tabBar->moreNavigationController();
    more->setDelegate(earlier);
    // Forcing the view to load is what triggers the delegate swap checked below.
    tabBar->view();
    EXPECT_EQ(more->delegate(), std::static_pointer_cast<UINavigationControllerDelegate>(tabBar));
    EXPECT_EQ(tabBar->moreDelegate(), earlier);

    // Drains the calls made during setup, so only the push is recorded.
    runUntilIdle();
    earlier->calls.clear();
    auto layer = ContainerViewController::create();
    more->pushViewController(layer, false);
    runUntilIdle();
    // The earlier delegate still receives both calls for the pushed layer, will before did.
    EXPECT_EQ(earlier->calls,
              (std::vector<std::string>{"will ContainerViewController", "did ContainerViewController"}));
}

TEST_F(ApplicationViewControllerTest, AFullScreenApplicationHasOneScreenRegisteredUnderItsStartString) {
    // In fullscreen mode the bottom_bars entry is ignored: one screen shows fullscreen_start_url
    // and is registered under that string, fragment included.
    start(Dictionary{{"configuration", Dictionary{{"fullscreen", true}, {"fullscreen_start_url", "second.html#top"}}},
                     {"bottom_bars", Array{tab("globals.html")}}});
    auto tabBar = root->tabBarController();
    ASSERT_EQ(tabBar->viewControllers().size(), 1u);
    // The tab bar has no delegate in this mode.
    EXPECT_FALSE(tabBar->delegate());
    auto page = pageOf(screenAt(0));
    ASSERT_TRUE(page);
    EXPECT_EQ(root->preloadedWebViewControllers().at("second.html#top"), page);
    EXPECT_EQ(eval(page, "document.title"), "Second");
    // Its layer hides the bottom bar, and the tab bar's view covers the whole intermediate view.
    EXPECT_TRUE(screenAt(0)->currentLayer()->layerOptions()->hidesBottomBar());
    EXPECT_EQ(tabBar->view()->frame(), root->intermediateView()->bounds());
    root->stopApplication();
    advance(Seconds(1));

    // Without a start string: logged, and an empty screen.
    start(Dictionary{{"configuration", Dictionary{{"fullscreen", true}}}});
    ASSERT_EQ(root->tabBarController()->viewControllers().size(), 1u);
    // The screen is built with no layer at all.
    EXPECT_FALSE(screenAt(0)->currentLayer());
    EXPECT_TRUE(log->contains("fullscreen_start_url"));
    EXPECT_EQ(keys(root->preloadedWebViewControllers()), std::set<std::string>{});
}

// replaceTabs keeps the same tab bar controller and reuses the page already registered for a
// target, so the globals.html page moves from index 0 to index 1.
TEST_F(ApplicationViewControllerTest, ReplacingTabsReusesTheirPagesAndNeverShowsOnePageTwice) {
    start(Dictionary{{"bottom_bars", Array{tab("globals.html"), tab("second.html")}}});
    auto tabBar = root->tabBarController();
    auto globals = pageOf(screenAt(0));
    auto second = pageOf(screenAt(1));

    root->replaceTabs(Array{tab("overwrite.html"), tab("globals.html"), tab("globals.html")});
    waitForAllPages();
    EXPECT_EQ(root->tabBarController(), tabBar);
    ASSERT_EQ(tabBar->viewControllers().size(), 3u);
    EXPECT_EQ(pageOf(screenAt(1)), globals);
    EXPECT_FALSE(globals->viewDestroyed());
    // The second tab naming the same page gets a page of its own.
    auto fresh = pageOf(screenAt(2));
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, globals);
    EXPECT_EQ(eval(fresh, "document.title"), "Globals");
    // The repeated target is logged before it gets its own page.
    EXPECT_TRUE(log->contains("is shown already"));
    // The earlier tab's page not in the new list stays alive, registered.
    EXPECT_EQ(root->preloadedWebViewControllers().at("second.html"), second);
    EXPECT_FALSE(second->viewDestroyed());
    // The second.html page stays registered but has no parent, so it is out of the view hierarchy.
    EXPECT_FALSE(second->parentViewController());
}

// --- drawers -------------------------------------------------------------------------------------

TEST_F(ApplicationViewControllerTest, DrawersShowTheirPagesAndOptionsReachTheContainer) {
    // The left drawer's id "menu" matches a preload id, so its location overwrite.html is ignored;
    // the right drawer's id "side" makes a new page. The four gesture names give a mask of
    // kPanCenterView alone.
    start(Dictionary{
        {"bottom_bars", Array{tab("globals.html")}},
        {"preloads", Array{preload("menu", "second.html")}},
        {"drawers", Dictionary{{"left", Dictionary{{"id", "menu"}, {"location", "overwrite.html"}}},
                               {"right", Dictionary{{"id", "side"},
                                                    {"location", "globals.html"},
                                                    {"showOnAppLoad", true}}},
                               {"options", Dictionary{{"openGestures", Array{"PanNavBar", "pannavbar", "TapNavBar",
                                                                             "PanCenterView"}},
                                                      {"animationDuration", 0.5},
                                                      {"centerViewInteractionMode", "Full"}}}}}});
    auto drawer = root->drawerController();
    ASSERT_TRUE(drawer);
    // The left drawer shows the preloaded page of its id, not a new one.
    EXPECT_EQ(root->leftDrawerWebViewController(), root->preloadedWebViewControllers().at("menu"));
    EXPECT_EQ(eval(root->leftDrawerWebViewController(), "document.title"), "Second");
    EXPECT_EQ(drawer->leftDrawerViewController(), root->leftDrawerViewController());
    EXPECT_TRUE(root->leftDrawerViewController()->isDrawer());
    EXPECT_EQ(eval(root->rightDrawerWebViewController(), "document.title"), "Globals");
    EXPECT_EQ(drawer->openDrawerGestureModeMask(), DrawerController::kPanCenterView);
    EXPECT_EQ(root->drawerOpenGestureOptionsHolder(), DrawerController::kPanCenterView);
    // "Full" gives interaction mode 1.
    EXPECT_EQ(drawer->centerHiddenInteractionMode(), 1);
    EXPECT_EQ(drawer->animationDuration(), 0.5);
    EXPECT_TRUE(root->drawerGestureEnabled());
    // "showOnAppLoad" opened the right drawer.
    EXPECT_EQ(drawer->openSide(), DrawerController::Right);
    auto shown = eventsNamed(NVEvent::drawerDidShow);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(*stringAtKeyPath(shown[0], "drawer.edge"), "right");
    EXPECT_EQ(*stringAtKeyPath(shown[0], "target.webview.id"), "side");

    // Disabling sets the mask to 0; enabling restores the value kept in
    // drawerOpenGestureOptionsHolder.
    root->setDrawerEnabled(false);
    EXPECT_EQ(drawer->openDrawerGestureModeMask(), 0u);
    root->setDrawerEnabled(true);
    EXPECT_EQ(drawer->openDrawerGestureModeMask(), DrawerController::kPanCenterView);
}

// --- context menu --------------------------------------------------------------------------------

TEST_F(ApplicationViewControllerTest, AThreeFingerPressShowsTheContextMenuAndDismissingRestoresWhatItChanged) {
    // "light" makes the status bar style 1, and the drawer's PanNavBar gesture gives a mask the
    // menu visibly turns off and back on.
    start(Dictionary{{"configuration", Dictionary{{"status_bar_style", "light"}}},
                     {"bottom_bars", Array{tab("globals.html")}},
                     {"drawers", Dictionary{{"options", Dictionary{{"openGestures", Array{"PanNavBar"}}}}}}});
    auto menu = root->contextMenuWebViewController();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->shouldNotBeReleased());
    // The menu page loads from a local http address and is sized to the window.
    EXPECT_EQ(menu->startURL()->absoluteString(), "http://localhost/norvalis/contextmenu/contextmenu.html");
    EXPECT_EQ(menu->view()->frame(), window->frame());
    // The gesture recognizer exists only after initializeAllTouchRecognizers, attached to the
    // window.
    root->initializeAllTouchRecognizers();
    auto recognizer = root->contextMenuGestureRecognizer();
    ASSERT_TRUE(recognizer);
    EXPECT_EQ(recognizer->view(), window);
    EXPECT_EQ(root->currentStatusBarStyle(), 1);

    // Two fingers, or three lifted too soon, open nothing.
    TouchSequence two(window);
    two.begin({{10, 10}, {20, 20}});
    advance(Seconds(1));
    two.end();
    EXPECT_FALSE(menu->view()->superview());
    TouchSequence three(window);
    three.begin({{10, 10}, {20, 20}, {30, 30}});
    advance(Seconds(0.3));
    three.end();
    advance(Seconds(1));
    EXPECT_FALSE(menu->view()->superview());

    TouchSequence press(window);
    press.begin({{10, 10}, {20, 20}, {30, 30}});
    advance(Seconds(0.6));
    // While the menu is shown it sits in the window, the recognizer is removed, the status style
    // is 0 and the drawer gestures are off.
    EXPECT_EQ(menu->view()->superview(), window);
    EXPECT_FALSE(root->contextMenuGestureRecognizer());
    EXPECT_TRUE(window->gestureRecognizers().empty());
    EXPECT_EQ(root->currentStatusBarStyle(), 0);
    EXPECT_EQ(root->drawerController()->openDrawerGestureModeMask(), 0u);
    press.end();
    advance(Seconds(1));

    // Dismissing restores style 1 and the PanNavBar mask at once, but the recognizer returns only
    // after the clock advances.
    root->dismissContextMenu();
    EXPECT_FALSE(menu->view()->superview());
    EXPECT_EQ(root->currentStatusBarStyle(), 1);
    EXPECT_EQ(root->drawerController()->openDrawerGestureModeMask(), DrawerController::kPanNavBar);
    EXPECT_FALSE(root->contextMenuGestureRecognizer());
    advance(Seconds(1));
    ASSERT_TRUE(root->contextMenuGestureRecognizer());
    EXPECT_EQ(root->contextMenuGestureRecognizer()->view(), window);
    // Dismissing a menu that is not shown does nothing.
    root->dismissContextMenu();
    advance(Seconds(1));
    // The second dismiss adds no recognizer, so the window still has one.
    EXPECT_EQ(window->gestureRecognizers().size(), 1u);
}

TEST_F(ApplicationViewControllerTest, AStopClosesAShownContextMenuBeforeItsPageDies) {
    start(Dictionary{{"bottom_bars", Array{tab("globals.html")}}});
    root->initializeAllTouchRecognizers();
    auto menu = root->contextMenuWebViewController();
    // Called directly, the handler shows the menu without any touch sequence.
    root->handleContextMenuGesture();
    ASSERT_EQ(menu->view()->superview(), window);
    // The stop must remove the shown menu before its page is destroyed.
    root->stopApplication();
    EXPECT_TRUE(menu->viewDestroyed());
    EXPECT_FALSE(root->contextMenuWebViewController());
    advance(Seconds(1));
    // No gesture is put back for a menu that is gone.
    EXPECT_FALSE(root->contextMenuGestureRecognizer());
    EXPECT_TRUE(window->gestureRecognizers().empty());

    // A new gesture replaces the one an earlier run left: one stays on the window.
    start(Dictionary{{"bottom_bars", Array{tab("globals.html")}}});
    root->initializeAllTouchRecognizers();
    // The stop and the second start call initializeAllTouchRecognizers again, yet the window ends
    // with one recognizer.
    root->stopApplication();
    start(Dictionary{{"bottom_bars", Array{tab("globals.html")}}});
    root->initializeAllTouchRecognizers();
    EXPECT_EQ(window->gestureRecognizers().size(), 1u);
}

}  // namespace
}  // namespace kestrane::test
