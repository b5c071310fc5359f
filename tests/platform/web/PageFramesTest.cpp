// Frames, time and the screen as a page sees them: requestAnimationFrame on
// the run loop's manual clock, queueMicrotask, performance, matchMedia and
// screen, with the web view in a window as a shown page is.
#include <gtest/gtest.h>

#include "PageFixture.h"
#include "platform/uikit/UIApplication.h"
#include "platform/web/PageFrames.h"

namespace {

using namespace kestrane::test;
using platform::foundation::Seconds;
using platform::foundation::URL;
using platform::web::PageFrames;

// Each test starts with the web view inside a window, since a view in no window pauses its frames
// and reports itself hidden.
class PageFramesTest : public PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        // Done after the base SetUp so the view exists before it is put in a window.
        showInWindow();
    }
    // Turns the clock to just past the next frame of the display.
    void nextFrame() {
        // Frames fall on whole multiples of the interval, so the clock is moved to the next
        // multiple rather than by one interval from now.
        auto interval = PageFrames::kFrameInterval;
        auto now = loop().now();
        // With integral ticks, now / interval counts the whole intervals already past. For
        // example, with an interval of 16666 µs and now at 40000 µs, 40000 / 16666 = 2, so next is
        // 3 × 16666 = 49998 µs and the clock moves 9998 µs. Exactly on a boundary, it still moves
        // a full interval.
        auto next = (now / interval + 1) * interval;
        // advance takes Seconds, so the difference is converted from the clock's own duration
        // type.
        loop().advance(std::chrono::duration_cast<Seconds>(next - now));
    }
};

TEST_F(PageFramesTest, CallbacksOfAFrameRunTogetherAtSixtyHertzAndOneAskingAgainGetsTheNextFrame) {
    // first asks again once: again goes 0 to 1 in frame one, then fails the test in frame two. The
    // id in cancelled is withdrawn before any frame. The callback that cancels later runs in the
    // same frame as it, reading later after the script has assigned it.
    loadHTML("<script>var seen = []; var again = 0;"
             "function first(t) { seen.push(['a', t]); if (again++ < 1) requestAnimationFrame(first); }"
             "requestAnimationFrame(first);"
             "requestAnimationFrame(function (t) { seen.push(['b', t, performance.now()]); });"
             "var cancelled = requestAnimationFrame(function () { seen.push(['never']); });"
             "cancelAnimationFrame(cancelled);"
             "requestAnimationFrame(function () { cancelAnimationFrame(later); });"
             "var later = requestAnimationFrame(function () { seen.push(['cancelled in its own frame']); });"
             "</script>");
    // Nothing runs until a frame comes, not even at the end of the script.
    EXPECT_EQ(eval("seen.length"), "0");
    nextFrame();
    // One frame: both callbacks with the same time stamp, on the page's clock;
    // the one cancelled during the frame did not run.
    EXPECT_EQ(eval("seen.map(function (s) { return s[0]; }).join()"), "a,b");
    // b's performance.now() is read while the frame runs, so it can be no earlier than the frame's
    // time stamp.
    EXPECT_EQ(eval("seen[0][1] === seen[1][1] && typeof seen[0][1] === 'number' && seen[1][2] >= seen[1][1]"), "true");
    nextFrame();
    // Only a ran again. Its request, made during frame one, went to the next frame and not the
    // current one.
    EXPECT_EQ(eval("seen.map(function (s) { return s[0]; }).join()"), "a,b,a");
    // Frames come one interval apart.
    EXPECT_EQ(eval("Math.abs(seen[2][1] - seen[0][1] - 1000 / 60) < 0.001"), "true");
    nextFrame();
    // again is now 1, so a asked no more and the third frame runs nothing.
    EXPECT_EQ(eval("seen.length"), "3");
}

// The throw in the first callback reaches the window's error listener, and the second callback of
// the same frame still runs.
TEST_F(PageFramesTest, AnErrorInOneCallbackIsReportedAndTheFrameGoesOn) {
    loadHTML("<script>var errors = [], ran = 0; addEventListener('error', function (e) { errors.push(e.message); });"
             "requestAnimationFrame(function () { throw new Error('boom'); });"
             "requestAnimationFrame(function () { ran++; });</script>");
    nextFrame();
    EXPECT_EQ(eval("ran"), "1");
    EXPECT_EQ(eval("errors.join()"), "Uncaught Error: boom");
    // A callback that is not a function is refused at once with a TypeError, not at frame time.
    EXPECT_EQ(eval("var thrown; try { requestAnimationFrame(5); } catch (e) { thrown = e.name; } thrown"), "TypeError");
}

