/*
 * Tests the analytics service. It posts event records as JSON to an endpoint read from Info.plist,
 * keeps the bodies of failed posts in user defaults up to a limit, and reposts them at start and
 * every minute. The fixture's server answers POST /v1/events with the code in status, or holds the
 * request when status is 0. install writes an Info.plist that names that server as endpoint and
 * sets a limit of 3. settle waits until the service's request queue is empty, and storedTypes and
 * receivedTypes then read event.type from the stored bodies and from the bodies the server
 * received.
 */
#include "runtime/core/EventNotificationService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>

#include "platform/foundation/UserDefaults.h"
#include "platform/net/HTTPClient.h"
#include "platform/net/HTTPRequestQueue.h"
#include "platform/web/BridgeInstallation.h"
#include "runtime/core/Application.h"
#include "runtime/ui/ApplicationManager.h"
#include "support/BundleFixture.h"
#include "support/RuntimeTest.h"
#include "support/TestHTTPServer.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using Response = TestHTTPServer::Response;

class EventNotificationServiceTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // status is read on every request, so a test can change the answer between posts; 0 holds
        // the request open instead of answering.
        server.route("POST", "/v1/events", [this](const TestHTTPServer::Request&) {
            int code = status.load();
            return code == 0 ? Response::stall() : Response::withStatus(code);
        });
        install();
    }

    void install(const Dictionary& extra = {}) {
        Dictionary info{{"CFBundleIdentifier", "com.example.analytics"},
                        {"CFBundleVersion", "4.5.6"},
                        {"NVAnalyticsEndpoint", server.baseURL()},
                        {"NVAnalyticsFailedEventsLimit", 3}};
        // Entries in extra replace the defaults with the same key, for example an empty
        // NVAnalyticsEndpoint.
        for (const auto& entry : extra) info[entry.key()] = entry.value();
        bundle.info(info);
        bundle.install();
    }

    std::shared_ptr<EventNotificationService> service() { return EventNotificationService::instance(); }
    // Waits (real time, bounded) until no post is running or waiting.
    void settle() {
        // Fails the test if the queue does not drain within the loop's bound.
        ASSERT_TRUE(loop().runUntil([&] { return service()->requestQueue()->operationCount() == 0; }));
    }
    void postEvent(const std::string& type) {
        service()->postNotification(type, Dictionary{{"n", type}});
        settle();
    }
    // The "type" of each stored body.
    std::vector<std::string> storedTypes() {
        std::vector<std::string> types;
        for (const auto& body : EventNotificationService::failedEvents()) {
            // Stored bodies are JSON strings; a body without event.type yields an empty string.
            types.push_back(stringAtKeyPath(*parseJSONObject(body), "event.type", ""));
        }
        return types;
    }
    std::vector<std::string> receivedTypes() {
        std::vector<std::string> types;
        for (const auto& request : server.requests()) {
            types.push_back(stringAtKeyPath(*parseJSONObject(request.body), "event.type", ""));
        }
        return types;
    }

    TestHTTPServer server;
    BundleFixture bundle;
    std::atomic<int> status{200};
};

// True if a null appears anywhere in a JSON value, searching objects and arrays recursively; it
// shows whether null parameters reached the posted record.
bool holdsNull(const Value& value) {
    if (value.is_null()) return true;
    if (value.is_object()) {
        for (const auto& entry : value.get_object())
            if (holdsNull(entry.value())) return true;
    }
    if (value.is_array()) {
        for (const auto& item : value.get_array())
            if (holdsNull(item)) return true;
    }
    return false;
}

TEST_F(EventNotificationServiceTest, PostsTheRecordWithTheDeviceAndBuildFacts) {
    auto application = std::make_shared<Application>();
    application->setApplicationId(77);
    ApplicationManager::instance()->setCurrentApplication(application);
    UserDefaults::standard().setString("UserAgent", "Agent/1.0");

    // The null under gone must be dropped, so event.data keeps only application_id.
    service()->postNotification("application_start", Dictionary{{"application_id", 77}, {"gone", nullptr}});
    settle();

    auto request = server.lastRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->path, "/v1/events");
    EXPECT_EQ(request->header("Content-Type"), "application/json");
    auto record = parseJSON(request->body);
    ASSERT_TRUE(record);
    EXPECT_FALSE(holdsNull(*record));
    const Dictionary& body = record->as_object();
    EXPECT_EQ(stringAtKeyPath(body, "event.type", ""), "application_start");
    EXPECT_EQ(*valueAtKeyPath(body, "event.data"), (Value(Dictionary{{"application_id", 77}})));
    // application_id must be a JSON integer, not a string or a double.
    EXPECT_TRUE(valueAtKeyPath(body, "event.application_id")->is_int64());
    EXPECT_EQ(integerAtKeyPath(body, "event.application_id"), 77);
    EXPECT_EQ(*valueAtKeyPath(body, "event.local_boot"), Value(false));
    // created_at must be a timestamp to the second, ending in Z or in a numeric offset such as
    // +02:00.
    EXPECT_TRUE(std::regex_match(stringAtKeyPath(body, "event.created_at", ""),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))")));
    EXPECT_EQ(stringAtKeyPath(body, "event.udid", ""),
              platform::web::BridgeInstallation::uniqueAppInstanceIdentifier());
    EXPECT_EQ(stringAtKeyPath(body, "event.user_agent", ""), "Agent/1.0");
    EXPECT_EQ(stringAtKeyPath(body, "event.app_version", ""), "4.5.6");
    EXPECT_EQ(stringAtKeyPath(body, "event.app_identifier", ""), "com.example.analytics");
    EXPECT_EQ(stringAtKeyPath(body, "event.platform", ""), "iOS");
    EXPECT_TRUE(EventNotificationService::failedEvents().empty());
}

