/*
 * Checks AnimationService, the singleton that runs view transitions and freezes the whole screen.
 * Each transition test calls transitionWithView with an options dictionary of curve, transition
 * and duration and three callbacks. It then reads what the platform layer recorded: the newest
 * Transition record on UIView, the view's frame and the snapshot subviews left in the superview. A
 * named curve and a platform transition become one options bitmask on a transition of the
 * superview, a slide is drawn by the service with a snapshot of the old content, and a bad name
 * fails before anything changes. Completions arrive only after the test clock is advanced by the
 * duration, and the freeze tests need a key window with a root view controller.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "runtime/ui/AnimationService.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::uikit;

// What one transition call reported.
struct Outcome {
    // Calls of the change block; a transition makes it 1 during the call itself, before any clock
    // advance.
    int animated = 0;
    // Completion calls; 0 while the call runs, 1 once the clock has passed the duration.
    int completed = 0;
    // Failure calls; an invalid curve or transition name makes it 1 and leaves the other two
    // counters at 0.
    int failed = 0;
    // The error handed to the failure block, kept so a test can read its domain, code, type,
    // message and userInfo.
    std::optional<AnimationService::Error> error;
};

// Before each test, puts a 100 by 50 view at kResting inside a 320 by 480 superview, so a
// transition has a parent to run on and a slide has somewhere to put its snapshot.
class AnimationServiceTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        superview = UIView::create(CGRect(0, 0, 320, 480));
        view = UIView::create(kResting);
        superview->addSubview(view);
    }

    // Runs a transition of `view` with `options`, counting what it calls.
    std::shared_ptr<Outcome> transition(const Dictionary& options) {
        // Held by shared_ptr and captured by value, because the completion fires later, when the
        // test advances the clock after this method has returned.
        auto outcome = std::make_shared<Outcome>();
        AnimationService::instance()->transitionWithView(
            view, options, [outcome] { ++outcome->animated; }, [outcome] { ++outcome->completed; },
            [outcome](const AnimationService::Error& error) {
                ++outcome->failed;
                outcome->error = error;
            });
        return outcome;
    }
    // The platform transition asked for last, if any.
    static std::optional<UIViewAnimationRecord> lastTransition() {
        const auto& records = UIView::recordedAnimations();
        // Walks the records from the newest back and skips other kinds, so the result is the
        // transition the most recent call asked for.
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            if (it->kind == UIViewAnimationRecord::Kind::Transition) return *it;
        }
        return std::nullopt;
    }
    size_t snapshotsInSuperview() const {
        size_t count = 0;
        // Counts only snapshot subviews; the resting view is not one, so 0 means the service left
        // no snapshot behind.
        for (const auto& subview : superview->subviews()) count += subview->isSnapshot() ? 1 : 0;
        return count;
    }

    // Origin 10,20, width 100, height 50: the slide tests get their start and end frames by adding
    // or subtracting one width or one height from these values.
    const CGRect kResting{10, 20, 100, 50};
    std::shared_ptr<UIView> superview;
    std::shared_ptr<UIView> view;
};

TEST_F(AnimationServiceTest, TablesHoldThePlatformsOptionValues) {
    // Curve values run from 0 to 3 << 16 and transitions are multiples of 1 << 20, so ORing one
    // curve with one transition keeps both in separate bits.
    EXPECT_EQ(AnimationService::curveOptionMapping(), (Dictionary{{"easeInOut", 0},
                                                                   {"easeIn", 1 << 16},
                                                                   {"easeOut", 2 << 16},
                                                                   {"linear", 3 << 16}}));
    EXPECT_EQ(AnimationService::transitionOptionMapping(), (Dictionary{{"fade", 5 << 20},
                                                                        {"curlUp", 3 << 20},
                                                                        {"curlDown", 4 << 20},
                                                                        {"flipVerticalFromBottom", 7 << 20},
                                                                        {"flipVerticalFromTop", 6 << 20},
                                                                        {"flipHorizontalFromLeft", 1 << 20},
                                                                        {"flipHorizontalFromRight", 2 << 20}}));
    // The slides are the service's own, not the platform's.
    EXPECT_FALSE(AnimationService::transitionOptionMapping().contains("slideFromLeft"));
}

TEST_F(AnimationServiceTest, CurveAndTransitionGiveTheOptionsOfThePlatformTransition) {
    // easeInOut maps to 0 in the curve table, so the curlUp row expects the transition option
    // alone; the slide rows carry the curve and no transition option.
    const struct {
        const char* curve;
        const char* transition;
        unsigned options;
    } cases[] = {
        {"linear", "fade", UIViewAnimationOptionCurveLinear | UIViewAnimationOptionTransitionCrossDissolve},
        {"easeInOut", "curlUp", UIViewAnimationOptionTransitionCurlUp},
        {"easeOut", "curlDown", UIViewAnimationOptionCurveEaseOut | UIViewAnimationOptionTransitionCurlDown},
        {"easeIn", "flipVerticalFromBottom",
         UIViewAnimationOptionCurveEaseIn | UIViewAnimationOptionTransitionFlipFromBottom},
        {"easeIn", "flipVerticalFromTop", UIViewAnimationOptionCurveEaseIn | UIViewAnimationOptionTransitionFlipFromTop},
        {"linear", "flipHorizontalFromLeft",
         UIViewAnimationOptionCurveLinear | UIViewAnimationOptionTransitionFlipFromLeft},
        {"linear", "flipHorizontalFromRight",
         UIViewAnimationOptionCurveLinear | UIViewAnimationOptionTransitionFlipFromRight},
        // A slide is drawn by the service: the curve alone.
        {"easeIn", "slideFromLeft", UIViewAnimationOptionCurveEaseIn},
        {"linear", "slideFromBottom", UIViewAnimationOptionCurveLinear},
    };
    for (const auto& c : cases) {
        // The duration is a double here; the next test passes it as numeric text.
        auto outcome = transition(Dictionary{{"curve", c.curve}, {"transition", c.transition}, {"duration", 0.3}});
        // Read straight after the call: the platform transition is requested while
        // transitionWithView runs.
        auto record = lastTransition();
        ASSERT_TRUE(record) << c.transition;
        EXPECT_EQ(record->options, c.options) << c.curve << " " << c.transition;
        EXPECT_EQ(record->view.lock(), superview) << "the transition runs on the superview";
        EXPECT_DOUBLE_EQ(record->duration, 0.3);
        EXPECT_EQ(outcome->animated, 1) << "the change runs inside the animation";
        // Advancing by exactly the requested duration is enough for the completion to fire.
        advance(Seconds(0.3));
        EXPECT_EQ(outcome->completed, 1) << c.transition;
        EXPECT_EQ(outcome->failed, 0);
    }
}

TEST_F(AnimationServiceTest, TheCompletionComesOnceWhenThePlatformTransitionEnds) {
    // The duration "0.5" is text; the timing below shows it is read as 0.5 seconds.
    auto outcome = transition(Dictionary{{"curve", "linear"}, {"transition", "fade"}, {"duration", "0.5"}});
    EXPECT_EQ(outcome->completed, 0);  // never during the call
    // After 0.49 seconds the transition is still pending; the extra 0.01 brings the total to
    // exactly 0.5 and fires it.
    advance(Seconds(0.49));
    EXPECT_EQ(outcome->completed, 0);
    advance(Seconds(0.01));
    EXPECT_EQ(outcome->completed, 1);
    // Five more seconds pass without a second completion call.
    advance(Seconds(5));
    EXPECT_EQ(outcome->completed, 1);
    EXPECT_EQ(outcome->failed, 0);
}

// A duration that is not a usable positive number is clamped: zero, negatives, a missing key,
// unparsable text, NaN and a list fall back to kShortestDuration, while infinity and text too
// large for a double ("1e400") are capped at kLongestDuration.
TEST_F(AnimationServiceTest, DurationsThatAreNoPositiveNumberRunAtOnceAndStillComplete) {
    const struct {
        const char* what;
        std::optional<Value> duration;
        double expected;
    } cases[] = {
        {"zero", Value(0), AnimationService::kShortestDuration},
        {"minus one", Value(-1), AnimationService::kShortestDuration},
        {"missing", std::nullopt, AnimationService::kShortestDuration},
        {"text without a number", Value("abc"), AnimationService::kShortestDuration},
        {"not a number", Value(std::numeric_limits<double>::quiet_NaN()), AnimationService::kShortestDuration},
        {"a list", Value(Array{2}), AnimationService::kShortestDuration},
        {"numeric text", Value("0.25"), 0.25},
        {"infinity", Value(std::numeric_limits<double>::infinity()), AnimationService::kLongestDuration},
        {"too large as text", Value("1e400"), AnimationService::kLongestDuration},
    };
    for (const auto& c : cases) {
        Dictionary options{{"curve", "easeIn"}, {"transition", "curlUp"}};
        // The missing case leaves the key out rather than setting it to a null value.
        if (c.duration) options["duration"] = *c.duration;
        auto outcome = transition(options);
        auto record = lastTransition();
        ASSERT_TRUE(record) << c.what;
        EXPECT_DOUBLE_EQ(record->duration, c.expected) << c.what;
        // Even the shortest duration does not complete during the call.
        EXPECT_EQ(outcome->completed, 0) << c.what;
        // Advancing by the clamped value itself must fire the completion, whichever bound it is.
        advance(Seconds(c.expected));
        EXPECT_EQ(outcome->completed, 1) << c.what;
    }
}

// Names are matched case-sensitively and the curve is checked first, so when both names are wrong
// only the curve is reported. An absent value appears as "(none)" in the message, and the non-text
// value 5 appears as 5.
TEST_F(AnimationServiceTest, InvalidNamesFailWithTheServicesErrorAndChangeNothing) {
    const struct {
        const char* what;
        Dictionary options;
        const char* type;
        const char* message;
    } cases[] = {
        {"curve in the wrong case", Dictionary{{"curve", "EaseIn"}, {"transition", "fade"}}, "Invalid curve value",
         "Curve value EaseIn is invalid."},
        {"unknown transition", Dictionary{{"curve", "easeIn"}, {"transition", "slideFromMiddle"}},
         "Invalid transition value", "Transition value slideFromMiddle is invalid."},
        {"both wrong: the curve is reported", Dictionary{{"curve", "bouncy"}, {"transition", "spin"}},
         "Invalid curve value", "Curve value bouncy is invalid."},
        {"a slide in the wrong case", Dictionary{{"curve", "linear"}, {"transition", "SlideFromLeft"}},
         "Invalid transition value", "Transition value SlideFromLeft is invalid."},
        {"a transition that is no text", Dictionary{{"curve", "linear"}, {"transition", 5}},
         "Invalid transition value", "Transition value 5 is invalid."},
        {"no curve", Dictionary{{"transition", "fade"}}, "Invalid curve value", "Curve value (none) is invalid."},
        {"no transition", Dictionary{{"curve", "linear"}}, "Invalid transition value",
         "Transition value (none) is invalid."},
    };
    for (const auto& c : cases) {
        // Counted before the call, so the check below shows that a refused call records no
        // platform animation.
        size_t recordsBefore = UIView::recordedAnimations().size();
        auto outcome = transition(c.options);
        // ASSERT, because error is dereferenced below; the failure arrives during the call, with
        // no clock advance.
        ASSERT_EQ(outcome->failed, 1) << c.what;
        EXPECT_EQ(outcome->error->domain, "AnimationServiceError");
        EXPECT_EQ(outcome->error->code, 1);
        EXPECT_EQ(outcome->error->type(), c.type) << c.what;
        EXPECT_EQ(outcome->error->message(), c.message) << c.what;
        // userInfo repeats the type and message strings under the keys "type" and "message".
        EXPECT_EQ(outcome->error->userInfo, (Dictionary{{"type", c.type}, {"message", c.message}}));
        // A full second later neither the change block nor the completion has run: a refused call
        // schedules nothing.
        advance(Seconds(1));
        EXPECT_EQ(outcome->completed, 0) << c.what;
        EXPECT_EQ(outcome->animated, 0) << c.what;
        EXPECT_EQ(UIView::recordedAnimations().size(), recordsBefore) << c.what;
        // The view stays at kResting in its superview, and the superview keeps only that one
        // subview.
        EXPECT_EQ(view->frame(), kResting);
        EXPECT_EQ(view->superview(), superview);
        EXPECT_EQ(superview->subviews().size(), 1u) << "no snapshot";
    }
}

// The outgoing content is a snapshot that moves one full size in the slide's direction. For
// slideFromLeft the snapshot ends at x 10 + 100 = 110; the vertical slides use the height 50, so
// slideFromTop ends at y 20 + 50 = 70.
TEST_F(AnimationServiceTest, SlidesMoveTheNewContentInAndASnapshotOfTheOldOut) {
    const struct {
        const char* name;
        CGRect snapshotEnd;
    } cases[] = {
        {"slideFromLeft", CGRect(110, 20, 100, 50)},
        {"slideFromRight", CGRect(-90, 20, 100, 50)},
        {"slideFromTop", CGRect(10, 70, 100, 50)},
        {"slideFromBottom", CGRect(10, -30, 100, 50)},
    };
    for (const auto& c : cases) {
        // Captured by reference because the change block runs inside transitionWithView, before
        // this iteration ends.
        std::vector<CGRect> frameWhenAnimating;
        auto completed = std::make_shared<int>(0);
        AnimationService::instance()->transitionWithView(
            view, Dictionary{{"curve", "linear"}, {"transition", c.name}, {"duration", 0.4}},
            [&] { frameWhenAnimating.push_back(view->frame()); }, [completed] { ++*completed; },
            [](const AnimationService::Error&) { FAIL() << "refused"; });
        // The change step ran with the new content at its start, then brought it home.
        ASSERT_EQ(frameWhenAnimating.size(), 1u) << c.name;
        EXPECT_NE(frameWhenAnimating[0], kResting) << c.name;
        // After the call the view already reads kResting: the move back is made inside the
        // animation, and the frame reports its end value at once.
        EXPECT_EQ(view->frame(), kResting) << c.name;
        ASSERT_EQ(snapshotsInSuperview(), 1u) << c.name;
        // The snapshot is added after the view, so it is the superview's last subview.
        auto snapshot = superview->subviews().back();
        EXPECT_EQ(snapshot->snapshotSource(), view);
        // The snapshot's frame likewise reads its end position straight after the call.
        EXPECT_EQ(snapshot->frame(), c.snapshotEnd) << c.name;
        advance(Seconds(0.4));
        EXPECT_EQ(*completed, 1) << c.name;
        // The completion removes the snapshot and leaves the view at kResting.
        EXPECT_EQ(snapshotsInSuperview(), 0u) << c.name;
        EXPECT_EQ(view->frame(), kResting) << c.name;
    }
}

// The start frames mirror the snapshot's ends: slideFromLeft starts at x 10 - 100 = -90,
// slideFromRight at 110, slideFromTop at y 20 - 50 = -30 and slideFromBottom at 70.
TEST_F(AnimationServiceTest, SlideStartsOneFullWidthOrHeightAway) {
    const struct {
        const char* name;
        CGRect start;
    } cases[] = {
        {"slideFromLeft", CGRect(-90, 20, 100, 50)},
        {"slideFromRight", CGRect(110, 20, 100, 50)},
        {"slideFromTop", CGRect(10, -30, 100, 50)},
        {"slideFromBottom", CGRect(10, 70, 100, 50)},
    };
    for (const auto& c : cases) {
        CGRect seen;
        AnimationService::instance()->transitionWithView(
            view, Dictionary{{"curve", "linear"}, {"transition", c.name}}, [&] { seen = view->frame(); }, [] {},
            [](const AnimationService::Error&) {});
        EXPECT_EQ(seen, c.start) << c.name;
        // Lets this case's transition run on before the next case starts on the same view.
        advance(Seconds(0.1));
    }
}

// The view has no superview, so there is no parent for a snapshot or a platform transition; the
// call must still finish without failing and leave the frame at kResting.
TEST_F(AnimationServiceTest, AViewWithoutSuperviewStillTransitions) {
    auto loose = UIView::create(kResting);
    int completed = 0;
    AnimationService::instance()->transitionWithView(
        loose, Dictionary{{"curve", "linear"}, {"transition", "slideFromLeft"}}, [&] { ++completed; },
        [](const AnimationService::Error&) { FAIL(); });
    // Runs everything the transition scheduled, so the test needs no duration to wait for.
    runUntilIdle();
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(loose->frame(), kResting);
}

// Freezing puts a snapshot of the key window's root view into that view, sized to fill it, and
// makes the application ignore interaction events. A second freeze changes nothing, and one
// unfreeze undoes the freeze.
TEST_F(AnimationServiceTest, TheWholeScreenFreezesOnceAndUnfreezesAtOnce) {
    auto window = UIWindow::create(UIScreen::mainScreen()->bounds());
    auto root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    // The freeze looks for a key window; the last test shows what happens without one.
    window->makeKeyAndVisible();
    auto service = AnimationService::instance();
    auto application = UIApplication::sharedApplication();

    service->freezeWholeScreen();
    auto freezeView = service->currentFreezeView();
    ASSERT_TRUE(freezeView);
    EXPECT_EQ(freezeView->superview(), root->view());
    EXPECT_EQ(freezeView->snapshotSource(), root->view());
    EXPECT_TRUE(freezeView->fillsSuperview());  // follows a rotation
    EXPECT_TRUE(application->isIgnoringInteractionEvents());

    service->freezeWholeScreen();  // frozen already: nothing
    EXPECT_EQ(service->currentFreezeView(), freezeView);
    // Counts snapshots in the root view directly to show that the second freeze added none.
    size_t snapshots = 0;
    for (const auto& subview : root->view()->subviews()) snapshots += subview->isSnapshot() ? 1 : 0;
    EXPECT_EQ(snapshots, 1u);

    service->unfreezeWholeScreen();
    EXPECT_FALSE(service->currentFreezeView());
    EXPECT_FALSE(freezeView->superview());
    // One unfreeze ends the ignoring that the freeze began, even after two freeze calls.
    EXPECT_FALSE(application->isIgnoringInteractionEvents());
}

// An unfreeze with no freeze view must not end the ignoring of interaction events that another
// caller began.
TEST_F(AnimationServiceTest, UnfreezingWhatIsNotFrozenLeavesOthersIgnoringTouches) {
    auto application = UIApplication::sharedApplication();
    application->beginIgnoringInteractionEvents();  // someone else's
    AnimationService::instance()->unfreezeWholeScreen();
    EXPECT_TRUE(application->isIgnoringInteractionEvents());
    // Balances the begin above so the application does not keep ignoring events.
    application->endIgnoringInteractionEvents();
}

TEST_F(AnimationServiceTest, WithoutAKeyWindowNothingFreezes) {
    AnimationService::instance()->freezeWholeScreen();
    EXPECT_FALSE(AnimationService::instance()->currentFreezeView());
    EXPECT_FALSE(UIApplication::sharedApplication()->isIgnoringInteractionEvents());
    // The refusal is only logged; the caller gets no error and no freeze view.
    EXPECT_TRUE(log->contains("Cannot freeze the screen"));
}

}  // namespace
}  // namespace kestrane::test
