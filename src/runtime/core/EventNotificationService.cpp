/*
 * Turns events into JSON records and posts them to an endpoint read from the bundle's Info
 * dictionary, through a queue that runs a limited number of posts at once. post records each
 * request in inFlight_ with a re-post flag. requestFinished and requestFailed both lead to ended.
 * There, a failed first post is appended to the list in the user defaults, and a re-post that
 * succeeds removes its body from it. runService starts a repeating timer that calls
 * repostFailedRequests, which skips bodies already in repostsInFlight_.
 */
#include "runtime/core/EventNotificationService.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StringUtils.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HTTPRequest.h"
#include "platform/net/HTTPRequestQueue.h"
#include "platform/web/BridgeInstallation.h"
#include "runtime/core/CurrentApplication.h"

namespace kestrane {

using namespace platform::foundation;
using platform::net::HTTPRequest;
using platform::net::HTTPRequestQueue;

namespace {

// The endpoint expects this platform name.
constexpr const char* kPlatformName = "iOS";
constexpr const char* kLocalBootKey = "NVLocalBoot";
constexpr const char* kUserAgentKey = "UserAgent";
constexpr const char* kBundleVersionKey = "CFBundleVersion";
constexpr const char* kBundleIdentifierKey = "CFBundleIdentifier";

// The current local date and time, ISO 8601 with the offset from UTC
// ("2024-05-01T14:03:09+02:00", "Z" for UTC itself).
std::string currentISODate() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // tm_gmtoff is the offset east of UTC in seconds. For -19800 the magnitude gives 19800/3600 =
    // 5 hours and 19800/60 % 60 = 30 minutes, so the text ends in -05:30.
    long offset = local.tm_gmtoff;
    if (offset == 0) return std::string(text) + "Z";
    char zone[32];
    long magnitude = offset < 0 ? -offset : offset;
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
    return std::string(text) + zone;
}

// Nothing when the key is absent; otherwise whatever stringValue makes of the value.
std::optional<std::string> infoString(std::string_view key) {
    const Value* value = Bundle::main()->objectForInfoDictionaryKey(key);
    if (!value) return std::nullopt;
    return stringValue(*value);
}

}  // namespace

std::shared_ptr<EventNotificationService> EventNotificationService::instance() {
    return Instances::get<EventNotificationService>();
}

EventNotificationService::EventNotificationService()
    : requestQueue_(HTTPRequestQueue::create(kMaxConcurrentPosts)) {}

EventNotificationService::~EventNotificationService() {
    if (repostTimer_ == 0) return;
    RunLoop::cancelInMain(repostTimer_);
}

void EventNotificationService::runService() {
    // A nonzero timer id marks the service as started; when analytics are off it stays zero, so a
    // later call checks again.
    if (repostTimer_ != 0) return;
    if (isOff()) {
        Log::info(str("Analytics are off (", kEndpointKey, " is empty): no event is sent"));
        return;
    }
    repostFailedRequests();
    std::weak_ptr<EventNotificationService> weak = weak_from_this();
    repostTimer_ = RunLoop::main().scheduleRepeating(Seconds(kRepostInterval), [weak] {
        if (auto self = weak.lock()) self->repostFailedRequests();
    });
}

// --- settings ------------------------------------------------------------------------

bool EventNotificationService::isOff() {
    const Value* value = Bundle::main()->objectForInfoDictionaryKey(kEndpointKey);
    // Only a present, empty text counts as off; a missing key means the default endpoint is used.
    return value && value->is_string() && value->as_string().empty();
}

std::optional<URL> EventNotificationService::endpointURL() {
    std::string base = infoString(kEndpointKey).value_or(kDefaultEndpoint);
    while (!base.empty() && base.back() == '/') base.pop_back();
    auto url = URL::URLWithString(base + kEventsPath);
    // A URL with no host or another scheme yields nothing, and post then keeps the body for later.
    if (!url || (url->scheme() != "http" && url->scheme() != "https") || url->host().empty()) {
        Log::error(str("The analytics endpoint is not an http or https URL: ", jsStringLiteral(base)));
        return std::nullopt;
    }
    return url;
}

size_t EventNotificationService::failedEventsLimit() {
    const Value* value = Bundle::main()->objectForInfoDictionaryKey(kFailedEventsLimitKey);
    if (!value) return kDefaultFailedEventsLimit;
    int64_t limit = integerValue(*value);
    // Values below 1 fall back to 100, so appendFailedEvent always leaves room for the new body.
    return limit >= 1 ? static_cast<size_t>(limit) : kDefaultFailedEventsLimit;
}

// --- records and posts -----------------------------------------------------------------

