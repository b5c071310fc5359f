#include "platform/foundation/SpinWait.h"

#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace platform::foundation {

namespace {

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#else
    std::this_thread::yield();
#endif
}

}  // namespace

bool SpinWait::untilChanged(const std::atomic<uint64_t>& counter, uint64_t seen, std::chrono::nanoseconds limit) {
    if (limit.count() <= 0) return counter.load(std::memory_order_acquire) != seen;
    // With one core there is nobody to hand work back while this thread spins.
    static const bool alone = std::thread::hardware_concurrency() < 2;
    if (alone) return counter.load(std::memory_order_acquire) != seen;
    auto end = std::chrono::steady_clock::now() + limit;
    for (unsigned i = 0;; ++i) {
        if (counter.load(std::memory_order_acquire) != seen) return true;
        relax();
        // The clock is read now and then: it costs more than a look at the counter.
        if ((i & 63) == 63 && std::chrono::steady_clock::now() >= end) return false;
    }
}

}  // namespace platform::foundation
