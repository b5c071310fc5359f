#pragma once

#include <condition_variable>
#include <mutex>

#include "support/TestHTTPServer.h"

namespace kestrane::test {

// A loopback server whose "/slow" answers "late" only once released (its one
// thread waits until then, so a request to it stays open), and "/fast" answers
// "fast" at once, after whatever it was holding.
class HeldServer : public TestHTTPServer {
public:
    HeldServer() {
        route("/slow", [this](const Request&) {
            std::unique_lock lock(mutex_);
            released_.wait(lock, [this] { return release_; });
            return Response::text("late");
        });
        route("/fast", Response::text("fast"));
    }
    ~HeldServer() { release(); }

    void release() {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
};

}  // namespace kestrane::test
