#include "support/RuntimeTest.h"

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"

using namespace platform::foundation;

namespace kestrane::test {

class RunLoopTest : public RuntimeTest {};

TEST_F(RunLoopTest, PostedTasksRunInOrderWhenIdleRuns) {
    std::vector<int> order;
    loop().post([&] { order.push_back(1); });
    loop().post([&] {
        order.push_back(2);
        loop().post([&] { order.push_back(4); });
    });
    loop().post([&] { order.push_back(3); });
    EXPECT_EQ(loop().runUntilIdle(), 4u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(RunLoopTest, AdvancingTheManualClockRunsDueTimersInTimeOrder) {
    std::vector<std::pair<int, double>> fired;
    auto at = [&](int tag) {
        return [&, tag] {
            fired.push_back({tag, std::chrono::duration<double>(loop().now()).count()});
        };
    };
    loop().postAfter(Seconds(2.0), at(2));
    loop().postAfter(Seconds(0.5), at(1));
    loop().postAfter(Seconds(2.0), at(3));  // same due time: order of scheduling
    loop().postAfter(Seconds(5.0), at(4));
    advance(Seconds(1.0));
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].first, 1);
    EXPECT_DOUBLE_EQ(fired[0].second, 0.5);
    advance(Seconds(1.0));
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[1].first, 2);
    EXPECT_EQ(fired[2].first, 3);
    EXPECT_DOUBLE_EQ(fired[2].second, 2.0);
    EXPECT_EQ(loop().pendingTimerCount(), 1u);
}

TEST_F(RunLoopTest, TimerScheduledByATimerFiresWithinTheSameAdvance) {
    std::vector<double> fired;
    loop().postAfter(Seconds(1.0), [&] {
        fired.push_back(std::chrono::duration<double>(loop().now()).count());
        loop().postAfter(Seconds(1.0), [&] {
            fired.push_back(std::chrono::duration<double>(loop().now()).count());
        });
    });
    advance(Seconds(3.0));
    EXPECT_EQ(fired, (std::vector<double>{1.0, 2.0}));
}

TEST_F(RunLoopTest, CancelledTimerNeverRuns) {
    bool ran = false;
    auto id = loop().postAfter(Seconds(1.0), [&] { ran = true; });
    EXPECT_TRUE(loop().isScheduled(id));
    EXPECT_TRUE(loop().cancel(id));
    EXPECT_FALSE(loop().cancel(id));
    advance(Seconds(2.0));
    EXPECT_FALSE(ran);
}

TEST_F(RunLoopTest, RepeatingTimerFiresEveryIntervalUntilCancelled) {
    int count = 0;
    RunLoop::TimerId id = 0;
    id = loop().scheduleRepeating(Seconds(60), [&] {
        if (++count == 3) loop().cancel(id);
    });
    advance(Seconds(59));
    EXPECT_EQ(count, 0);
    advance(Seconds(1));
    EXPECT_EQ(count, 1);
    advance(Seconds(600));
    EXPECT_EQ(count, 3);
}

TEST_F(RunLoopTest, OddDelaysStillComplete) {
    int ran = 0;
    loop().postAfter(Seconds(std::nan("")), [&] { ++ran; });
    loop().postAfter(Seconds(-1), [&] { ++ran; });
    loop().runUntilIdle();
    EXPECT_EQ(ran, 2);
    loop().postAfter(Seconds(std::numeric_limits<double>::infinity()), [&] { ++ran; });
    advance(Seconds(1.0e9));
    EXPECT_EQ(ran, 3);
}

TEST_F(RunLoopTest, AnExceptionInATaskIsLoggedAndTheLoopGoesOn) {
    bool after = false;
    loop().post([] { throw std::runtime_error("boom"); });
    loop().post([&] { after = true; });
    loop().runUntilIdle();
    EXPECT_TRUE(after);
    EXPECT_TRUE(log->contains("boom"));
}

TEST_F(RunLoopTest, WorkPostedFromAnotherThreadRunsOnTheLoopThread) {
    std::thread::id ranOn;
    std::thread worker([&] { loop().post([&] { ranOn = std::this_thread::get_id(); }); });
    EXPECT_TRUE(loop().runUntil([&] { return ranOn != std::thread::id(); }));
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(loop().isMainThread());
}

TEST_F(RunLoopTest, StopFromAnotherThreadEndsRun) {
    int ran = 0;
    loop().post([&] { ++ran; });
    std::thread worker([&] {
        loop().post([&] { ++ran; });
        loop().stop();
    });
    loop().run();
    worker.join();
    loop().runUntilIdle();
    EXPECT_EQ(ran, 2);
}

}  // namespace kestrane::test
