/*
 * Drives showInitialView and dismissInitialView as pages call them, in an application that starts
 * on an initial view of second.html and has one tab of globals.html. sendFrom returns a socket
 * whose answers arrive as the test clock advances, while send yields the answers already received,
 * so timing checks use sendFrom with advance. The tests cover when the ok answer comes relative to
 * the animation, and how the shown and in-progress states gate each call. They also cover which
 * answer an incomplete or unknown animation description gets. NoInitialViewCallsTest covers an
 * application that has no initial view.
 */
#include <gmock/gmock.h>

#include "runtime/api/RunningApplicationTest.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// These are the answer texts; the log lines use their own wording, so tests match those
// separately.
constexpr const char* kNotDefined = "Initial view is not defined in the application configuration";
constexpr const char* kInitialViewTransitionFailed = "Transition failed.";

// An animation with all three keys both methods need: curve, transition and duration in seconds.
Dictionary fade(double seconds) {
    return Dictionary{{"curve", "linear"}, {"transition", "fade"}, {"duration", seconds}};
}
// The bad answer for a missing key: for example, "curve" gives errorDescription "Parameter curve
// is required".
Dictionary missingParameter(const std::string& key) {
    return Dictionary{{"callback", "bad"},
                      {"parameters", Dictionary{{"errorTitle", "Required parameter missing"},
                                                {"errorDescription", "Parameter " + key + " is required"}}}};
}

// The initial-view family as pages reach it, in an application that starts on
// its initial view.
class InitialViewCallsTest : public RunningApplicationTest {
protected:
    void SetUp() override {
        RunningApplicationTest::SetUp();
        start(Dictionary{{"initialView", entry("welcome", "second.html")},
                         {"bottom_bars", Array{tab("globals.html")}}});
        // Every test starts from the shown state, checked here so that a failed start stops the
        // test at once.
        welcome = ApplicationManager::instance()->initialView();
        ASSERT_TRUE(welcome);
        ASSERT_TRUE(root->isInitialViewShown());
    }

    // Dismisses from the welcome page and lets everything finish.
    void dismissFromWelcome() {
        auto socket = sendFrom(welcome, "dismissInitialView", Dictionary{{"animation", fade(0.2)}});
        // The 0.5 s spinner plus the 0.2 s fade ends within the second advanced, so the single ok
        // answer is already there.
        advance(Seconds(1));
        ASSERT_THAT(socket->answers(), ElementsAre(ok()));
        // Lets the tab pages finish loading before the caller goes on.
        waitForAllPages();
    }
    bool tabsOnScreen() {
        auto bar = tabs();
        // The view is checked with viewIfLoaded first, so that asking does not load it.
        return bar && bar->viewIfLoaded() && bar->view()->window() == window;
    }
    bool welcomeOnScreen() { return welcome->viewIfLoaded() && welcome->view()->window() == window; }

    std::shared_ptr<WebViewController> welcome;
};

TEST_F(InitialViewCallsTest, DismissAnswersOnlyOnceTheTabsAreOnScreen) {
    // With the 0.5 s spinner and a 0.3 s fade, the answer is due at 0.8 s.
    auto socket = sendFrom(welcome, "dismissInitialView", Dictionary{{"animation", fade(0.3)}});
    // The root shows a spinner for half a second, then the transition runs.
    advance(Seconds(0.79));
    EXPECT_THAT(socket->answers(), IsEmpty());
    // The tabs are already in the window before the answer comes, so the answer waits for the end
    // of the transition.
    EXPECT_TRUE(tabsOnScreen());
    advance(Seconds(0.02));
    EXPECT_THAT(socket->answers(), ElementsAre(ok()));
    EXPECT_TRUE(tabsOnScreen());
    EXPECT_FALSE(welcomeOnScreen());
    EXPECT_FALSE(root->isInitialViewShown());
    // Two more seconds pass to show the answer is sent only once.
    advance(Seconds(2));
    EXPECT_EQ(socket->answers().size(), 1u);
}