TEST_F(PageFramesTest, AViewInNoWindowPausesItsFramesUntilShownAgain) {
    loadHTML("<script>var ran = 0, states = []; requestAnimationFrame(function () { ran++; });"
             "document.addEventListener('visibilitychange', function () {"
             "  states.push(document.visibilityState + ' ' + document.hidden); });</script>");
    EXPECT_EQ(eval("document.visibilityState"), "visible");
    // Taking the view out of its window makes the document hidden and holds back the waiting
    // callback.
    view->removeFromSuperview();
    nextFrame();
    nextFrame();
    EXPECT_EQ(eval("ran"), "0");
    // Put back, the held callback runs at the next frame, and visibilitychange fires once in each
    // direction.
    window->addSubview(view);
    nextFrame();
    EXPECT_EQ(eval("ran"), "1");
    EXPECT_EQ(eval("states.join()"), "hidden true,visible false");
    // A page loaded while out of a window starts paused.
    view->removeFromSuperview();
    // The view is out of a window again before this load, so the new document starts hidden.
    loadHTML("<script>var ran = 0; requestAnimationFrame(function () { ran++; });</script>");
    nextFrame();
    EXPECT_EQ(eval("ran"), "0");
}

TEST_F(PageFramesTest, AClosedDocumentsFramesNeverRun) {
    loadHTML("<script>requestAnimationFrame(function () { console.log('old page frame'); });</script>");
    // Loading the next document drops the callbacks the old one was waiting on.
    loadHTML("<p>next</p>");
    nextFrame();
    EXPECT_EQ(log->count("old page frame"), 0u);
}

// Requests past kMaxPending get id 0, and the page is logged only once however many are refused.
// The expected line says 1000, so this test holds only for that bound.
TEST_F(PageFramesTest, APageHasABoundedNumberOfWaitingFrameCallbacks) {
    const size_t most = PageFrames::kMaxPending;
    loadHTML("<script>var ran = 0, ids = []; for (var i = 0; i < " + std::to_string(most + 3) +
                 "; i++) ids.push(requestAnimationFrame(function () { ran++; }));"
                 "var refused = ids.filter(function (id) { return id === 0; }).length;</script>",
             URL::URLWithString("http://localhost/frames.html"));
    EXPECT_EQ(eval("refused"), "3");
    EXPECT_EQ(log->count("The page http://localhost/frames.html has 1000 animation frame callbacks waiting"), 1u);
    nextFrame();
    // The frame runs exactly the accepted callbacks, and empties the queue.
    EXPECT_EQ(eval("ran"), std::to_string(most));
    // With the queue empty, requests are accepted again.
    EXPECT_EQ(eval("requestAnimationFrame(function () {}) > 0"), "true");
}

// Microtasks run when the script ends, before the 0 ms timer. A throw in one is reported as an
// error event and does not stop the next.
TEST_F(PageFramesTest, MicrotasksRunBeforeTimersAndTheirErrorsAreUncaught) {
    loadHTML("<script>var order = [], errors = [];"
             "addEventListener('error', function (e) { errors.push(e.error && e.error.message); });"
             "setTimeout(function () { order.push('timeout'); }, 0);"
             "queueMicrotask(function () { order.push('microtask'); throw new Error('late'); });"
             "queueMicrotask(function () { order.push('second'); });"
             "order.push('script');</script>");
    runUntilIdle();
    EXPECT_EQ(eval("order.join()"), "script,microtask,second,timeout");
    EXPECT_EQ(eval("errors.join()"), "late");
    // As with requestAnimationFrame, a non-function is refused with a TypeError.
    EXPECT_EQ(eval("var thrown; try { queueMicrotask('x'); } catch (e) { thrown = e.name; } thrown"), "TypeError");
}

