/*
 * Exercises view animations: changes made inside an animation block apply at once, while
 * completions, stop handlers and notifications arrive only when the fixture's advance moves time
 * or runUntilIdle turns the run loop. The fixture collects commit and stop notifications into
 * notes and completion flags into completions, so each test checks the order and timing of those
 * callbacks. Requested animations are read back through recordedAnimations, which keeps a bounded
 * number of them.
 */
#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIView.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {

using namespace platform::uikit;
using platform::foundation::Notification;
using platform::foundation::NotificationCenter;
using platform::foundation::Seconds;

namespace {

class AnimationTest : public RuntimeTest {
protected:
    // Base setup runs first. Observers for both notifications then turn each one into text such as
    // 'commit slide' or 'stop slide finished', built from the optional name and finished entries
    // of userInfo.
    void SetUp() override {
        RuntimeTest::SetUp();
        view = UIView::create(CGRect(0, 0, 100, 100));
        for (auto name : {UIViewAnimationDidCommitNotification, UIViewAnimationDidStopNotification})
            NotificationCenter::defaultCenter().addObserver(name, [this](const Notification& n) {
                std::string entry = n.name == UIViewAnimationDidCommitNotification ? "commit" : "stop";
                if (auto name = n.userInfo.if_contains("name")) entry += std::string(" ") + name->as_string().c_str();
                if (auto finished = n.userInfo.if_contains("finished"))
                    entry += finished->as_bool() ? " finished" : " unfinished";
                notes.push_back(entry);
            });
    }

    std::shared_ptr<UIView> view;
    std::vector<std::string> notes;
    std::vector<bool> completions;
    // Returns a completion that appends its finished flag, so a test can see how many times it ran
    // and with what value.
    UIView::AnimationCompletion recordCompletion() {
        return [this](bool finished) { completions.push_back(finished); };
    }
};

// A completion comes after delay plus duration, 0.2 + 0.3 = 0.5 s. Nothing has run at 0.49 s, one
// true arrives at 0.50 s, and more time adds no second call.
TEST_F(AnimationTest, ChangesApplyAtOnceAndTheCompletionComesAfterDelayPlusDuration) {
    UIView::animateWithDuration(0.3, 0.2, UIViewAnimationOptionCurveEaseIn,
                                [&] { view->setAlpha(0.5); }, recordCompletion());
    EXPECT_EQ(view->alpha(), 0.5);
    advance(Seconds(0.49));
    EXPECT_TRUE(completions.empty());
    advance(Seconds(0.01));
    EXPECT_EQ(completions, (std::vector<bool>{true}));
    advance(Seconds(5));
    EXPECT_EQ(completions.size(), 1u);
    auto& record = UIView::recordedAnimations().back();
    EXPECT_EQ(record.duration, 0.3);
    EXPECT_EQ(record.delay, 0.2);
    EXPECT_EQ(record.options, UIViewAnimationOptionCurveEaseIn);
}

// A zero, negative or tiny duration still waits for the run loop before the completion runs, and
// never runs it inside animateWithDuration.
TEST_F(AnimationTest, AnInstantAnimationCompletesOnTheNextRunLoopTurnNotDuringTheCall) {
    for (double duration : {0.0, -1.0, 1e-29}) {
        completions.clear();
        UIView::animateWithDuration(duration, [&] { view->setFrame(CGRect(1, 2, 3, 4)); }, recordCompletion());
        EXPECT_TRUE(completions.empty()) << duration;
        runUntilIdle();
        EXPECT_EQ(completions, (std::vector<bool>{true})) << duration;
    }
}

// removeAllAnimations ends this view's animation with false, once, on the next run loop turn. The
// other view's animation still finishes with true.
TEST_F(AnimationTest, RemovingTheLayersAnimationsCancelsWithFinishedNoOnce) {
    auto other = UIView::create();
    UIView::animateWithDuration(1, [&] { view->setCenter(CGPoint{10, 10}); }, recordCompletion());
    std::vector<bool> otherCompletions;
    UIView::animateWithDuration(1, [&] { other->setAlpha(0); }, [&](bool f) { otherCompletions.push_back(f); });
    view->layer()->removeAllAnimations();
    EXPECT_TRUE(completions.empty());
    runUntilIdle();
    EXPECT_EQ(completions, (std::vector<bool>{false}));
    advance(Seconds(2));
    EXPECT_EQ(completions.size(), 1u);
    EXPECT_EQ(otherCompletions, (std::vector<bool>{true}));  // an animation of another view runs on
    EXPECT_EQ(view->center(), (CGPoint{10, 10}));          // the change stays applied
}

// The block runs at once. The record keeps the view through a weak reference, hence lock(), and
// the transition bits can be masked out of options.
TEST_F(AnimationTest, ViewTransitionsRecordTheirViewOptionsAndComplete) {
    bool changed = false;
    UIView::transitionWithView(view, 0.9, UIViewAnimationOptionTransitionFlipFromLeft,
                               [&] { changed = true; }, recordCompletion());
    EXPECT_TRUE(changed);
    auto& record = UIView::recordedAnimations().back();
    EXPECT_EQ(record.kind, UIViewAnimationRecord::Kind::Transition);
    EXPECT_EQ(record.view.lock(), view);
    EXPECT_EQ(record.options & UIViewAnimationOptionTransitionMask, UIViewAnimationOptionTransitionFlipFromLeft);
    advance(Seconds(0.9));
    EXPECT_EQ(completions, (std::vector<bool>{true}));
}

// Settings between beginAnimations and commitAnimations gather into one record: curve and
// transition become option bits, and a transition makes it a Transition record. The commit
// notification posts at commit, not at the frame change. Stop comes after 0.1 + 0.5 = 0.6 s, and
// the handler and the notification both report finished.
TEST_F(AnimationTest, AnimationBlocksTakeTheirSettingsUntilCommitAndPostCommitAndStop) {
    std::vector<std::string> stops;
    UIView::beginAnimations("slide");
    UIView::setAnimationDuration(0.5);
    UIView::setAnimationDelay(0.1);
    UIView::setAnimationCurve(UIViewAnimationCurve::Linear);
    UIView::setAnimationTransition(UIViewAnimationTransition::CurlUp, view, true);
    UIView::setAnimationDidStopHandler([&](const std::string& name, bool finished) {
        stops.push_back(name + (finished ? " yes" : " no"));
    });
    view->setFrame(CGRect(0, 0, 50, 50));
    EXPECT_TRUE(notes.empty());
    UIView::commitAnimations();
    EXPECT_EQ(notes, (std::vector<std::string>{"commit slide"}));
    auto& record = UIView::recordedAnimations().back();
    EXPECT_EQ(record.kind, UIViewAnimationRecord::Kind::Transition);
    EXPECT_EQ(record.options, UIViewAnimationOptionCurveLinear | UIViewAnimationOptionTransitionCurlUp);
    advance(Seconds(0.59));
    EXPECT_TRUE(stops.empty());
    advance(Seconds(0.01));
    EXPECT_EQ(stops, (std::vector<std::string>{"slide yes"}));
    EXPECT_EQ(notes, (std::vector<std::string>{"commit slide", "stop slide finished"}));
}

// Each call made without an open block logs an error that names what was missing.
TEST_F(AnimationTest, SettingsOutsideABlockAreRefusedWithAnError) {
    UIView::setAnimationDuration(1);
    UIView::commitAnimations();
    EXPECT_TRUE(log->contains("outside beginAnimations"));
    EXPECT_TRUE(log->contains("commitAnimations without beginAnimations"));
}

// A second animation under a key already in use replaces the first, so only the 0.5 s one remains:
// at 0.3 s the key is still listed, and at 0.5 s it has been removed.
TEST_F(AnimationTest, LayerAnimationsRunForTheirDurationAndAKeyInUseIsReplaced) {
    auto layer = view->layer();
    layer->addAnimation(CAAnimation{"fade", "", 0.25}, "layerAnimation");
    layer->addAnimation(CAAnimation{"fade", "", 0.5}, "layerAnimation");
    ASSERT_TRUE(layer->animationForKey("layerAnimation"));
    EXPECT_EQ(layer->animationForKey("layerAnimation")->duration, 0.5);
    advance(Seconds(0.3));
    EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"layerAnimation"}));
    advance(Seconds(0.2));
    EXPECT_TRUE(layer->animationKeys().empty());
}

