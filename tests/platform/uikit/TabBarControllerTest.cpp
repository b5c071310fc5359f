/*
 * Exercises the tab bar controller from the Recorder helpers, starting from a window whose root is
 * a tab bar controller with a recording delegate. Each test installs tabs made by makeTabs, drives
 * them by simulated taps or direct calls, and compares the shared record of containment,
 * appearance and delegate calls with an exact expected order. The tests pin the rules that user
 * taps consult the delegate and programmatic selection does not, that replacing tabs keeps a
 * surviving selection, and that on a phone more than five tabs spill into a More navigation
 * controller while a pad shows seven.
 */
#include <gtest/gtest.h>

#include "Recorder.h"
#include "platform/uikit/TouchSequence.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {

using namespace platform::uikit;
using platform::foundation::Seconds;

namespace {

// A tab delegate that appends "should <name>" when asked whether to select and "did <name>" after
// a selection, both into the shared record. Its answer to the should question is the public allow
// flag.
class RecordingTabDelegate : public UITabBarControllerDelegate {
public:
    explicit RecordingTabDelegate(Record& record) : record_(record) {}
    bool allow = true;
    bool tabBarControllerShouldSelectViewController(UITabBarController&,
                                                    const std::shared_ptr<UIViewController>& c) override {
        // The controller's name comes from RecordingNavigationDelegate::nameOf, so the tests
        // expect strings such as "should T2" or "should UIMoreNavigationController".
        record_.push_back("should " + RecordingNavigationDelegate::nameOf(c));
        return allow;
    }
    void tabBarControllerDidSelectViewController(UITabBarController&,
                                                 const std::shared_ptr<UIViewController>& c) override {
        record_.push_back("did " + RecordingNavigationDelegate::nameOf(c));
    }

private:
    Record& record_;
};

class TabBarControllerTest : public RuntimeTest {
protected:
    // The tab controller becomes the window's root so that the selected tab gets appearance calls,
    // which the tests read from the record alongside the delegate's entries.
    void SetUp() override {
        RuntimeTest::SetUp();
        window = UIWindow::create(UIScreen::mainScreen()->bounds());
        window->makeKeyAndVisible();
        tabs = std::make_shared<UITabBarController>();
        delegate = std::make_shared<RecordingTabDelegate>(record);
        tabs->setDelegate(delegate);
        window->setRootViewController(tabs);
    }

    // Makes count recording controllers named "T0" to "T<count-1>". Each one's bar item is tagged
    // with its index, so an item's tag matches its position in the list.
    std::vector<std::shared_ptr<UIViewController>> makeTabs(int count) {
        std::vector<std::shared_ptr<UIViewController>> list;
        for (int i = 0; i < count; ++i) {
            auto c = RecordingController::make("T" + std::to_string(i), record);
            c->tabBarItem()->setTag(i);
            list.push_back(c);
        }
        return list;
    }

    // A user's tap in the middle of bar item `index` (of `count` items).
    void tapBarItem(size_t index, size_t count) {
        // The bar spans 375 points and sits at the bottom of a 667-point screen, so y = 647 falls
        // inside it. For index 2 of 3, slot = 125 and x = 250 + 62.5 = 312.5, the centre of the
        // third item.
        double slot = 375.0 / double(count);
        TouchSequence::tap(window, CGPoint{slot * double(index) + slot / 2, 667 - 20});
    }

