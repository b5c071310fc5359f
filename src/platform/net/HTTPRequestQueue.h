#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

namespace platform::net {

class HTTPRequest;

// Runs requests asynchronously, at most `maxConcurrentOperationCount` at a time,
// the others waiting in the order they were added. It holds every request until
// it has ended. Main thread only.
class HTTPRequestQueue : public std::enable_shared_from_this<HTTPRequestQueue> {
public:
    static std::shared_ptr<HTTPRequestQueue> create(size_t maxConcurrentOperationCount);
    explicit HTTPRequestQueue(size_t maxConcurrentOperationCount);

    size_t maxConcurrentOperationCount() const { return maxConcurrent_; }
    // At least 1.
    void setMaxConcurrentOperationCount(size_t count);

    // Starts the request now or when a place is free. A request runs once: one
    // that has already started is refused.
    void addOperation(const std::shared_ptr<HTTPRequest>& request);
    // Running and waiting.
    size_t operationCount() const { return running_.size() + waiting_.size(); }
    size_t runningOperationCount() const { return running_.size(); }
    // Cancels the running requests (they report their failure) and drops the waiting ones.
    void cancelAllOperations();

private:
    void startWaiting();
    void ended(const HTTPRequest* request);

    size_t maxConcurrent_;
    std::vector<std::shared_ptr<HTTPRequest>> running_;
    std::deque<std::shared_ptr<HTTPRequest>> waiting_;
};

}  // namespace platform::net
