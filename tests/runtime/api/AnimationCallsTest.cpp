/*
 * Checks the 'performTransition' call of the page API. The call answers ok at once, then sends an
 * 'animationEnded' answer through the recurring callback once the duration has passed on the fake
 * clock. While the transition runs, the screen's view borrows the page's web view background
 * colour, and it gets its own colour back at the end. Each test sends the call through
 * sendFromPage, reads the answers from the fake socket it returns, and moves time with advance().
 * Missing parameters and unknown names get a single error and no animation. Odd durations are
 * clamped, and an application stop during a transition must not spoil the next run.
 */
#include <gmock/gmock.h>

#include "platform/uikit/UIColor.h"
#include "platform/web/UIWebView.h"
#include "runtime/api/APITest.h"
#include "runtime/api/FakeWebSocket.h"
#include "runtime/api/RunningApplicationTest.h"
#include "runtime/ui/AnimationService.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using platform::uikit::UIColor;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The error text of every refused transition, whether a name is unknown or there is no layer to
// animate.
constexpr const char* kTransitionFailed = "Transition failed.";

// The second answer, sent through the recurring callback 'again' when a transition ends.
Dictionary ended() { return Dictionary{{"callback", "again"}, {"parameters", Dictionary{{"event", "animationEnded"}}}}; }
// The error answer for a missing parameter, sent through the failure callback 'bad' and naming
// `key`.
Dictionary missing(const std::string& key) {
    return Dictionary{{"callback", "bad"},
                      {"parameters", Dictionary{{"errorTitle", "Required parameter missing"},
                                                {"errorDescription", "Parameter " + key + " is required"}}}};
}
// Parameters for a complete call. Only the transition name and its length vary between tests.
Dictionary transition(const std::string& name, double seconds) {
    return Dictionary{{"curve", "easeIn"}, {"transition", name}, {"duration", seconds}};
}

// Two distinct colours, so the screen's colour shows whose colour it holds at any moment.
const UIColor kScreenColour = UIColor::colorWithRGBA(0.1, 0.2, 0.3, 1);
const UIColor kPageColour = UIColor::colorWithRGBA(0.9, 0.5, 0.1, 1);

// "performTransition" from a page in a tab, whose screen and page have colours of their own.
class AnimationCallsTest : public APITest {
protected:
    // The colours are set after pushPage has waited out the push. Each test therefore starts with
    // the screen in its own colour and the page in another.
    void SetUp() override {
        APITest::SetUp();
        buildTabs(1);
        page = pushPage(screens[0], "globals.html");
        screens[0]->view()->setBackgroundColor(kScreenColour);
        page->webView()->setBackgroundColor(kPageColour);
    }
    // Optional because a view may have no background colour at all, as
    // APageWithoutAColourLendsNone uses.
    std::optional<UIColor> screenColour() { return screens[0]->view()->backgroundColor(); }

    std::shared_ptr<WebViewController> page;
};

TEST_F(AnimationCallsTest, AnswersAtOnceThenOnceMoreWhenTheTransitionEnds) {
    auto socket = sendFromPage(page, "performTransition", transition("fade", 0.5));
    EXPECT_THAT(socket->answers(), ElementsAre(ok()));
    // The screen shows the page's colour while the transition runs, and its own after.
    EXPECT_EQ(screenColour(), kPageColour);
    // 0.49 s is still inside the 0.5 s run and 0.51 s is past it, so the ended answer must come
    // between these two steps.
    advance(Seconds(0.49));
    EXPECT_THAT(socket->answers(), ElementsAre(ok()));
    EXPECT_EQ(screenColour(), kPageColour);
    advance(Seconds(0.02));
    EXPECT_THAT(socket->answers(), ElementsAre(ok(), ended()));
    EXPECT_EQ(screenColour(), kScreenColour);
    // Five more seconds bring no third answer, so the end is reported once.
    advance(Seconds(5));
    EXPECT_EQ(socket->answers().size(), 2u);
    // The page is where it was.
    EXPECT_EQ(page->view()->window(), window);
    EXPECT_EQ(screens[0]->currentLayer(), page->containerViewController());
}

TEST_F(AnimationCallsTest, EveryTransitionOfTheServiceRuns) {
    // Every name is expected to be known. With 0.2 s runs, advancing 0.3 s lets each end before
    // the next one starts.
    for (const char* name : {"fade", "flipHorizontalFromLeft", "curlUp", "slideFromLeft", "slideFromBottom"}) {
        auto socket = sendFromPage(page, "performTransition", transition(name, 0.2));
        advance(Seconds(0.3));
        EXPECT_THAT(socket->answers(), ElementsAre(ok(), ended())) << name;
        EXPECT_EQ(screenColour(), kScreenColour) << name;
    }
}

