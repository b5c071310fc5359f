/*
 * Collects logged events on the main run loop as time-stamped lines, bounded to kMaxLines, and
 * posts them as a form upload, one request at a time. initialize and addObservers register
 * observers and a repeating timer, both guarded so that repeated calls add nothing. Posting moves
 * the pending lines into the request, whose delegate callbacks either drop them or move them to
 * eventsFailedToPost_. On termination the failed and pending lines go to user defaults, and the
 * next initialize puts them back in front of newer lines.
 */
#include "runtime/legacy/EventManager.h"

#include <chrono>
#include <cstdio>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/UIApplication.h"
#include "runtime/legacy/FeatureService.h"
#include "runtime/legacy/StructuredLog.h"

namespace kestrane {

using namespace platform::foundation;
using platform::net::HTTPRequest;
using platform::net::HTTPRequestDelegate;

namespace {

// "<seconds since 1970 with six decimals> <message>".
std::string collectedLine(const std::string& message) {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    double seconds = std::chrono::duration<double>(now).count();
    char stamp[64];
    // "%f" prints six decimals, e.g. 12.5 seconds becomes "12.500000".
    std::snprintf(stamp, sizeof stamp, "%f", seconds);
    return str(stamp, " ", message);
}

}  // namespace

std::shared_ptr<EventManager> EventManager::instance() {
    // Instances::get creates the manager once; initialize runs before addObservers, and both need
    // a shared owner for weak_from_this.
    return Instances::get<EventManager>([] {
        auto manager = std::make_shared<EventManager>();
        manager->initialize();
        manager->addObservers();
        return manager;
    });
}

EventManager::~EventManager() { stopObservingAndTimer(); }

void EventManager::initialize() {
    // The observer and the timer hold only weak references, so they never keep the manager alive,
    // and calls that arrive after its destruction are dropped.
    std::weak_ptr<EventManager> weak = weak_from_this();
    if (!eventObserver_) {
        eventObserver_ = NotificationCenter::defaultCenter().addObserver(
            StructuredLog::kEventNotification, [weak](const Notification& notification) {
                if (auto self = weak.lock()) self->eventOccured(notification);
            });
    }
    // Rescheduled only when no id is held or the run loop no longer has it, so a foreground
    // re-initialize adds no second timer.
    if (postLogFilesTimer_ == 0 || !RunLoop::main().isScheduled(postLogFilesTimer_)) {
        postLogFilesTimer_ = RunLoop::main().scheduleRepeating(Seconds(kPostInterval), [weak] {
            if (auto self = weak.lock()) self->timerFired();
        });
    }
    UserDefaults& defaults = UserDefaults::standard();
    if (auto persisted = defaults.arrayForKey(kPersistedEventsKey)) {
        std::deque<std::string> lines;
        for (const Value& line : *persisted)
            if (line.is_string()) lines.emplace_back(line.get_string());
        // Persisted lines go in front of any already collected; with 900 persisted and 200 new,
        // bound drops the 100 oldest persisted lines.
        lines.insert(lines.end(), eventsArray_.begin(), eventsArray_.end());
        eventsArray_ = std::move(lines);
        bound(eventsArray_);
        // The key is removed at once so the same lines are not restored again at the next
        // foreground.
        defaults.removeObjectForKey(kPersistedEventsKey);
        defaults.synchronize();
    }
}

void EventManager::addObservers() {
    std::weak_ptr<EventManager> weak = weak_from_this();
    auto& center = NotificationCenter::defaultCenter();
    if (!foregroundObserver_) {
        foregroundObserver_ = center.addObserver(platform::uikit::UIApplicationWillEnterForegroundNotification,
                                                 [weak](const Notification&) {
                                                     if (auto self = weak.lock()) self->applicationWillEnterForeground();
                                                 });
    }
    if (!terminateObserver_) {
        terminateObserver_ = center.addObserver(platform::uikit::UIApplicationWillTerminateNotification,
                                                [weak](const Notification&) {
                                                    if (auto self = weak.lock()) self->applicationWillTerminate();
                                                });
    }
}

void EventManager::eventOccured(const Notification& notification) {
    std::optional<std::string> event;
    // A missing or non-string event still reaches collect, which then only checks the post
    // threshold.
    if (const Value* value = notification.userInfo.if_contains(StructuredLog::kEventKey); value && value->is_string())
        event = std::string(value->get_string());
    RunLoop& main = RunLoop::main();
    if (main.isMainThread()) return collect(event);
    // Lines logged on other threads are collected on the main run loop.
    std::weak_ptr<EventManager> weak = weak_from_this();
    main.post([weak, event] {
        if (auto self = weak.lock()) self->collect(event);
    });
}

void EventManager::collect(const std::optional<std::string>& event) {
    if (event) {
        std::string line = collectedLine(*event);
        // Not a structured line: it would be collected again.
        Log::info(line);
        addEvent(std::move(line));
    }
    // The 101st gathered line triggers a post, unless a request is still in flight.
    if (eventsArray_.size() > kPostThreshold && !requestInProgress_) postEventsWithDelegate(weak_from_this());
}

void EventManager::addEvent(std::string line) {
    eventsArray_.push_back(std::move(line));
    bound(eventsArray_);
}

void EventManager::bound(std::deque<std::string>& lines) {
    while (lines.size() > kMaxLines) lines.pop_front();
}

void EventManager::setEventsArray(const std::vector<std::string>& events) {
    eventsArray_.assign(events.begin(), events.end());
    bound(eventsArray_);
}

std::optional<std::vector<std::string>> EventManager::eventsFailedToPost() const {
    if (!eventsFailedToPost_) return std::nullopt;
    return std::vector<std::string>(eventsFailedToPost_->begin(), eventsFailedToPost_->end());
}

void EventManager::timerFired() {
    // Unlike collect, the timer posts any non-empty batch, even a single line.
    if (!requestInProgress_ && !eventsArray_.empty()) postEventsWithDelegate(weak_from_this());
}

std::string EventManager::eventPostingURL() const { return FeatureService::instance()->baseURL() + kLogPath; }

void EventManager::postEventsWithDelegate(std::weak_ptr<HTTPRequestDelegate> delegate) {
    if (requestInProgress_ || eventsArray_.empty()) return;
    std::string urlText = eventPostingURL();
    auto url = URL::URLWithString(urlText);
    // With no valid URL the lines stay in eventsArray_ for a later attempt.
    if (!url) {
        Log::error(str("The log endpoint is not a URL: ", urlText));
        return;
    }
    // The lines travel with the request so that a failure can hand them back. eventsArray_ is
    // cleared and requestInProgress_ is set before the start, so lines logged in the meantime wait
    // for the next post.
    std::vector<std::string> lines(eventsArray_.begin(), eventsArray_.end());
    auto request = EventManagerHTTPRequest::requestWithURL(*url);
    request->addData(eventsToData(lines), kLogFileName, "text/plain; charset=utf-8", kLogField);
    request->setUserData(std::move(lines));
    request->setDelegate(std::move(delegate));
    requestInProgress_ = request;
    eventsArray_.clear();
    request->startAsynchronous();
}

void EventManager::requestFinished(HTTPRequest& request) {
    int status = request.responseStatusCode();
    Log::info(str(status));
    // A non-2xx status is handled exactly like a transport failure.
    if (status < 200 || status > 299) return requestFailed(request);
    if (auto* post = dynamic_cast<EventManagerHTTPRequest*>(&request)) post->setUserData({});
    // Clearing requestInProgress_ reopens posting for collect and timerFired.
    requestInProgress_ = nullptr;
}

void EventManager::requestFailed(HTTPRequest& request) {
    if (auto* post = dynamic_cast<EventManagerHTTPRequest*>(&request)) {
        if (!eventsFailedToPost_) eventsFailedToPost_.emplace();
        // Failed lines accumulate across posts and are bounded like eventsArray_. In this code
        // they are sent again only after applicationWillTerminate persists them and the next
        // initialize restores them.
        eventsFailedToPost_->insert(eventsFailedToPost_->end(), post->userData().begin(), post->userData().end());
        bound(*eventsFailedToPost_);
        post->setUserData({});
    }
    requestInProgress_ = nullptr;
}

std::string EventManager::eventsToData(const std::vector<std::string>& events) {
    return parseEventsFromArray(events).value_or("");
}

// No list gives nothing; an empty list gives "", and the lines a, b give "a\nb\n".
std::optional<std::string> EventManager::parseEventsFromArray(const std::optional<std::vector<std::string>>& events) {
    if (!events) return std::nullopt;
    std::string text;
    for (const std::string& event : *events) text += event + "\n";
    return text;
}

void EventManager::applicationWillTerminate() {
    Array kept;
    // Failed lines are stored before pending ones, keeping the oldest first.
    if (eventsFailedToPost_)
        for (const auto& line : *eventsFailedToPost_) kept.emplace_back(line);
    for (const auto& line : eventsArray_) kept.emplace_back(line);
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setObject(kPersistedEventsKey, kept);
    defaults.synchronize();
    // They are kept on disk now; the next `initialize` takes them back.
    eventsArray_.clear();
    eventsFailedToPost_.reset();
    stopObservingAndTimer();
}

void EventManager::stopObservingAndTimer() {
    if (postLogFilesTimer_ != 0) {
        RunLoop::cancelInMain(postLogFilesTimer_);
        postLogFilesTimer_ = 0;
    }
    // The center is looked up without get, and each token is reset even when no center is found,
    // so a later addObservers registers again.
    auto center = Instances::existing<NotificationCenter>();
    for (auto* token : {&eventObserver_, &foregroundObserver_, &terminateObserver_}) {
        if (*token && center) center->removeObserver(*token);
        *token = {};
    }
}

}  // namespace kestrane
