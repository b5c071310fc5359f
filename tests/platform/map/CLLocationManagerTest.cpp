// The location stand-in: scripts and fixed positions played on the manual clock.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/location/CLLocationManager.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Seconds;
using platform::foundation::str;
using namespace platform::location;

// Records each report as "fix lat,lon (after lat,lon|none)" or "failure".
class Recorder : public CLLocationManagerDelegate {
public:
    // Uses "none" when there is no previous fix. Stopping inside the callback checks that the
    // manager can be stopped mid-report.
    void locationManagerDidUpdateToLocation(CLLocationManager& manager, const CLLocation& location,
                                            const std::optional<CLLocation>& previous) override {
        std::string after = previous ? str(previous->latitude, ",", previous->longitude) : "none";
        reports.push_back(str("fix ", location.latitude, ",", location.longitude, " after ", after));
        if (stopOnFirst) manager.stopUpdatingLocation();
    }
    // Only the numeric code is kept, so failures compare as "failure <code>".
    void locationManagerDidFailWithError(CLLocationManager&, const CLLocationError& error) override {
        reports.push_back(str("failure ", error.code));
    }
    std::vector<std::string> reports;
    // Set by a test to stop updates after the first fix.
    bool stopOnFirst = false;
};

class CLLocationManagerTest : public RuntimeTest {
protected:
    // Each test gets a new manager and delegate. The manager holds the delegate only weakly, as a
    // later test shows, so the fixture's shared_ptr keeps it alive.
    void SetUp() override {
        RuntimeTest::SetUp();
        delegate = std::make_shared<Recorder>();
        manager = CLLocationManager::create();
        manager->setDelegate(delegate);
    }
    using Reports = std::vector<std::string>;
    std::shared_ptr<Recorder> delegate;
    std::shared_ptr<CLLocationManager> manager;
};

TEST_F(CLLocationManagerTest, PlaysTheScriptOnTheRunLoopsClock) {
    // Entries are delays after the previous entry: a fix at 1 s, a failure at 3 s, then a fix at
    // 3.5 s. All three have therefore arrived after advancing 1 and then 2.5 seconds.
    CLLocationProvider::shared().setScript({{1, CLLocation{1, 2}}, {2, std::nullopt}, {0.5, CLLocation{3, 4}}});
    manager->startUpdatingLocation();
    EXPECT_TRUE(manager->isUpdatingLocation());
    // Nothing is due at time zero, so draining the loop without moving the clock reports nothing.
    runUntilIdle();
    EXPECT_TRUE(delegate->reports.empty());
    advance(Seconds(1));
    EXPECT_EQ(delegate->reports, Reports{"fix 1,2 after none"});
    advance(Seconds(2.5));
    // The failure does not count as a previous fix: the third report's previous is still 1,2.
    EXPECT_EQ(delegate->reports, (Reports{"fix 1,2 after none", "failure 0", "fix 3,4 after 1,2"}));
    EXPECT_EQ(manager->location(), (CLLocation{3, 4}));
    // Played once per start; a new start plays it from the beginning.
    advance(Seconds(10));
    EXPECT_EQ(delegate->reports.size(), 3u);
    delegate->reports.clear();
    manager->startUpdatingLocation();
    advance(Seconds(1));
    EXPECT_EQ(delegate->reports, Reports{"fix 1,2 after none"});
}

TEST_F(CLLocationManagerTest, StopAndTheManagersEndCancelWhatIsPending) {
    CLLocationProvider::shared().setScript({{1, CLLocation{1, 1}}, {1, CLLocation{2, 2}}});
    // Counted before starting, so the checks below concern only this manager's timers.
    size_t before = loop().pendingTimerCount();
    manager->startUpdatingLocation();
    advance(Seconds(1));
    // Stopping after the first of two fixes must also remove the second fix's pending timer.
    manager->stopUpdatingLocation();
    EXPECT_FALSE(manager->isUpdatingLocation());
    EXPECT_EQ(loop().pendingTimerCount(), before);
    advance(Seconds(5));
    EXPECT_EQ(delegate->reports, Reports{"fix 1,1 after none"});

    manager->startUpdatingLocation();
    // Destroying the manager while it is updating must cancel its timers too, leaving the count as
    // before.
    manager.reset();
    EXPECT_EQ(loop().pendingTimerCount(), before);
    advance(Seconds(5));
    EXPECT_EQ(delegate->reports.size(), 1u);
}

