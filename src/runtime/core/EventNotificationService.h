#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/net/HTTPRequestDelegate.h"

namespace platform::net {
class HTTPRequestQueue;
}

namespace kestrane {

// Reports usage events to the analytics endpoint: each event becomes a record
// with facts about the device and the build, posted as JSON. The body of a
// post that fails (no answer, or a status of 400 or more) is kept in the user
// defaults and posted again at the next start and every 60 s; it leaves the
// stored list only when a re-post has succeeded, and is never in flight twice.
//
// Settings (Info.plist): "NVAnalyticsEndpoint", the endpoint's base URL (the
// maker's by default; empty text turns analytics off: nothing is posted or
// kept), and "NVAnalyticsFailedEventsLimit", the most bodies the failed list
// keeps (the oldest go first).
class EventNotificationService : public platform::net::HTTPRequestDelegate,
                                 public std::enable_shared_from_this<EventNotificationService> {
public:
    using Dictionary = platform::foundation::Dictionary;

    static constexpr const char* kFailedEventsKey = "EventNotificationService_FailedEventsArray";
    static constexpr const char* kEndpointKey = "NVAnalyticsEndpoint";
    static constexpr const char* kDefaultEndpoint = "https://analytics.norvalis.com";
    static constexpr const char* kEventsPath = "/v1/events";
    static constexpr const char* kFailedEventsLimitKey = "NVAnalyticsFailedEventsLimit";
    static constexpr size_t kDefaultFailedEventsLimit = 100;
    static constexpr size_t kMaxConcurrentPosts = 5;
    static constexpr double kRepostInterval = 60.0;

    static std::shared_ptr<EventNotificationService> instance();

    EventNotificationService();
    ~EventNotificationService() override;

    // Re-posts the failed list at once, then every 60 s for the life of the
    // process. Called once at start; later calls change nothing.
    void runService();
    bool isRunning() const { return repostTimer_ != 0; }

    // Builds the record of an event and posts it. `data` absent leaves "data" out.
    void postNotification(const std::string& type, const std::optional<Dictionary>& data);
    // Posts a body as it is.
    void postNotificationWithPostData(const std::string& body);
    // Posts every stored body that is not already in flight, oldest first.
    void repostFailedRequests();

    void requestFinished(platform::net::HTTPRequest& request) override;
    void requestFailed(platform::net::HTTPRequest& request) override;

    // The record of an event, as posted: {"event": {...}}.
    static Dictionary eventRecord(const std::string& type, const std::optional<Dictionary>& data);
    // The endpoint's events URL; nothing when the setting is no http(s) URL.
    static std::optional<platform::foundation::URL> endpointURL();
    // The endpoint setting is empty text: no event is sent or kept.
    static bool isOff();
    static size_t failedEventsLimit();
    // The stored bodies, oldest first.
    static std::vector<std::string> failedEvents();

    const std::shared_ptr<platform::net::HTTPRequestQueue>& requestQueue() const { return requestQueue_; }

private:
    void post(const std::string& body, bool repost);
    void ended(platform::net::HTTPRequest& request, bool accepted);
    static void storeFailedEvents(const std::vector<std::string>& bodies);
    static void appendFailedEvent(const std::string& body);
    static void removeFailedEvent(const std::string& body);

    std::shared_ptr<platform::net::HTTPRequestQueue> requestQueue_;
    // Requests in flight, by request, and whether each is a re-post.
    std::map<const platform::net::HTTPRequest*, bool> inFlight_;
    std::set<std::string> repostsInFlight_;
    platform::foundation::RunLoop::TimerId repostTimer_ = 0;
};

}  // namespace kestrane