// The view's layer shares the view's bounds; a sublayer keeps its own frame, and
// removeFromSuperlayer detaches it.
TEST_F(AnimationTest, ALayerFollowsItsViewsGeometryAndHoldsSublayers) {
    auto border = CALayer::layer();
    border->setFrame(CGRect(0, 44, 320, 1));
    border->setBorderWidth(1);
    view->layer()->addSublayer(border);
    EXPECT_EQ(view->layer()->bounds(), view->bounds());
    EXPECT_EQ(border->superlayer(), view->layer());
    EXPECT_EQ(border->frame(), CGRect(0, 44, 320, 1));
    border->removeFromSuperlayer();
    EXPECT_TRUE(view->layer()->sublayers().empty());
}

// A snapshot is an empty view that points back at its source and copies its frame.
TEST_F(AnimationTest, ASnapshotIsAPlaceholderOfTheViewsFrame) {
    auto snapshot = view->snapshotViewAfterScreenUpdates(true);
    EXPECT_TRUE(snapshot->isSnapshot());
    EXPECT_EQ(snapshot->snapshotSource(), view);
    EXPECT_EQ(snapshot->frame(), view->frame());
    EXPECT_TRUE(snapshot->subviews().empty());
}

// More animations than kKeptRecords are asked for while the block 'held' is open. Older records
// are dropped, but the open block's record survives, and setAnimationDuration after all of them
// still sets it to 0.7. At 0.69 s every 0.1 s completion has run but 'held' has not stopped; it
// stops at 0.70 s.
TEST_F(AnimationTest, OnlyTheLatestRecordsAreKeptAndAnOpenOneStays) {
    UIView::beginAnimations("held");
    for (size_t i = 0; i < UIViewAnimator::kKeptRecords + 100; ++i) {
        UIView::animateWithDuration(0.1, [&] { view->setAlpha(i % 2 ? 0.2 : 0.8); }, recordCompletion());
    }
    UIView::animateWithDuration(0.25, [&] { view->setAlpha(1); });
    // The open block is still written to after the others were asked for.
    UIView::setAnimationDuration(0.7);
    UIView::commitAnimations();
    const auto& records = UIView::recordedAnimations();
    EXPECT_LE(records.size(), UIViewAnimator::kKeptRecords + 1);
    EXPECT_EQ(records.back().duration, 0.25);
    auto held = std::find_if(records.begin(), records.end(), [](const auto& r) { return r.name == "held"; });
    ASSERT_NE(held, records.end());
    EXPECT_EQ(held->duration, 0.7);
    notes.clear();
    advance(Seconds(0.69));
    EXPECT_EQ(completions.size(), UIViewAnimator::kKeptRecords + 100);
    EXPECT_TRUE(std::find(notes.begin(), notes.end(), "stop held finished") == notes.end());
    advance(Seconds(0.01));
    EXPECT_TRUE(std::find(notes.begin(), notes.end(), "stop held finished") != notes.end());
}

}  // namespace
}  // namespace kestrane::test
