#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform::foundation {

// A short spin before a thread blocks. Waking a blocked thread costs tens of
// microseconds on a busy or virtual machine, more than a whole page load from
// a file; work handed over between two threads usually comes back within a
// few microseconds, so a waiter that looks a little longer before it sleeps
// takes it without the wake-up.
class SpinWait {
public:
    // How long a waiter spins at most before it blocks.
    static constexpr std::chrono::microseconds kLongestSpin{100};

    // Spins until `counter` differs from `seen` (true) or `limit` has passed (false).
    static bool untilChanged(const std::atomic<uint64_t>& counter, uint64_t seen,
                             std::chrono::nanoseconds limit = kLongestSpin);
};

}  // namespace platform::foundation