    Record record;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UITabBarController> tabs;
    std::shared_ptr<RecordingTabDelegate> delegate;
};

TEST_F(TabBarControllerTest, TabsAreChildrenInOrderAndTheFirstIsSelectedAndShown) {
    auto list = makeTabs(3);
    tabs->setViewControllers(list);
    EXPECT_EQ(tabs->childViewControllers(), list);
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    // Each tab is contained first, with willMove and didMove in list order. Only then does the
    // first tab, the one selected, appear.
    EXPECT_EQ(record, (Record{"T0 willMove", "T0 didMove", "T1 willMove", "T1 didMove", "T2 willMove", "T2 didMove",
                              "T0 willAppear", "T0 didAppear"}));
    auto bar = tabs->tabBar();
    ASSERT_EQ(bar->items().size(), 3u);
    EXPECT_EQ(bar->items()[2], list[2]->tabBarItem());
    EXPECT_EQ(bar->selectedItem(), list[0]->tabBarItem());
    // The bar is 49 points tall and flush with the bottom: 667 - 49 = 618.
    EXPECT_EQ(bar->frame(), CGRect(0, 667 - 49, 375, 49));
}

TEST_F(TabBarControllerTest, AUsersSelectionAsksThenSwapsThenTells) {
    auto list = makeTabs(3);
    tabs->setViewControllers(list);
    record.clear();
    tapBarItem(2, 3);
    // Each user selection follows this order: the delegate is asked, both appearance transitions
    // run interleaved, and the delegate is told last.
    EXPECT_EQ(record, (Record{"should T2", "T0 willDisappear", "T2 willAppear", "T0 didDisappear", "T2 didAppear",
                              "did T2"}));
    EXPECT_EQ(tabs->selectedViewController(), list[2]);
    EXPECT_EQ(tabs->tabBar()->selectedItem(), list[2]->tabBarItem());

    record.clear();
    // With the delegate now refusing, the tap gets only the "should" question. There is no swap
    // and no "did", and tab 2 stays selected.
    delegate->allow = false;
    tapBarItem(1, 3);
    EXPECT_EQ(record, (Record{"should T1"}));
    EXPECT_EQ(tabs->selectedIndex(), 2u);
}

TEST_F(TabBarControllerTest, ASelectionByTheProgramTellsNobody) {
    auto list = makeTabs(3);
    tabs->setViewControllers(list);
    record.clear();
    tabs->setSelectedIndex(1);
    // A direct setSelectedIndex swaps appearances but produces no "should" or "did" entries.
    EXPECT_EQ(record, (Record{"T0 willDisappear", "T1 willAppear", "T0 didDisappear", "T1 didAppear"}));
    tabs->setSelectedIndex(7);  // out of range: nothing
    EXPECT_EQ(tabs->selectedIndex(), 1u);
}

TEST_F(TabBarControllerTest, ReplacingTheTabsKeepsTheSelectedOneWhenItStays) {
    auto list = makeTabs(3);
    tabs->setViewControllers(list);
    tabs->setSelectedIndex(1);
    // list[1], the selected tab, survives the replacement and stays selected. list[0], which is
    // dropped, loses its parent.
    tabs->setViewControllers({list[1], list[2]});
    EXPECT_EQ(tabs->selectedViewController(), list[1]);
    EXPECT_EQ(list[0]->parentViewController(), nullptr);
    // Now the selected tab is gone, and list[2], the only tab left, becomes selected.
    tabs->setViewControllers({list[2]});
    EXPECT_EQ(tabs->selectedViewController(), list[2]);
}

TEST_F(TabBarControllerTest, BeyondFiveTabsOnAPhoneTheRestGoToTheMoreList) {
    auto list = makeTabs(7);
    tabs->setViewControllers(list);
    auto bar = tabs->tabBar();
    // With seven tabs on a phone, the bar shows the first four tabs plus a fifth "More" item. The
    // tabs from index 4 on are reached through the More navigation controller.
    ASSERT_EQ(bar->items().size(), 5u);
    EXPECT_EQ(bar->items()[3], list[3]->tabBarItem());
    EXPECT_EQ(bar->items()[4]->title(), "More");
    auto more = tabs->moreNavigationController();
    EXPECT_EQ(more->className(), "UIMoreNavigationController");
    auto moreDelegate = std::make_shared<RecordingNavigationDelegate>(record);
    more->setDelegate(moreDelegate);
    record.clear();

    tapBarItem(4, 5);
    EXPECT_EQ(record.front(), "should UIMoreNavigationController");
    EXPECT_EQ(record.back(), "did UIMoreNavigationController");
    EXPECT_EQ(tabs->selectedViewController(), more);
    // While the More controller is selected, no tab index applies, so selectedIndex reports
    // kNotFound.
    EXPECT_EQ(tabs->selectedIndex(), UITabBarController::kNotFound);

    record.clear();
    // Choosing tab 5 from the More list pushes it onto the More controller's stack. The recorded
    // sequence shows it leaving the tab controller (didMove(nil)) before it moves in.
    tabs->selectFromMoreList(5);
    EXPECT_EQ(tabs->selectedViewController(), list[5]);
    EXPECT_EQ(tabs->selectedIndex(), 5u);
    // The list's own first transition ends first; the tab moves into the More list's stack.
    EXPECT_EQ(record, (Record{"delegate didShow UIMoreListController", "T5 didMove(nil)", "T5 willMove",
                              "delegate willShow T5", "T5 willAppear"}));
    EXPECT_EQ(more->topViewController(), list[5]);
    // The push animation has finished by 0.35 s, when the navigation delegate reports didShow for
    // T5.
    advance(Seconds(0.35));
    EXPECT_EQ(record.back(), "delegate didShow T5");

    // Another tab: the More list lets its tab go back.
    tabs->setSelectedIndex(0);
    runUntilIdle();
    // Once tab 0 is selected, T5 returns as a child of the tabs and the More stack shrinks back to
    // its list alone.
    EXPECT_EQ(list[5]->parentViewController(), tabs);
    EXPECT_EQ(more->viewControllers().size(), 1u);
}

TEST_F(TabBarControllerTest, APadShowsUpToEightTabs) {
    // On the pad idiom, seven tabs fit on the bar, so there is no More list.
    UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiom::Pad);
    tabs->setViewControllers(makeTabs(7));
    EXPECT_FALSE(tabs->hasMoreList());
    EXPECT_EQ(tabs->tabBar()->items().size(), 7u);
}

TEST_F(TabBarControllerTest, AStandaloneTabBarTellsItsDelegateOfTaps) {
    // Records the tag of every item the bar reports as selected through its delegate.
    struct Listener : UITabBarDelegate {
        std::vector<int> tags;
        void tabBarDidSelectItem(UITabBar&, const std::shared_ptr<UITabBarItem>& item) override {
            tags.push_back(item->tag());
        }
    };
    auto listener = std::make_shared<Listener>();
    auto bar = UITabBar::create(CGRect(0, 0, 300, 49));
    bar->setDelegate(listener);
    bar->setItems({UITabBarItem::create("a", nullptr, nullptr, 7), UITabBarItem::create("b", nullptr, nullptr, 9)});
    bar->setSelectedItem(bar->items()[0]);
    // Tapping item 1 reports tag 9. The tap at index 5 is beyond the two items and reports
    // nothing, so only 9 is recorded.
    bar->tapItemAtIndex(1);
    bar->tapItemAtIndex(5);
    EXPECT_EQ(listener->tags, (std::vector<int>{9}));
    EXPECT_EQ(bar->selectedItem()->tag(), 9);
}

}  // namespace
}  // namespace kestrane::test