TEST_F(InitialViewCallsTest, ShowAgainFromATabAnswersOnceTheInitialViewIsBack) {
    dismissFromWelcome();
    // There is no spinner when showing: with a 0.4 s fade there is no answer at 0.39 s and an ok
    // at 0.41 s.
    auto socket = sendFrom(pageOfTab(0), "showInitialView", Dictionary{{"animation", fade(0.4)}});
    advance(Seconds(0.39));
    EXPECT_THAT(socket->answers(), IsEmpty());
    advance(Seconds(0.02));
    EXPECT_THAT(socket->answers(), ElementsAre(ok()));
    EXPECT_TRUE(root->isInitialViewShown());
    EXPECT_TRUE(welcomeOnScreen());
    // Showing again removes the tab bar controller; it is not just covered.
    EXPECT_FALSE(root->tabBarController());
    // And it can be taken away again, by the welcome page.
    dismissFromWelcome();
    EXPECT_TRUE(tabsOnScreen());
}

TEST_F(InitialViewCallsTest, EachMethodRefusesWhatTheStateDoesNotAllow) {
    // Shown: showing is refused; not shown: dismissing is refused. Neither changes anything.
    EXPECT_THAT(send(welcome, "showInitialView", Dictionary{{"animation", fade(0.2)}}),
                ElementsAre(refused("Initial view is already being displayed")));
    // The log line is in lower case, unlike the answer.
    EXPECT_TRUE(log->contains("initial view is already being displayed"));
    EXPECT_TRUE(root->isInitialViewShown());
    EXPECT_FALSE(root->initialViewTransitionInProgress());

    dismissFromWelcome();
    EXPECT_THAT(send(pageOfTab(0), "dismissInitialView", Dictionary{{"animation", fade(0.2)}}),
                ElementsAre(refused("Initial view is not being displayed")));
    EXPECT_TRUE(tabsOnScreen());
    EXPECT_FALSE(root->initialViewTransitionInProgress());
}

TEST_F(InitialViewCallsTest, TheStateIsCheckedBeforeTheAnimation) {
    // A shown initial view refuses a show even with no description at all.
    EXPECT_THAT(send(welcome, "showInitialView"), ElementsAre(refused("Initial view is already being displayed")));
    dismissFromWelcome();
    EXPECT_THAT(send(pageOfTab(0), "dismissInitialView"), ElementsAre(refused("Initial view is not being displayed")));
}

// Keys are checked in the order curve, transition, duration, and the first missing one is named.
// An animation that is not a dictionary counts as missing every key, and a null transition counts
// as missing.
TEST_F(InitialViewCallsTest, AnIncompleteDescriptionIsAnsweredByTheFirstMissingValue) {
    struct Case {
        const char* name;
        std::optional<Value> animation;
        const char* missingKey;
    };
    const Case cases[] = {
        {"no animation", std::nullopt, "curve"},
        {"animation not a dictionary", Value("fade"), "curve"},
        {"animation a list", Value(Array{"linear", "fade", 0.2}), "curve"},
        {"empty", Value(Dictionary{}), "curve"},
        {"only a transition and a duration", Value(Dictionary{{"transition", "fade"}, {"duration", 0.2}}), "curve"},
        {"only a curve", Value(Dictionary{{"curve", "linear"}}), "transition"},
        {"a null transition", Value(Dictionary{{"curve", "linear"}, {"transition", nullptr}, {"duration", 1}}),
         "transition"},
        {"no duration", Value(Dictionary{{"curve", "linear"}, {"transition", "fade"}}), "duration"},
    };
    for (const auto& c : cases) {
        Dictionary parameters;
        if (c.animation) parameters["animation"] = *c.animation;
        EXPECT_THAT(send(welcome, "dismissInitialView", parameters), ElementsAre(missingParameter(c.missingKey))) << c.name;
        // Advancing a second shows the refused call started no transition.
        advance(Seconds(1));
        EXPECT_TRUE(root->isInitialViewShown()) << c.name;
        EXPECT_FALSE(root->tabBarController()) << c.name;
    }
    dismissFromWelcome();
    EXPECT_THAT(send(pageOfTab(0), "showInitialView", Dictionary{{"animation", Dictionary{{"curve", "linear"}}}}),
                ElementsAre(missingParameter("transition")));
    advance(Seconds(1));
    EXPECT_TRUE(tabsOnScreen());
}

