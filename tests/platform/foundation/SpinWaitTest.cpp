#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SpinWait.h"

using platform::foundation::RunLoop;
using platform::foundation::SpinWait;
using namespace std::chrono_literals;

TEST(SpinWaitTest, AnswersWhetherTheCounterMovedWithinTheLimit) {
    std::atomic<uint64_t> counter{5};
    EXPECT_TRUE(SpinWait::untilChanged(counter, 4));        // already moved
    EXPECT_TRUE(SpinWait::untilChanged(counter, 4, 0ns));   // no spin needed to see it
    EXPECT_FALSE(SpinWait::untilChanged(counter, 5, 0ns));  // no time to spin
    EXPECT_FALSE(SpinWait::untilChanged(counter, 5, 20us)); // nobody moves it
}

TEST(SpinWaitTest, SeesAChangeMadeByAnotherThread) {
    std::atomic<uint64_t> counter{0};
    std::thread other([&] { counter.fetch_add(1); });
    // Spins until the other thread has run, however long it takes to be scheduled.
    bool seen = false;
    while (!seen) seen = SpinWait::untilChanged(counter, 0, 1ms);
    other.join();
    EXPECT_EQ(counter.load(), 1u);
}

// A loop that spins before it blocks must still see every post: one that comes
// during the spin, and one that comes after the spin gave up but before the wait.
TEST(SpinWaitTest, RunLoopLosesNoPostAroundItsSpin) {
    RunLoop loop;
    loop.adoptCurrentThread();
    constexpr int kRounds = 300;
    std::atomic<int> received{0};
    std::thread poster([&] {
        for (int i = 0; i < kRounds; ++i) {
            int before = received.load();
            loop.post([&] { received.fetch_add(1); });
            // The next post only after the loop took this one, so every post finds it waiting or spinning.
            while (received.load() == before) std::this_thread::yield();
        }
        loop.post([&] { loop.stop(); });
    });
    loop.run();
    poster.join();
    EXPECT_EQ(received.load(), kRounds);
}