Dictionary EventNotificationService::eventRecord(const std::string& type, const std::optional<Dictionary>& data) {
    Dictionary event;
    event["type"] = type;
    if (data) {
        Value copy = *data;
        removeNulls(copy);
        event["data"] = copy;
    }
    // application_id appears only when an application is published and has an id.
    if (auto application = CurrentApplication::instance()->application()) {
        if (auto id = application->applicationId()) event["application_id"] = *id;
    }
    const Value* localBoot = Bundle::main()->objectForInfoDictionaryKey(kLocalBootKey);
    event["local_boot"] = localBoot ? boolValue(*localBoot) : false;
    event["created_at"] = currentISODate();
    event["udid"] = platform::web::BridgeInstallation::uniqueAppInstanceIdentifier();
    if (auto agent = UserDefaults::standard().stringForKey(kUserAgentKey)) event["user_agent"] = *agent;
    if (auto version = infoString(kBundleVersionKey)) event["app_version"] = *version;
    if (auto identifier = infoString(kBundleIdentifierKey)) event["app_identifier"] = *identifier;
    event["platform"] = kPlatformName;
    return Dictionary{{"event", event}};
}

void EventNotificationService::postNotification(const std::string& type, const std::optional<Dictionary>& data) {
    postNotificationWithPostData(writeJSON(eventRecord(type, data)));
}

void EventNotificationService::postNotificationWithPostData(const std::string& body) { post(body, false); }

void EventNotificationService::post(const std::string& body, bool repost) {
    // No endpoint: the event goes nowhere, and nothing waits for one.
    if (isOff()) return;
    auto url = endpointURL();
    if (!url) {
        // Nothing can be posted now; the body waits in the failed list.
        if (!repost) appendFailedEvent(body);
        return;
    }
    auto request = HTTPRequest::requestWithURL(*url);
    request->setRequestMethod("POST");
    request->appendPostData(body);
    request->addRequestHeader("Content-Type", "application/json");
    request->setDelegate(weak_from_this());
    // Keyed by address; ended uses it to find the request and whether it was a re-post.
    inFlight_[request.get()] = repost;
    // Marked before queuing so the next timer tick skips this body until its post ends.
    if (repost) repostsInFlight_.insert(body);
    requestQueue_->addOperation(request);
}

void EventNotificationService::repostFailedRequests() {
    for (const auto& body : failedEvents()) {
        if (repostsInFlight_.count(body)) continue;
        post(body, true);
    }
}

void EventNotificationService::requestFinished(HTTPRequest& request) {
    // Any status below 400 counts as accepted, so 2xx and 3xx answers never leave a body stored.
    ended(request, request.responseStatusCode() < 400);
}

void EventNotificationService::requestFailed(HTTPRequest& request) { ended(request, false); }

void EventNotificationService::ended(HTTPRequest& request, bool accepted) {
    auto it = inFlight_.find(&request);
    // A request this service did not record, or one that has already ended, is ignored.
    if (it == inFlight_.end()) return;
    bool repost = it->second;
    inFlight_.erase(it);
    // Taken from the request itself, so the body removed or appended is exactly the text that was
    // posted.
    const std::string& body = request.postBody();
    if (repost) {
        repostsInFlight_.erase(body);
        if (accepted) removeFailedEvent(body);  // a failed re-post stays where it is
    } else if (!accepted) {
        appendFailedEvent(body);
    }
}

// --- the failed list -------------------------------------------------------------------

std::vector<std::string> EventNotificationService::failedEvents() {
    std::vector<std::string> bodies;
    auto stored = UserDefaults::standard().arrayForKey(kFailedEventsKey);
    if (!stored) return bodies;
    for (const auto& entry : *stored) {
        // Entries that are not text are skipped, not removed; they disappear the next time the
        // list is stored.
        if (entry.is_string()) {
            bodies.emplace_back(entry.as_string());
        } else {
            Log::error("Skipped a stored analytics event that is not text");
        }
    }
    return bodies;
}

void EventNotificationService::storeFailedEvents(const std::vector<std::string>& bodies) {
    Array array;
    for (const auto& body : bodies) array.emplace_back(body);
    auto& defaults = UserDefaults::standard();
    defaults.setObject(kFailedEventsKey, std::move(array));
    defaults.synchronize();
}

void EventNotificationService::appendFailedEvent(const std::string& body) {
    auto bodies = failedEvents();
    size_t limit = failedEventsLimit();
    while (bodies.size() >= limit) bodies.erase(bodies.begin());
    bodies.push_back(body);
    storeFailedEvents(bodies);
}

void EventNotificationService::removeFailedEvent(const std::string& body) {
    auto bodies = failedEvents();
    // Only the first equal body is removed, so a body stored twice needs two accepted re-posts.
    auto it = std::find(bodies.begin(), bodies.end(), body);
    if (it == bodies.end()) return;
    bodies.erase(it);
    storeFailedEvents(bodies);
}

}  // namespace kestrane