// Every key is present, so the missing-key check passes. The unknown curve or transition, or a
// numeric curve, then fails with "Transition failed." and leaves every state flag as it was, in
// both directions.
TEST_F(InitialViewCallsTest, UnknownNamesFailTheTransitionAndChangeNothing) {
    const Dictionary unknown[] = {
        Dictionary{{"curve", "bouncy"}, {"transition", "fade"}, {"duration", 0.2}},
        Dictionary{{"curve", "linear"}, {"transition", "spin"}, {"duration", 0.2}},
        Dictionary{{"curve", 3}, {"transition", "fade"}, {"duration", 0.2}},
    };
    for (const auto& animation : unknown) {
        auto socket = sendFrom(welcome, "dismissInitialView", Dictionary{{"animation", animation}});
        EXPECT_THAT(socket->answers(), ElementsAre(refused(kInitialViewTransitionFailed))) << writeJSON(animation);
        advance(Seconds(1));
        // The failure is the only answer: nothing more arrives once the time has passed.
        EXPECT_EQ(socket->answers().size(), 1u);
        EXPECT_TRUE(root->isInitialViewShown());
        EXPECT_FALSE(root->tabBarController());
        EXPECT_FALSE(root->initialViewTransitionInProgress());
    }
    dismissFromWelcome();
    for (const auto& animation : unknown) {
        EXPECT_THAT(send(pageOfTab(0), "showInitialView", Dictionary{{"animation", animation}}),
                    ElementsAre(refused(kInitialViewTransitionFailed)));
        advance(Seconds(1));
        EXPECT_FALSE(root->isInitialViewShown());
        EXPECT_TRUE(tabsOnScreen());
    }
}

TEST_F(InitialViewCallsTest, ARequestWhileAnotherRunsIsRefusedByTheRoot) {
    auto first = sendFrom(welcome, "dismissInitialView", Dictionary{{"animation", fade(0.2)}});
    // The initial view is still up during the spinner: the second request reaches the root, which refuses.
    auto second = sendFrom(welcome, "dismissInitialView", Dictionary{{"animation", fade(0.2)}});
    // The refusal comes at once, before any time advances, while the first request is still in its
    // spinner.
    ASSERT_EQ(second->answers().size(), 1u);
    EXPECT_EQ(second->answers()[0].at("callback"), "bad");
    advance(Seconds(1));
    // The refused second request does not disturb the first, which completes normally.
    EXPECT_THAT(first->answers(), ElementsAre(ok()));
    EXPECT_TRUE(tabsOnScreen());
}

// An application without an initial view.
class NoInitialViewCallsTest : public RunningApplicationTest {};

TEST_F(NoInitialViewCallsTest, BothMethodsSayTheInitialViewIsNotDefined) {
    start(Dictionary{{"bottom_bars", Array{tab("globals.html")}}});
    ASSERT_FALSE(ApplicationManager::instance()->initialView());
    for (const char* method : {"showInitialView", "dismissInitialView"}) {
        // Clearing the log keeps each method's log check to its own call.
        log->clear();
        EXPECT_THAT(send(pageOfTab(0), method, Dictionary{{"animation", fade(0.2)}}),
                    ElementsAre(refused(kNotDefined)))
            << method;
        EXPECT_TRUE(log->contains("initial view does not exists")) << method;
        advance(Seconds(1));
        // The refused call leaves the tab page in the window.
        EXPECT_EQ(pageOfTab(0)->view()->window(), window) << method;
    }
}

}  // namespace
}  // namespace kestrane::test