TEST_F(AnimationCallsTest, OverlappingTransitionsGiveTheScreenItsOwnColourBack) {
    auto first = sendFromPage(page, "performTransition", transition("fade", 0.5));
    advance(Seconds(0.2));
    // The second call starts 0.2 s in. At 0.51 s the first has ended, but the second, due at 0.7
    // s, still runs.
    auto second = sendFromPage(page, "performTransition", transition("fade", 0.5));
    advance(Seconds(0.31));
    EXPECT_THAT(first->answers(), ElementsAre(ok(), ended()));
    // The second still runs: the page's colour stays.
    EXPECT_EQ(screenColour(), kPageColour);
    // At 0.81 s the second has ended too. Only now must the screen hold its own colour, and not
    // the page colour it had borrowed when the second began.
    advance(Seconds(0.3));
    EXPECT_THAT(second->answers(), ElementsAre(ok(), ended()));
    EXPECT_EQ(screenColour(), kScreenColour);
}

TEST_F(AnimationCallsTest, AMissingValueIsAnsweredAloneInTheOrderCurveTransitionDuration) {
    struct Case {
        Dictionary parameters;
        const char* missingKey;
    };
    // Parameters are checked in the fixed order curve, transition, duration, and only the first
    // missing one is reported. A null duration counts as missing.
    const Case cases[] = {
        {Dictionary{}, "curve"},
        {Dictionary{{"duration", 0.5}}, "curve"},
        {Dictionary{{"transition", "fade"}, {"duration", 0.5}}, "curve"},
        {Dictionary{{"curve", "easeIn"}}, "transition"},
        {Dictionary{{"curve", "easeIn"}, {"duration", 0.5}}, "transition"},
        {Dictionary{{"curve", "easeIn"}, {"transition", "fade"}}, "duration"},
        {Dictionary{{"curve", "easeIn"}, {"transition", "fade"}, {"duration", nullptr}}, "duration"},
    };
    for (const auto& c : cases) {
        // A missing value is refused before anything changes. The screen keeps its colour, and no
        // ended answer follows a second later.
        auto socket = sendFromPage(page, "performTransition", c.parameters);
        EXPECT_THAT(socket->answers(), ElementsAre(missing(c.missingKey))) << writeJSON(c.parameters);
        EXPECT_EQ(screenColour(), kScreenColour);
        advance(Seconds(1));
        EXPECT_EQ(socket->answers().size(), 1u) << writeJSON(c.parameters);
    }
}

TEST_F(AnimationCallsTest, UnknownNamesFailTheTransitionAndLeaveTheColour) {
    // An unknown transition, an unknown curve and a transition given as a number all end in
    // kTransitionFailed, not in the missing-parameter error.
    const Dictionary unknown[] = {
        Dictionary{{"curve", "easeIn"}, {"transition", "spin"}, {"duration", 0.5}},
        Dictionary{{"curve", "bouncy"}, {"transition", "fade"}, {"duration", 0.5}},
        Dictionary{{"curve", "easeIn"}, {"transition", 7}, {"duration", 0.5}},
    };
    for (const auto& parameters : unknown) {
        auto socket = sendFromPage(page, "performTransition", parameters);
        EXPECT_THAT(socket->answers(), ElementsAre(refused(kTransitionFailed))) << writeJSON(parameters);
        EXPECT_EQ(screenColour(), kScreenColour);
        advance(Seconds(1));
        EXPECT_EQ(socket->answers().size(), 1u) << writeJSON(parameters);
    }
}

// No tabs, so a call naming no page has no screen and no layer to animate.
class AnimationWithoutLayerTest : public APITest {
protected:
    // Only the root is shown and buildTabs is never called, so there are no screens.
    void SetUp() override {
        APITest::SetUp();
        showRootInKeyWindow();
    }
};

TEST_F(AnimationWithoutLayerTest, TheTransitionFails) {
    // nullptr as the page means the call names no page. It is refused with kTransitionFailed, and
    // no ended answer follows.
    auto socket = sendFromPage(nullptr, "performTransition", transition("fade", 0.5));
    EXPECT_THAT(socket->answers(), ElementsAre(refused(kTransitionFailed)));
    advance(Seconds(1));
    EXPECT_EQ(socket->answers().size(), 1u);
    // The missing values are still reported first.
    EXPECT_THAT(sendFromPage(nullptr, "performTransition")->answers(), ElementsAre(missing("curve")));
}

