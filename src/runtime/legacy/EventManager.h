#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HTTPRequestDelegate.h"
#include "runtime/legacy/EventManagerHTTPRequest.h"

namespace kestrane {

// Collects the older flow's log messages ("EventManagerEvent") with a time
// stamp, keeps them across a termination, and posts them to the server's log
// endpoint every 600 s or once more than 100 have gathered. Nothing in the
// runtime creates it: `instance` switches it on.
class EventManager : public platform::net::HTTPRequestDelegate, public std::enable_shared_from_this<EventManager> {
public:
    static constexpr const char* kPersistedEventsKey = "EM_PERSISTED_EVENTS_ARRAY";
    static constexpr double kPostInterval = 600.0;
    // More lines than this ask for a post.
    static constexpr size_t kPostThreshold = 100;
    // The most lines kept, collected and failed alike; the oldest go first.
    static constexpr size_t kMaxLines = 1000;
    // The form field that carries the lines.
    static constexpr const char* kLogField = "log";
    static constexpr const char* kLogFileName = "events.log";
    static constexpr const char* kLogPath = "log_messages";

    // The one collector, collecting from its creation on.
    static std::shared_ptr<EventManager> instance();

    EventManager() = default;
    ~EventManager() override;
    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    // Observes the messages and starts the timer unless already done, and
    // takes back the lines kept at the last termination (before the newer ones).
    void initialize();
    void addObservers();

    void eventOccured(const platform::foundation::Notification& notification);
    void addEvent(std::string line);
    void timerFired();
    // Sends the collected lines unless a post is under way or there are none.
    void postEventsWithDelegate(std::weak_ptr<platform::net::HTTPRequestDelegate> delegate);
    void requestFinished(platform::net::HTTPRequest& request) override;
    void requestFailed(platform::net::HTTPRequest& request) override;

    static std::string eventsToData(const std::vector<std::string>& events);
    // Each line followed by "\n"; nothing for nothing.
    static std::optional<std::string> parseEventsFromArray(const std::optional<std::vector<std::string>>& events);

    void applicationWillTerminate();
    void applicationWillEnterForeground() { initialize(); }
    // The older server's base URL followed by "log_messages".
    std::string eventPostingURL() const;

    std::vector<std::string> eventsArray() const { return {eventsArray_.begin(), eventsArray_.end()}; }
    void setEventsArray(const std::vector<std::string>& events);
    std::optional<std::vector<std::string>> eventsFailedToPost() const;
    platform::foundation::RunLoop::TimerId postLogFilesTimer() const { return postLogFilesTimer_; }
    std::shared_ptr<EventManagerHTTPRequest> requestInProgress() const { return requestInProgress_; }

private:
    void collect(const std::optional<std::string>& event);
    void stopObservingAndTimer();
    static void bound(std::deque<std::string>& lines);

    std::deque<std::string> eventsArray_;
    std::optional<std::deque<std::string>> eventsFailedToPost_;
    platform::foundation::RunLoop::TimerId postLogFilesTimer_ = 0;
    std::shared_ptr<EventManagerHTTPRequest> requestInProgress_;
    platform::foundation::NotificationCenter::Token eventObserver_;
    platform::foundation::NotificationCenter::Token foregroundObserver_;
    platform::foundation::NotificationCenter::Token terminateObserver_;
};

}  // namespace kestrane
