#include "support/RuntimeTest.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <latch>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"

using namespace platform::foundation;

namespace kestrane::test {

class RunLoopTest : public RuntimeTest {
protected:
    // Runs the loop and answers whether it ended by itself. A run still going
    // after `limit` of real time is ended by a watchdog's stop, so that a lost
    // stop fails the test instead of hanging it.
    bool runEndsByItself(std::chrono::seconds limit = std::chrono::seconds(10)) {
        std::mutex mutex;
        std::condition_variable returned;
        bool done = false;
        bool rescued = false;
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            if (!returned.wait_for(lock, limit, [&] { return done; })) {
                rescued = true;
                loop().stop();
            }
        });
        loop().run();
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        returned.notify_all();
        watchdog.join();
        return !rescued;
    }
};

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

// A deadline worked out on another thread keeps its time even when the clock
// moved before the timer was added; one already passed runs at the next turn.
TEST_F(RunLoopTest, ATimerAtATimeRunsThenWhateverTheClockDidMeanwhile) {
    std::vector<double> fired;
    auto record = [&] { fired.push_back(std::chrono::duration<double>(loop().now()).count()); };
    TimePoint deadline = loop().now() + std::chrono::seconds(1);
    advance(Seconds(0.5));  // the clock moves before the timer is added
    loop().postAt(deadline, record);
    advance(Seconds(0.4));
    EXPECT_TRUE(fired.empty());
    advance(Seconds(0.1));
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_DOUBLE_EQ(fired[0], 1.0);

    loop().postAt(loop().now() - std::chrono::seconds(3), record);
    runUntilIdle();
    EXPECT_EQ(fired.size(), 2u);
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
    EXPECT_TRUE(runEndsByItself());
    worker.join();
    loop().runUntilIdle();
    EXPECT_EQ(ran, 2);
}

TEST_F(RunLoopTest, AStopBeforeRunEndsTheNextRunAtOnceAndOnlyThatOne) {
    std::vector<int> ran;
    loop().post([&] { ran.push_back(1); });
    loop().stop();
    EXPECT_TRUE(runEndsByItself());
    EXPECT_TRUE(ran.empty()) << "the kept stop ends the run before it runs anything";
    // The stop was used up: the next run runs the queue until a stop from within.
    loop().post([&] {
        ran.push_back(2);
        loop().stop();
    });
    EXPECT_TRUE(runEndsByItself());
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST_F(RunLoopTest, AStopFromAnotherThreadIsNeverLostWhateverTheOrder) {
    // Before the run starts, for certain.
    std::latch stopped(1);
    std::thread early([&] {
        loop().stop();
        stopped.count_down();
    });
    stopped.wait();
    EXPECT_TRUE(runEndsByItself());
    early.join();
    // Racing the start: whichever comes first, every run ends.
    for (int i = 0; i < 200; ++i) {
        std::thread racer([&] { loop().stop(); });
        ASSERT_TRUE(runEndsByItself()) << "round " << i;
        racer.join();
    }
}

// Posts are taken in batches: a stop inside one ends the run after its task,
// and the rest of the batch still comes before anything posted later.
TEST_F(RunLoopTest, AStopInsideABatchKeepsTheRestInOrderForTheNextTurn) {
    std::vector<int> ran;
    loop().post([&] {
        ran.push_back(1);
        loop().stop();
    });
    loop().post([&] { ran.push_back(2); });
    EXPECT_TRUE(runEndsByItself());
    EXPECT_EQ(ran, (std::vector<int>{1}));
    loop().post([&] { ran.push_back(3); });
    loop().runUntilIdle();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST_F(RunLoopTest, ALoopRunInsideATaskRunsWhatWasPostedEarlierFirst) {
    std::vector<int> ran;
    loop().post([&] {
        ran.push_back(1);
        loop().post([&] { ran.push_back(3); });
        loop().runUntilIdle();
        ran.push_back(4);
    });
    loop().post([&] { ran.push_back(2); });
    loop().runUntilIdle();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}

// The loop sleeps when idle: every post must wake it, whether it comes while
// the loop is still looking at its queue or once it sleeps.
TEST_F(RunLoopTest, EveryPostFromAnotherThreadWakesTheSleepingLoop) {
    constexpr int kRounds = 300;
    std::atomic<int> received{0};
    std::thread poster([&] {
        for (int i = 0; i < kRounds; ++i) {
            int before = received.load();
            loop().post([&] { received.fetch_add(1); });
            // The next post only after the loop took this one, so that posts
            // meet the loop in every state between two tasks and sleeping.
            while (received.load() == before) std::this_thread::yield();
        }
        loop().post([&] { loop().stop(); });
    });
    EXPECT_TRUE(runEndsByItself());
    poster.join();
    EXPECT_EQ(received.load(), kRounds);
}

}  // namespace kestrane::test
