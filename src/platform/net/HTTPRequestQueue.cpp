/*
 * Starts requests from a waiting deque, in order, while fewer than the limit are running; each
 * request's end observer calls ended, which drops it from the running list and fills the freed
 * place.
 */
#include "platform/net/HTTPRequestQueue.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/net/HTTPRequest.h"

namespace platform::net {

std::shared_ptr<HTTPRequestQueue> HTTPRequestQueue::create(size_t maxConcurrentOperationCount) {
    return std::make_shared<HTTPRequestQueue>(maxConcurrentOperationCount);
}

HTTPRequestQueue::HTTPRequestQueue(size_t maxConcurrentOperationCount)
    : maxConcurrent_(std::max<size_t>(maxConcurrentOperationCount, 1)) {}

void HTTPRequestQueue::setMaxConcurrentOperationCount(size_t count) {
    maxConcurrent_ = std::max<size_t>(count, 1);
    startWaiting();
}

void HTTPRequestQueue::addOperation(const std::shared_ptr<HTTPRequest>& request) {
    if (!request) return;
    if (request->isExecuting() || request->isFinished()) {
        platform::foundation::Log::error("A request that has already started cannot join a queue");
        return;
    }
    // Weak, so the request's observer does not keep the queue alive; the queue must be owned by a
    // shared_ptr, as create makes it, or the pointer stays empty and ended never runs.
    std::weak_ptr<HTTPRequestQueue> weak = weak_from_this();
    const HTTPRequest* key = request.get();
    request->addEndObserver([weak, key] {
        if (auto queue = weak.lock()) queue->ended(key);
    });
    waiting_.push_back(request);
    startWaiting();
}

void HTTPRequestQueue::startWaiting() {
    // Say the limit is 2, with three waiting and none running: two start and the third waits for
    // an end.
    while (!waiting_.empty() && running_.size() < maxConcurrent_) {
        auto next = waiting_.front();
        waiting_.pop_front();
        running_.push_back(next);
        next->startAsynchronous();
    }
}

void HTTPRequestQueue::ended(const HTTPRequest* request) {
    auto it = std::find_if(running_.begin(), running_.end(), [&](const auto& r) { return r.get() == request; });
    if (it == running_.end()) return;
    auto keep = *it;  // the request may be in the middle of its own end
    running_.erase(it);
    startWaiting();
}

void HTTPRequestQueue::cancelAllOperations() {
    waiting_.clear();
    // A copy, since a cancelled request's end can erase it from running_ during the loop.
    auto running = running_;
    for (auto& request : running) request->cancel();
}

}  // namespace platform::net
