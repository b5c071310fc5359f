#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/foundation/RunLoop.h"

namespace platform::net {

class URLConnection;

// The time-outs of the running loads, with one timer on the main run loop for
// all of them, due when the first of them would time out. A load keeps the time
// of its last progress on the main run loop's clock; the sweep (on the main run
// loop) fails those idle for their interval and arms the timer for the next.
// So time-outs move with the manual clock in tests, and a load that ends before
// the loading thread lets go of it costs no timer at all.
class URLLoadTimeouts : public std::enable_shared_from_this<URLLoadTimeouts> {
public:
    // Watches a running load whose first time-out is due at `deadline`. Thread-safe.
    void watch(const std::shared_ptr<URLConnection>& connection, foundation::TimePoint deadline);
    // Thread-safe; unknown loads are ignored.
    void unwatch(const URLConnection* connection);
    // Cancels the timer and forgets every load; nothing is watched afterwards.
    void stop();

private:
    void armLocked(foundation::TimePoint deadline);
    void sweep(uint64_t generation);

    std::mutex mutex_;
    std::unordered_map<const URLConnection*, std::weak_ptr<URLConnection>> watched_;
    foundation::RunLoop::TimerId timer_ = 0;
    foundation::TimePoint armedFor_{0};
    uint64_t generation_ = 0;
    bool stopped_ = false;
};

}  // namespace platform::net