TEST_F(EventNotificationServiceTest, AbsentFactsAreLeftOut) {
    // NVLocalBoot set to true is sent as local_boot true.
    install({{"NVLocalBoot", true}});
    service()->postNotification("recorded", std::nullopt);
    settle();
    const Dictionary body = *parseJSONObject(server.lastRequest()->body);
    const Dictionary& event = *dictionaryAtKeyPath(body, "event");
    // With no data, no current application and no stored UserAgent, these keys are left out rather
    // than sent as null.
    for (const char* key : {"data", "application_id", "user_agent"}) EXPECT_FALSE(event.contains(key)) << key;
    EXPECT_EQ(*valueAtKeyPath(body, "event.local_boot"), Value(true));
}

TEST_F(EventNotificationServiceTest, SuccessStatusesKeepNothingAndFailuresAreStored) {
    struct Case {
        int status;
        bool stored;
    };
    // In these cases every code up to 399 counts as accepted, and 400 and above keep the body.
    for (const Case& c : {Case{200, false}, Case{201, false}, Case{204, false}, Case{399, false}, Case{400, true},
                          Case{404, true}, Case{500, true}, Case{503, true}}) {
        SCOPED_TRACE(c.status);
        // Cleared first, so each case counts only its own stored body.
        UserDefaults::standard().removeObjectForKey(EventNotificationService::kFailedEventsKey);
        status = c.status;
        postEvent("status");
        EXPECT_EQ(EventNotificationService::failedEvents().size(), c.stored ? 1u : 0u);
    }
}

TEST_F(EventNotificationServiceTest, ARefusedConnectionStoresTheBody) {
    // With the server stopped, the connection is refused, which counts as a failure.
    server.stop();
    postEvent("unreachable");
    EXPECT_EQ(storedTypes(), (std::vector<std::string>{"unreachable"}));
    // Written to disk at once.
    UserDefaults fromDisk(UserDefaults::standardFile());
    EXPECT_EQ(fromDisk.arrayForKey(EventNotificationService::kFailedEventsKey)->size(), 1u);
}

TEST_F(EventNotificationServiceTest, TheBoundDropsTheOldest) {
    server.stop();
    // Five failures against a limit of 3: the first two are dropped, and the newest three remain
    // in posting order.
    for (const char* type : {"one", "two", "three", "four", "five"}) postEvent(type);
    EXPECT_EQ(storedTypes(), (std::vector<std::string>{"three", "four", "five"}));
}