TEST_F(CLLocationManagerTest, TheDelegateIsHeldWeaklyAndMayStopInsideAReport) {
    CLLocationProvider::shared().setScript({{1, CLLocation{1, 1}}, {1, CLLocation{2, 2}}});
    delegate->stopOnFirst = true;
    manager->startUpdatingLocation();
    advance(Seconds(5));
    EXPECT_EQ(delegate->reports, Reports{"fix 1,1 after none"});

    std::weak_ptr<Recorder> weak = delegate;
    // Once the fixture's pointer goes, the weak pointer expires, so the manager kept no strong
    // reference.
    delegate.reset();
    EXPECT_TRUE(weak.expired());
    manager->startUpdatingLocation();
    advance(Seconds(5));  // reports to nobody, and nothing breaks
    // Updates still run with no delegate, and location() follows the script to its last fix.
    EXPECT_EQ(manager->location(), (CLLocation{2, 2}));
}

TEST_F(CLLocationManagerTest, AFixedPositionIsReportedAtOnceAndThenEverySecond) {
    // A fixed position is reported at once on start, then once per second with itself as the
    // previous fix. After two more seconds there are three reports, and stopping ends them.
    CLLocationProvider::shared().setFixedPosition(CLLocation{52.5, 13.25});
    manager->startUpdatingLocation();
    runUntilIdle();
    EXPECT_EQ(delegate->reports, Reports{"fix 52.5,13.25 after none"});
    advance(Seconds(2));
    EXPECT_EQ(delegate->reports, (Reports{"fix 52.5,13.25 after none", "fix 52.5,13.25 after 52.5,13.25",
                                          "fix 52.5,13.25 after 52.5,13.25"}));
    manager->stopUpdatingLocation();
    advance(Seconds(5));
    EXPECT_EQ(delegate->reports.size(), 3u);
}

TEST_F(CLLocationManagerTest, WithoutScriptOrPositionNothingIsReported) {
    manager->startUpdatingLocation();
    advance(Seconds(60));
    EXPECT_TRUE(delegate->reports.empty());
    EXPECT_TRUE(manager->isUpdatingLocation());
}

TEST_F(CLLocationManagerTest, TheFixedPositionComesFromTheBundlesSettings) {
    struct Case {
        const char* name;
        Dictionary info;
        std::optional<CLLocation> expected;
        bool logged;
    };
    // Each case first sets position 7,7, so rejected settings and an absent key show up as the
    // position being cleared to nullopt.
    const char* key = CLLocationProvider::kSimulatedLocationKey;
    // Accepted values must be finite numbers, not texts or booleans. Latitude 91 is rejected,
    // while the edges -90 and 180 are accepted.
    const std::vector<Case> cases = {
        {"numbers", {{key, Dictionary{{"latitude", 48.5}, {"longitude", -2}}}}, CLLocation{48.5, -2}, false},
        {"absent", {}, std::nullopt, false},
        {"not a dictionary", {{key, "48.5,2"}}, std::nullopt, true},
        {"texts", {{key, Dictionary{{"latitude", "48.5"}, {"longitude", "2"}}}}, std::nullopt, true},
        {"one missing", {{key, Dictionary{{"latitude", 1}}}}, std::nullopt, true},
        {"out of range", {{key, Dictionary{{"latitude", 91}, {"longitude", 0}}}}, std::nullopt, true},
        {"boolean", {{key, Dictionary{{"latitude", true}, {"longitude", 0}}}}, std::nullopt, true},
        {"not finite", {{key, Dictionary{{"latitude", std::nan("")}, {"longitude", 0}}}}, std::nullopt, true},
        {"edges", {{key, Dictionary{{"latitude", -90}, {"longitude", 180}}}}, CLLocation{-90, 180}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        CLLocationProvider::shared().setFixedPosition(CLLocation{7, 7});
        CLLocationProvider::shared().configureFromBundleSettings(c.info);
        EXPECT_EQ(CLLocationProvider::shared().fixedPosition(), c.expected);
        // Only malformed settings log, and the log line names the key. An absent key clears the
        // position silently.
        EXPECT_EQ(log->contains(key), c.logged);
    }
}

}  // namespace
}  // namespace kestrane::test