TEST_F(PageFramesTest, PerformanceMarksAndMeasuresOnThePagesClock) {
    loadHTML("<script>var t0 = performance.now(); performance.mark('start');</script>");
    // performance.now follows the manual clock, so 0.25 s of advance reads as 250 ms.
    advance(Seconds(0.25));
    eval("performance.mark('end', {detail: {step: 2}}); performance.measure('load', 'start', 'end');"
         "performance.measure('since', {start: 'start', duration: 10});");
    EXPECT_EQ(eval("Math.round(performance.now() - t0)"), "250");
    EXPECT_EQ(eval("Math.round(performance.getEntriesByName('load')[0].duration)"), "250");
    EXPECT_EQ(eval("performance.getEntriesByName('since')[0].duration"), "10");
    // Entries come in startTime order: both measures start at the start mark, and the end mark
    // comes 250 ms later.
    EXPECT_EQ(eval("performance.getEntries().map(function (e) { return e.entryType + ':' + e.name; }).join()"),
              "mark:start,measure:load,measure:since,mark:end");
    EXPECT_EQ(eval("performance.getEntriesByType('mark')[1].detail.step"), "2");
    EXPECT_EQ(eval("JSON.stringify(performance.getEntriesByType('mark')[0].toJSON())"),
              "{\"name\":\"start\",\"entryType\":\"mark\",\"startTime\":" +
                  eval("performance.getEntriesByType('mark')[0].startTime") + ",\"duration\":0,\"detail\":null}");
    // A measure naming a mark that does not exist throws a SyntaxError.
    EXPECT_EQ(eval("var e; try { performance.measure('x', 'nothing'); } catch (x) { e = x.name; } e"), "SyntaxError");
    EXPECT_EQ(eval("typeof performance.timeOrigin === 'number' && performance.toJSON().timeOrigin === "
                   "performance.timeOrigin && Object.prototype.toString.call(performance)"),
              "[object Performance]");
    // clearMarks with a name removes only that mark; clearMeasures with none removes every
    // measure.
    eval("performance.clearMarks('start'); performance.clearMeasures();");
    EXPECT_EQ(eval("performance.getEntries().map(function (e) { return e.name; }).join()"), "end");
    EXPECT_EQ(eval("performance.getEntries()[0] instanceof PerformanceMark && new PerformanceMark('m').name"), "m");
}

TEST_F(PageFramesTest, MediaQueriesAndTheScreenFollowTheViewportAndTheRotation) {
    // The upper-case query with no space is stored in its normal form, as the first expectation
    // shows.
    loadHTML("<script>var changes = [], resizes = 0, turns = 0;"
             "var wide = matchMedia('(MIN-WIDTH:400px)');"
             "wide.addListener(function (e) { changes.push('wide ' + e.matches + ' ' + e.media); });"
             "var narrow = matchMedia('(max-width: 400px)');"
             "narrow.onchange = function (e) { changes.push('narrow ' + e.matches); };"
             "addEventListener('resize', function () { resizes++; });"
             "addEventListener('orientationchange', function () { turns++; });</script>");
    // In the 320 × 480 viewport, a min-width of 400 px does not match and a max-width of 400 px
    // does.
    EXPECT_EQ(eval("[wide.media, wide.matches, narrow.matches, innerWidth, innerHeight].join()"),
              "(min-width: 400px),false,true,320,480");
    // The screen reports its own upright size, not the view's.
    EXPECT_EQ(eval("[screen.width, screen.height, screen.availWidth, screen.availHeight, screen.colorDepth,"
                   " screen.pixelDepth, screen.orientation.type, screen.orientation.angle, orientation,"
                   " devicePixelRatio].join()"),
              "375,667,375,667,24,24,portrait-primary,0,0,2");

    // Widening to 480 flips both queries and fires one resize, but no orientationchange.
    view->setFrame({0, 0, 480, 320});
    EXPECT_EQ(eval("changes.join('; ')"), "wide true (min-width: 400px); narrow false");
    EXPECT_EQ(eval("[resizes, turns, innerWidth, wide.matches].join()"), "1,0,480,true");
    // Setting the same frame again is no change, so no resize is fired.
    view->setFrame({0, 0, 480, 320});
    EXPECT_EQ(eval("resizes"), "1");

    // The interface turns: the screen keeps its upright size, its orientation changes.
    auto application = platform::uikit::UIApplication::sharedApplication();
    // LandscapeLeft reads as landscape-secondary at 270°, and window.orientation as -90.
    // screen.width keeps its upright 375.
    application->setStatusBarOrientation(platform::uikit::UIInterfaceOrientation::LandscapeLeft);
    view->setFrame({0, 0, 480, 300});
    EXPECT_EQ(eval("[turns, screen.orientation.type, screen.orientation.angle, orientation, screen.width].join()"),
              "1,landscape-secondary,270,-90,375");
    // The application is shared, so its orientation is put back for the tests after this one.
    application->setStatusBarOrientation(platform::uikit::UIInterfaceOrientation::Portrait);
}

}  // namespace