TEST_F(EventNotificationServiceTest, RunServicePostsStoredBodiesAtOnceAndEveryMinute) {
    status = 500;
    for (const char* type : {"a", "b", "c"}) postEvent(type);
    ASSERT_EQ(storedTypes(), (std::vector<std::string>{"a", "b", "c"}));
    server.clearRequests();

    // As at a new start: the stored bodies go out at once.
    platform::net::HTTPClient::instance()->setMaxRequestsInFlight(1);
    // With one request in flight at a time, the reposts reach the server in stored order, so the
    // list comparison holds.
    service()->runService();
    settle();
    EXPECT_EQ(receivedTypes(), (std::vector<std::string>{"a", "b", "c"}));
    // Failed again: still stored, in place, once each.
    EXPECT_EQ(storedTypes(), (std::vector<std::string>{"a", "b", "c"}));

    status = 204;
    server.clearRequests();
    // 59.9 s sends nothing; the next 0.1 s reaches the one-minute repost.
    advance(Seconds(59.9));
    EXPECT_EQ(server.requestCount(), 0u);
    advance(Seconds(0.1));
    settle();
    EXPECT_EQ(receivedTypes(), (std::vector<std::string>{"a", "b", "c"}));
    // Bodies answered with 204 are removed from the store.
    EXPECT_TRUE(storedTypes().empty());

    server.clearRequests();
    // Another minute finds nothing stored, so nothing is posted.
    advance(Seconds(60));
    settle();
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(EventNotificationServiceTest, ABodyIsNeverInFlightTwiceAndStaysStoredUntilAccepted) {
    status = 500;
    postEvent("kept");
    status = 0;  // the endpoint now holds every request
    server.clearRequests();

    // The server holds this post open, so the second call finds the body already in flight and
    // adds no second request.
    service()->repostFailedRequests();
    ASSERT_TRUE(server.waitForRequests(1));
    service()->repostFailedRequests();  // a tick while it is in flight
    EXPECT_EQ(service()->requestQueue()->operationCount(), 1u);
    // Should the process end now, the body is still on disk.
    UserDefaults onDisk(UserDefaults::standardFile());
    EXPECT_EQ(onDisk.arrayForKey(EventNotificationService::kFailedEventsKey)->size(), 1u);

    advance(Seconds(10));  // the held post times out: a failure, the body stays once
    EXPECT_EQ(storedTypes(), (std::vector<std::string>{"kept"}));
    // The timed-out post counts as one failure: the body is kept once, and the server saw only one
    // request.
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(EventNotificationServiceTest, EndpointSettingTakesABaseURLWithAPath) {
    // The endpoint's path /analytics/ is kept and v1/events is appended to it; this route answers
    // 200, so nothing is stored.
    server.route("POST", "/analytics/v1/events", Response::withStatus(200));
    install({{"NVAnalyticsEndpoint", server.url("/analytics/")}});
    postEvent("prefixed");
    EXPECT_EQ(server.lastRequest()->path, "/analytics/v1/events");
    EXPECT_TRUE(storedTypes().empty());
}

TEST_F(EventNotificationServiceTest, AnEndpointThatIsNoWebURLKeepsTheBody) {
    install({{"NVAnalyticsEndpoint", "ftp://example.com"}});
    service()->postNotification("kept", std::nullopt);
    // Checked without settle, so the body must already be stored by the time postNotification
    // returns.
    EXPECT_EQ(storedTypes(), (std::vector<std::string>{"kept"}));
    EXPECT_TRUE(log->contains("analytics endpoint is not an http or https URL"));
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(EventNotificationServiceTest, AnEmptyEndpointTurnsAnalyticsOff) {
    // A body stored by an earlier run, when the endpoint still had a value.
    status = 500;
    postEvent("earlier");
    ASSERT_EQ(storedTypes(), (std::vector<std::string>{"earlier"}));
    server.clearRequests();

    // An empty endpoint keeps runService from starting; later posts are neither sent nor stored,
    // and the body stored earlier stays as it was.
    install({{"NVAnalyticsEndpoint", ""}});
    service()->runService();
    EXPECT_FALSE(service()->isRunning());
    EXPECT_TRUE(log->contains("Analytics are off (NVAnalyticsEndpoint is empty): no event is sent"));
    postEvent("dropped");
    // Two repost intervals pass, and the earlier body is still not reposted.
    advance(Seconds(EventNotificationService::kRepostInterval * 2));
    settle();
    // Nothing went out, nothing new was kept, and nothing was reported as failed.
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(storedTypes(), (std::vector<std::string>{"earlier"}));
    EXPECT_FALSE(log->contains("HTTP request failed"));
    EXPECT_FALSE(log->contains("not an http or https URL"));
}

TEST_F(EventNotificationServiceTest, AFixturesBundlePostsToALocalAddressThatRefuses) {
    BundleFixture fresh;
    fresh.install();
    // A bundle installed from the fixture's default Info.plist points at a local address; the post
    // is refused and the body stored.
    EXPECT_EQ(EventNotificationService::endpointURL()->absoluteString(), "http://127.0.0.1:9/v1/events");
    postEvent("refused");
    EXPECT_EQ(storedTypes(), (std::vector<std::string>{"refused"}));
}

TEST_F(EventNotificationServiceTest, DefaultsApplyWithoutSettings) {
    // Reads the default only: nothing here posts.
    bundle.info(Dictionary{{"CFBundleIdentifier", "com.example.analytics"}});
    bundle.install();
    // With no endpoint or limit set in Info.plist, the built-in endpoint and
    // kDefaultFailedEventsLimit apply.
    EXPECT_EQ(EventNotificationService::endpointURL()->absoluteString(), "https://analytics.norvalis.com/v1/events");
    EXPECT_EQ(EventNotificationService::failedEventsLimit(), EventNotificationService::kDefaultFailedEventsLimit);
}

}  // namespace
}  // namespace kestrane::test