TEST_F(AnimationCallsTest, APageWithoutAColourLendsNone) {
    // With no page colour, the screen has no colour while the transition runs and gets its own
    // back at the end.
    page->webView()->setBackgroundColor(std::nullopt);
    auto socket = sendFromPage(page, "performTransition", transition("fade", 0.5));
    EXPECT_EQ(screenColour(), std::nullopt);
    advance(Seconds(0.6));
    EXPECT_THAT(socket->answers(), ElementsAre(ok(), ended()));
    EXPECT_EQ(screenColour(), kScreenColour);
}

TEST_F(AnimationCallsTest, OddDurationsStillAnswerOnceAtTheStartAndOnceAtTheEnd) {
    struct Case {
        const char* name;
        Value duration;
        double runs;  // seconds the transition lasts
    };
    // runs is the length each duration is expected to give. A numeric text is read as a number.
    // Zero, negatives, other texts and dictionaries give a zero-length run. A huge value is cut to
    // AnimationService::kLongestDuration.
    const Case cases[] = {
        {"a numeric text", "0.3", 0.3},
        {"zero", 0, 0},
        {"negative", -2, 0},
        {"a text that is no number", "soon", 0},
        {"a dictionary", Dictionary{{"seconds", 1}}, 0},
        {"huge", 1e300, AnimationService::kLongestDuration},
    };
    for (const auto& c : cases) {
        auto socket = sendFromPage(page, "performTransition",
                                   Dictionary{{"curve", "linear"}, {"transition", "fade"}, {"duration", c.duration}});
        EXPECT_THAT(socket->answers(), ElementsAre(ok())) << c.name;
        // For a run that lasts, 99% of its length must pass without an ended answer.
        if (c.runs > 0) {
            advance(Seconds(c.runs * 0.99));
            EXPECT_THAT(socket->answers(), ElementsAre(ok())) << c.name;
        }
        // Then 2% more plus 0.01 s carries the clock past the end. For 0.3 s that is 0.297 s, then
        // 0.016 s more, 0.313 s in all. For a zero-length run it is 0.01 s, and the ended answer
        // must be there by then.
        advance(Seconds(c.runs * 0.02 + 0.01));
        EXPECT_THAT(socket->answers(), ElementsAre(ok(), ended())) << c.name;
        EXPECT_EQ(screenColour(), kScreenColour) << c.name;
    }
}

// A running application whose page animates its layer while the application stops.
class TransitionAcrossAStopTest : public RunningApplicationTest {};

TEST_F(TransitionAcrossAStopTest, AStopMidTransitionLeavesTheNextRunWhole) {
    start(Dictionary{{"bottom_bars", Array{tab("globals.html")}}});
    // A 10 s transition is left running when the application stops. Eleven seconds later, at most
    // the ok and one ended answer may have come.
    auto socket = sendFrom(pageOfTab(0), "performTransition", transition("slideFromLeft", 10));
    EXPECT_THAT(socket->answers(), ElementsAre(ok()));
    root->stopApplication();
    advance(Seconds(11));
    EXPECT_LE(socket->answers().size(), 2u);

    // The next run animates its own page and gets its screen's colour back.
    start(Dictionary{{"bottom_bars", Array{tab("globals.html")}}});
    // The screen and page of the new run are fresh objects, so their colours are set again here.
    auto screenView = screen(0)->view();
    screenView->setBackgroundColor(kScreenColour);
    pageOfTab(0)->webView()->setBackgroundColor(kPageColour);
    auto again = sendFrom(pageOfTab(0), "performTransition", transition("slideFromLeft", 0.5));
    // The borrowed colour is the new page's, and after 0.6 s the screen holds its own again, not a
    // colour kept from the stopped transition.
    EXPECT_EQ(screenView->backgroundColor(), kPageColour);
    advance(Seconds(0.6));
    EXPECT_THAT(again->answers(), ElementsAre(ok(), ended()));
    EXPECT_EQ(screenView->backgroundColor(), kScreenColour);
    // The page is still in the window once the transition is over.
    EXPECT_EQ(pageOfTab(0)->view()->window(), window);
}

}  // namespace
}  // namespace kestrane::test
