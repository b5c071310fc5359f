/*
 * Tests the URL loading system end to end: which registered protocol class takes a request, that
 * protocols run on the loading thread while delegate and completion calls arrive on the main run
 * loop, time-outs on the manual run-loop clock, cancel and reset, file URLs read in place or on
 * workers, HTTP through libcurl against TestHTTPServer, cookies, and the shared cache. The test
 * protocol classes write what they see into one process-wide ProtocolLog, which SetUp clears.
 * Tests wait on it through loop().runUntil, which wakes because record posts an empty task to the
 * main run loop. Delegate-side results are read from the URLLoadRecorder that load and startLoad
 * return.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/foundation/Instances.h"
#include "platform/foundation/ReadableFile.h"
#include "platform/foundation/StringUtils.h"
#include "platform/net/FileURLProtocol.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLCache.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLLoadingThread.h"
#include "platform/net/URLProtocol.h"
#include "support/RuntimeTest.h"
#include "support/TestHTTPServer.h"
#include "support/URLLoadRecorder.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;
using namespace platform::net;

// What the test protocols saw, across threads (recorded on the loading thread).
struct ProtocolLog {
    // Guards both vectors. onLoadingThread runs parallel to events, so index i of each describes
    // the same recorded event.
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<bool> onLoadingThread;
    // Appends under the lock, then posts outside it. The empty task makes the main loop return
    // from its wait, so runUntil checks its predicate again.
    void record(const std::string& event) {
        {
            std::lock_guard lock(mutex);
            events.push_back(event);
            onLoadingThread.push_back(URLLoadingThread::instance()->isCurrentThread());
        }
        // Wakes a test waiting in runUntil.
        RunLoop::main().post([] {});
    }
    // Returns a copy, so the caller can inspect the events without holding the mutex while
    // protocols keep recording.
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return events;
    }
    size_t count(const std::string& event) {
        std::lock_guard lock(mutex);
        return std::count(events.begin(), events.end(), event);
    }
    void clear() {
        std::lock_guard lock(mutex);
        events.clear();
        onLoadingThread.clear();
    }
};
// A function-local static, so every protocol class and every thread shares one log, created on
// first use.
ProtocolLog& protocolLog() {
    static ProtocolLog log;
    return log;
}

// The parsed URL is dereferenced without a check, so only text that parses may be passed.
URLRequest requestFor(const std::string& text) { return URLRequest(*URL::URLWithString(text)); }

// Reports a full answer, in order: a 200 response carrying a max-age=60 header, the body, then
// finish. Whether the cache may keep it depends only on the policy passed in: EchoProtocol and
// ShadowProtocol pass NotAllowed, CacheableProtocol passes Allowed.
void answer(URLProtocol& protocol, const std::string& body, URLCacheStoragePolicy policy) {
    auto response = HTTPURLResponse::create(protocol.request().url(), 200, "HTTP/1.1",
                                            {{"Content-Type", "text/plain"}, {"Cache-Control", "max-age=60"}});
    protocol.client()->URLProtocolDidReceiveResponse(protocol, response, policy);
    protocol.client()->URLProtocolDidLoadData(protocol, body);
    protocol.client()->URLProtocolDidFinishLoading(protocol);
}

// Takes "test:" URLs and answers "echo <path>".
class EchoProtocol : public URLProtocol {
public:
    // registeredClassNames reports this name, and unregisterClass takes it.
    static constexpr const char* className = "EchoProtocol";
    EchoProtocol(URLRequest r, std::shared_ptr<const CachedURLResponse> c, std::shared_ptr<URLProtocolClient> cl)
        : URLProtocol(std::move(r), std::move(c), std::move(cl)) {
        // Recorded in the constructor, so a test can count how many protocol objects were made,
        // one for each request.
        protocolLog().record("make echo");
    }
    static bool canInitWithRequest(const URLRequest& request) {
        // Each time this class is asked is recorded, so a test can see the order in which
        // registered classes are asked.
        protocolLog().record("ask echo");
        return request.url().scheme() == "test";
    }
    void startLoading() override {
        protocolLog().record("start echo");
        // Echoes the URL path; for example, "test:/plain" answers "echo /plain".
        answer(*this, "echo " + request().url().path(), URLCacheStoragePolicy::NotAllowed);
    }
    void stopLoading() override { protocolLog().record("stop echo"); }
};

// Registered after EchoProtocol: takes "test:" URLs whose path starts with "/shadow".
class ShadowProtocol : public URLProtocol {
public:
    static constexpr const char* className = "ShadowProtocol";
    using URLProtocol::URLProtocol;
    // Because it is registered later, it is asked first and takes only "/shadow…" paths, leaving
    // the other "test:" URLs to EchoProtocol.
    static bool canInitWithRequest(const URLRequest& request) {
        protocolLog().record("ask shadow");
        return request.url().scheme() == "test" && hasPrefix(request.url().path(), "/shadow");
    }
    void startLoading() override { answer(*this, "shadow", URLCacheStoragePolicy::NotAllowed); }
    void stopLoading() override {}
};

// Takes "cacheable:" URLs and lets the cache keep its answer.
class CacheableProtocol : public URLProtocol {
public:
    static constexpr const char* className = "CacheableProtocol";
    using URLProtocol::URLProtocol;
    static bool canInitWithRequest(const URLRequest& request) { return request.url().scheme() == "cacheable"; }
    void startLoading() override {
        // The first load of a URL finds nothing stored. A second load of the same URL is handed
        // the answer the first one let the cache keep.
        protocolLog().record(cachedResponse() ? "start with cached" : "start without cached");
        answer(*this, "kept", URLCacheStoragePolicy::Allowed);
    }
    void stopLoading() override {}
};

// Takes "silent:" URLs and never answers.
class SilentProtocol : public URLProtocol {
public:
    static constexpr const char* className = "SilentProtocol";
    using URLProtocol::URLProtocol;
    static bool canInitWithRequest(const URLRequest& request) { return request.url().scheme() == "silent"; }
    // This class never calls its client, so only cancel, a time-out or a reset can end its load.
    void startLoading() override { protocolLog().record("start silent"); }
    void stopLoading() override { protocolLog().record("stop silent"); }
};

// Takes "drip:" URLs and reports only what the test tells it to (from the test's thread).
class DripProtocol : public URLProtocol {
public:
    static constexpr const char* className = "DripProtocol";
    using URLProtocol::URLProtocol;
    static bool canInitWithRequest(const URLRequest& request) { return request.url().scheme() == "drip"; }
    void startLoading() override {
        {
            std::lock_guard lock(mutex());
            // Registers itself under its path so the test thread can find it. A weak_ptr is kept
            // so the map does not keep a finished protocol alive.
            running()[request().url().path()] = std::static_pointer_cast<DripProtocol>(shared_from_this());
        }
        protocolLog().record("start drip " + request().url().path());
    }
    void stopLoading() override {}
    // The running protocol for a path (null before it started).
    static std::shared_ptr<DripProtocol> named(const std::string& path) {
        std::lock_guard lock(mutex());
        auto it = running().find(path);
        return it == running().end() ? nullptr : it->second.lock();
    }
    // The first call sends a response with unknown length (-1) before its data; every later call
    // sends data only. Each call counts as progress for the load's time-out.
    void drip(const std::string& data) {
        if (!responded_) {
            responded_ = true;
            client()->URLProtocolDidReceiveResponse(
                *this, std::make_shared<URLResponse>(request().url(), "text/plain", -1), URLCacheStoragePolicy::NotAllowed);
        }
        client()->URLProtocolDidLoadData(*this, data);
    }

private:
    // Function-local statics, so the registry is shared by every DripProtocol and exists before
    // first use.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::map<std::string, std::weak_ptr<DripProtocol>>& running() {
        static std::map<std::string, std::weak_ptr<DripProtocol>> r;
        return r;
    }
    bool responded_ = false;
};

// Takes "relay:" URLs: loads the file URL of its path through an inner
// connection and relays it, recording where the inner delegate calls arrive.
class RelayProtocol : public URLProtocol, public URLConnectionDelegate {
public:
    static constexpr const char* className = "RelayProtocol";
    using URLProtocol::URLProtocol;
    static bool canInitWithRequest(const URLRequest& request) { return request.url().scheme() == "relay"; }
    void startLoading() override {
        inner_ = URLConnection::connectionWithRequest(URLRequest(URL::fileURLWithPath(request().url().path())),
                                                      std::static_pointer_cast<RelayProtocol>(shared_from_this()));
        inner_->start();
    }
    // Cancels the inner connection so it stops reporting, then drops it.
    void stopLoading() override {
        if (inner_) inner_->cancel();
        inner_.reset();
    }
    // Each inner delegate call is forwarded to this protocol's client. The response and finish
    // calls are also logged, so the test can check which thread they arrived on.
    void connectionDidReceiveResponse(URLConnection&, const std::shared_ptr<const URLResponse>& r) override {
        protocolLog().record("inner response");
        client()->URLProtocolDidReceiveResponse(*this, r, URLCacheStoragePolicy::NotAllowed);
    }
    void connectionDidReceiveData(URLConnection&, const std::string& d) override {
        client()->URLProtocolDidLoadData(*this, d);
    }
    void connectionDidFinishLoading(URLConnection&) override {
        protocolLog().record("inner finish");
        client()->URLProtocolDidFinishLoading(*this);
    }
    void connectionDidFailWithError(URLConnection&, const URLError& e) override {
        client()->URLProtocolDidFailWithError(*this, e);
    }

private:
    // Keeps the inner connection alive for as long as it loads.
    std::shared_ptr<URLConnection> inner_;
};

class URLLoadingSystemTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // The log is process-wide and outlives each test, so it is cleared here to stop earlier
        // tests' events leaking in.
        protocolLog().clear();
    }
    // Returns once the loading thread ran what was posted to it so far and
    // handed what that reported to the main run loop.
    static void settleLoadingThread() {
        std::promise<void> settled;
        auto thread = URLLoadingThread::instance();
        // The outer task runs after everything already queued. Its inner task then runs after
        // anything those tasks posted in turn. The 20 s wait is only a bound.
        thread->post([&] { thread->post([&] { settled.set_value(); }); });
        ASSERT_EQ(settled.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    }
};

// --- registration ---------------------------------------------------------------

TEST_F(URLLoadingSystemTest, RegisteredClassesAreAskedNewestFirst) {
    URLProtocol::registerClass<EchoProtocol>();
    URLProtocol::registerClass<ShadowProtocol>();
    // The newest registration comes first in the list.
    EXPECT_EQ(URLProtocol::registeredClassNames(), (std::vector<std::string>{"ShadowProtocol", "EchoProtocol"}));

    // ShadowProtocol is asked first and takes this request, so EchoProtocol is never asked for it.
    auto shadowed = load(requestFor("test:/shadow/x"));
    EXPECT_EQ(shadowed->data, "shadow");
    // This request is refused by ShadowProtocol and then asked of EchoProtocol. That is why "ask
    // echo" appears exactly once across both loads.
    auto echoed = load(requestFor("test:/plain"));
    EXPECT_EQ(echoed->data, "echo /plain");
    auto events = protocolLog().snapshot();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], "ask shadow");
    EXPECT_EQ(std::count(events.begin(), events.end(), "ask echo"), 1) << "the newest took the first request";
}

TEST_F(URLLoadingSystemTest, RegisteringAgainMovesAClassToTheFrontAndUnregisteringDropsIt) {
    URLProtocol::registerClass<EchoProtocol>();
    URLProtocol::registerClass<ShadowProtocol>();
    // Registering EchoProtocol again moves it to the front and does not list it twice.
    URLProtocol::registerClass<EchoProtocol>();
    EXPECT_EQ(URLProtocol::registeredClassNames(), (std::vector<std::string>{"EchoProtocol", "ShadowProtocol"}));
    // Unregistering drops the class by name, leaving only ShadowProtocol.
    URLProtocol::unregisterClass("EchoProtocol");
    EXPECT_EQ(URLProtocol::registeredClassNames(), (std::vector<std::string>{"ShadowProtocol"}));
}

TEST_F(URLLoadingSystemTest, EachRequestGetsItsOwnProtocolObjectRunOnTheLoadingThread) {
    URLProtocol::registerClass<EchoProtocol>();
    load(requestFor("test:/one"));
    load(requestFor("test:/two"));
    auto& log = protocolLog();
    // Two loads must make two protocol objects, not reuse one.
    EXPECT_EQ(log.count("make echo"), 2u);
    EXPECT_EQ(log.count("start echo"), 2u);
    // stopLoading may be reported after the delegate has heard finish, so the test waits for both
    // stops separately.
    runUntilIdle();
    EXPECT_TRUE(loop().runUntil([&] { return log.count("stop echo") == 2u; })) << "stopLoading follows every load";
    // The vectors are read directly, so the log's own mutex is held for the whole check. Asking
    // events are skipped and not checked for their thread.
    std::lock_guard lock(log.mutex);
    for (size_t i = 0; i < log.events.size(); ++i) {
        if (log.events[i] != "ask echo") {
            EXPECT_TRUE(log.onLoadingThread[i]) << log.events[i];
        }
    }
}

TEST_F(URLLoadingSystemTest, DelegateHearsResponseDataAndFinishInOrderOnTheMainThread) {
    URLProtocol::registerClass<EchoProtocol>();
    auto recorder = load(requestFor("test:/x"));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"response", "data", "finish"}));
    // Every delegate call has to arrive on the test's thread, which is the main run loop.
    for (auto id : recorder->threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(URLLoadingSystemTest, AConnectionStartedOnTheLoadingThreadDeliversThere) {
    TempDir files;
    auto file = files.write("page.html", "<p>relayed</p>");
    URLProtocol::registerClass<RelayProtocol>();
    // The delegate receives the file's bytes through two hops: the inner file connection, then the
    // relay protocol.
    auto recorder = load(requestFor("relay://" + file.string()));
    EXPECT_EQ(recorder->data, "<p>relayed</p>");
    auto& log = protocolLog();
    std::lock_guard lock(log.mutex);
    ASSERT_EQ(log.events, (std::vector<std::string>{"inner response", "inner finish"}));
    // The inner connection was started on the loading thread, so its delegate calls are expected
    // to arrive there, not on the main thread.
    EXPECT_TRUE(log.onLoadingThread[0]);
    EXPECT_TRUE(log.onLoadingThread[1]);
}

TEST_F(URLLoadingSystemTest, RequestPropertiesTravelWithCopies) {
    URLRequest request = requestFor("http://localhost/");
    URLProtocol::setProperty(true, "Marked", request);
    // The property is carried by the copy. Removing it from the copy leaves the original still
    // holding it.
    URLRequest copy = request;
    ASSERT_TRUE(URLProtocol::propertyForKey("Marked", copy));
    EXPECT_TRUE(URLProtocol::propertyForKey("Marked", copy)->as_bool());
    URLProtocol::removePropertyForKey("Marked", copy);
    EXPECT_FALSE(URLProtocol::propertyForKey("Marked", copy));
    EXPECT_TRUE(URLProtocol::propertyForKey("Marked", request));
}

TEST_F(URLLoadingSystemTest, CancelStopsTheProtocolAndSilencesTheDelegate) {
    URLProtocol::registerClass<SilentProtocol>();
    std::shared_ptr<URLConnection> connection;
    auto recorder = startLoad(requestFor("silent:/x"), &connection);
    auto& log = protocolLog();
    ASSERT_TRUE(loop().runUntil([&] { return log.count("start silent") == 1u; }));
    // Cancelling after start must reach stopLoading on the protocol.
    connection->cancel();
    EXPECT_TRUE(loop().runUntil([&] { return log.count("stop silent") == 1u; }));
    // Moving the clock far past any time-out shows that a cancelled load neither times out nor
    // tells the delegate anything.
    advance(Seconds(120));
    runUntilIdle();
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(URLLoadingSystemTest, ALoadWithoutProgressTimesOutOnTheRunLoopClock) {
    URLProtocol::registerClass<SilentProtocol>();
    URLRequest request = requestFor("silent:/x");
    // With a 5 s interval, nothing may happen at 4.9 s, and the load must fail with TimedOut once
    // the clock reaches 5.0 s.
    request.setTimeoutInterval(5);
    auto recorder = startLoad(request);
    auto& log = protocolLog();
    ASSERT_TRUE(loop().runUntil([&] { return log.count("start silent") == 1u; }));
    advance(Seconds(4.9));
    runUntilIdle();
    EXPECT_FALSE(recorder->done);
    advance(Seconds(0.1));
    ASSERT_TRUE(waitFor(*recorder));
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->code(), URLError::Code::TimedOut);
    // After a time-out the protocol is stopped too.
    EXPECT_TRUE(loop().runUntil([&] { return log.count("stop silent") == 1u; }));
}

TEST_F(URLLoadingSystemTest, EachLoadTimesOutAfterItsOwnIntervalWithoutProgress) {
    URLProtocol::registerClass<DripProtocol>();
    auto drip = [](const std::string& path, double interval) {
        URLRequest request = requestFor("drip:" + path);
        request.setTimeoutInterval(interval);
        return startLoad(request);
    };
    // The later load is due first; the one that makes progress is due later.
    auto slow = drip("/slow", 5);
    auto quick = drip("/quick", 2);
    auto dripping = drip("/dripping", 5);
    auto& log = protocolLog();
    ASSERT_TRUE(loop().runUntil([&] { return log.count("start drip /dripping") == 1u; }));

    // The drip at t = 1 (response and data) moves the dripping load's deadline from 5 s to 6 s.
    // The quick load, with a 2 s interval and no progress, is still pending at 1.9 s.
    advance(Seconds(1));  // t = 1: the response and data
    DripProtocol::named("/dripping")->drip("a");
    ASSERT_TRUE(loop().runUntil([&] { return dripping->data == "a"; }));
    advance(Seconds(0.9));
    runUntilIdle();
    EXPECT_FALSE(quick->done);
    // At t = 2 the quick load's own 2 s interval runs out. The slow load, with 5 s, is untouched.
    advance(Seconds(0.1));  // t = 2
    ASSERT_TRUE(waitFor(*quick));
    EXPECT_EQ(quick->error->code(), URLError::Code::TimedOut);
    EXPECT_FALSE(slow->done);

    // The drip at t = 3 carries data with no new response and still counts as progress, so the
    // deadline becomes 3 + 5 = 8 s.
    advance(Seconds(1));  // t = 3: data alone is progress too
    DripProtocol::named("/dripping")->drip("b");
    ASSERT_TRUE(loop().runUntil([&] { return dripping->data == "ab"; }));
    // At t = 5 the slow load, which never made progress, times out.
    advance(Seconds(2));  // t = 5
    ASSERT_TRUE(waitFor(*slow));
    EXPECT_EQ(slow->error->code(), URLError::Code::TimedOut);
    // At 7.9 s the dripping load is still running; at 8.0 s it fails. Its delegate heard the
    // response, both pieces of data, then the failure.
    advance(Seconds(2.9));
    runUntilIdle();
    EXPECT_FALSE(dripping->done) << "its last progress at 3 s moves its time-out to 8 s";
    advance(Seconds(0.1));
    ASSERT_TRUE(waitFor(*dripping));
    EXPECT_EQ(dripping->events, (std::vector<std::string>{"response", "data", "data", "fail"}));
    EXPECT_EQ(dripping->error->code(), URLError::Code::TimedOut);
}

TEST_F(URLLoadingSystemTest, ACancelSilencesWhatTheProtocolAlreadyReported) {
    URLProtocol::registerClass<EchoProtocol>();
    auto recorder = std::make_shared<URLLoadRecorder>();
    auto connection = URLConnection::connectionWithRequest(requestFor("test:/x"), recorder);
    connection->start();
    // The protocol answered and was stopped; its answer waits for the main thread.
    settleLoadingThread();
    EXPECT_EQ(protocolLog().count("stop echo"), 1u);
    // A cancel at this point must drop the answer already queued, so the delegate hears nothing.
    connection->cancel();
    runUntilIdle();
    EXPECT_TRUE(recorder->events.empty());

    bool completed = false;
    auto simple = URLConnection::sendAsynchronousRequest(
        requestFor("test:/y"),
        [&](std::shared_ptr<const URLResponse>, std::string, std::optional<URLError>) { completed = true; });
    settleLoadingThread();
    // The same rule holds for sendAsynchronousRequest: cancelling the connection it returns means
    // its completion never runs.
    simple->cancel();
    runUntilIdle();
    EXPECT_FALSE(completed);
}

TEST_F(URLLoadingSystemTest, ResetStopsRunningLoads) {
    URLProtocol::registerClass<SilentProtocol>();
    auto recorder = startLoad(requestFor("silent:/x"));
    auto& log = protocolLog();
    ASSERT_TRUE(loop().runUntil([&] { return log.count("start silent") == 1u; }));
    // Instances::reset stops the running load before it returns, so the stop is already logged
    // without waiting.
    Instances::reset();
    EXPECT_EQ(log.count("stop silent"), 1u);
    // Afterwards this thread is made the main run loop again and the manual clock is put back.
    RunLoop::main().adoptCurrentThread();
    RunLoop::main().useManualClock();
}

TEST_F(URLLoadingSystemTest, UnknownSchemesFailAsUnsupported) {
    // No registered class takes a gopher URL, so the load fails with UnsupportedURL and the
    // delegate hears only "fail".
    auto recorder = load(requestFor("gopher://example.org/x"));
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->code(), URLError::Code::UnsupportedURL);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"fail"}));
}

TEST_F(URLLoadingSystemTest, SendAsynchronousRequestCompletesOnTheMainRunLoop) {
    URLProtocol::registerClass<EchoProtocol>();
    bool called = false;
    std::thread::id thread;
    std::string body;
    URLConnection::sendAsynchronousRequest(requestFor("test:/async"),
                                           [&](std::shared_ptr<const URLResponse> response, std::string data,
                                               std::optional<URLError> error) {
                                               called = true;
                                               thread = std::this_thread::get_id();
                                               body = data;
                                               EXPECT_TRUE(response);
                                               EXPECT_FALSE(error);
                                           });
    ASSERT_TRUE(loop().runUntil([&] { return called; }));
    EXPECT_EQ(body, "echo /async");
    // The completion runs on the main run loop, which is this thread, and it gets the body, a
    // response and no error.
    EXPECT_EQ(thread, std::this_thread::get_id());
}

// --- file URLs ----------------------------------------------------------------------

TEST_F(URLLoadingSystemTest, FileURLsAreReadFromDiskWithTheirMIMEType) {
    TempDir files;
    // The file name contains a space, and fileURLWithPath has to produce a URL that still reads
    // that file.
    auto file = files.write("a page.html", "<html></html>");
    auto recorder = load(URLRequest(URL::fileURLWithPath(file.string())));
    ASSERT_FALSE(recorder->error);
    EXPECT_EQ(recorder->data, "<html></html>");
    ASSERT_TRUE(recorder->response());
    // The MIME type comes from the ".html" extension, and the length is the 13 bytes of
    // "<html></html>".
    EXPECT_EQ(recorder->response()->MIMEType(), "text/html");
    EXPECT_EQ(recorder->response()->expectedContentLength(), 13);
}

TEST_F(URLLoadingSystemTest, MissingFilesAndFoldersFailToLoad) {
    TempDir files;
    struct Case {
        std::string path;
        URLError::Code code;
    } cases[] = {
        {(files / "missing.html").string(), URLError::Code::FileDoesNotExist},
        {files.path().string(), URLError::Code::FileIsDirectory},
    };
    // A missing path fails with FileDoesNotExist; a folder fails with FileIsDirectory.
    for (const auto& c : cases) {
        auto recorder = load(URLRequest(URL::fileURLWithPath(c.path)));
        ASSERT_TRUE(recorder->error) << c.path;
        EXPECT_EQ(recorder->error->code(), c.code) << c.path;
    }
}

// Distinct bytes for file `i`, `size` long.
std::string fileContents(int i, size_t size) {
    std::string text;
    text.reserve(size);
    while (text.size() < size) text += "file " + std::to_string(i) + " line " + std::to_string(text.size()) + "\n";
    text.resize(size);
    return text;
}

TEST_F(URLLoadingSystemTest, LoadsInFlightTogetherEachArriveWholeWithTheirCallbacksInOrder) {
    TempDir files;
    struct Load {
        std::string expected;
        std::shared_ptr<URLLoadRecorder> recorder;
        std::optional<std::string> completed;
    };
    std::vector<Load> loads(24);
    for (size_t i = 0; i < loads.size(); ++i) {
        // Large ones (read on workers while others wait) between small ones.
        size_t size = i % 3 == 2 ? 1000 + i : 300 * 1024 + i;
        loads[i].expected = fileContents(static_cast<int>(i), size);
        URL url = URL::fileURLWithPath(files.write("f" + std::to_string(i) + ".txt", loads[i].expected).string());
        // Every fourth load (i % 4 == 3) uses sendAsynchronousRequest; the rest go through a
        // delegate. Capturing loads[i] by reference is valid because the vector is never resized
        // after this point.
        if (i % 4 == 3) {
            URLConnection::sendAsynchronousRequest(
                URLRequest(url), [&load = loads[i]](std::shared_ptr<const URLResponse> response, std::string data,
                                                    std::optional<URLError> error) {
                    EXPECT_TRUE(response);
                    EXPECT_FALSE(error);
                    load.completed = std::move(data);
                });
        } else {
            loads[i].recorder = startLoad(URLRequest(url));
        }
    }
    // Waits until every delegate load is done and every completion has run.
    ASSERT_TRUE(loop().runUntil([&] {
        return std::all_of(loads.begin(), loads.end(),
                           [](const Load& l) { return l.recorder ? l.recorder->done : l.completed.has_value(); });
    }));
    for (size_t i = 0; i < loads.size(); ++i) {
        const auto& load = loads[i];
        if (!load.recorder) {
            EXPECT_EQ(*load.completed, load.expected) << i;
            continue;
        }
        EXPECT_EQ(load.recorder->events, (std::vector<std::string>{"response", "data", "finish"})) << i;
        EXPECT_EQ(load.recorder->data, load.expected) << i;
        // The announced length has to match the file's size exactly, for large and small files
        // alike.
        EXPECT_EQ(load.recorder->response()->expectedContentLength(), static_cast<int64_t>(load.expected.size()));
        for (auto id : load.recorder->threads) EXPECT_EQ(id, std::this_thread::get_id());
    }
}

TEST_F(URLLoadingSystemTest, ALargeFileIsReadOnAWorkerWhileOtherWorkWaitsAndASmallOneInPlace) {
    TempDir files;
    std::string large = fileContents(1, 512 * 1024);
    auto largePath = files.write("large.bin", large).string();
    auto smallPath = files.write("small.bin", "small").string();
    struct Read {
        std::optional<std::string> data;
        bool onLoadingThread = false;
    };
    std::promise<std::pair<Read, Read>> reads;
    auto thread = URLLoadingThread::instance();
    // The whole test runs inside a task on the loading thread. That way the empty task posted
    // first, and the two reads, are queued behind it in that order.
    thread->post([&] {
        auto both = std::make_shared<std::pair<Read, Read>>();
        auto remaining = std::make_shared<std::atomic<int>>(2);
        // Each callback stores its data together with the thread it ran on. The shared counter
        // starts at 2, and the second callback to finish fulfils the promise with a copy of both
        // reads.
        auto record = [&, both, remaining, thread](Read& read, std::optional<std::string> data) {
            read.data = std::move(data);
            read.onLoadingThread = thread->isCurrentThread();
            if (--*remaining == 0) reads.set_value(*both);
        };
        thread->post([] {});  // other work waits
        thread->readFile(ReadableFile::open(largePath),
                         [record, both](std::optional<std::string> data) { record(both->first, std::move(data)); });
        thread->readFile(ReadableFile::open(smallPath),
                         [record, both](std::optional<std::string> data) { record(both->second, std::move(data)); });
    });
    auto future = reads.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto [largeRead, smallRead] = future.get();
    EXPECT_EQ(largeRead.data, large);
    // The large file is reported off the loading thread, from a worker; the small one is reported
    // on the loading thread itself.
    EXPECT_FALSE(largeRead.onLoadingThread);
    EXPECT_EQ(smallRead.data, "small");
    EXPECT_TRUE(smallRead.onLoadingThread);
}

TEST_F(URLLoadingSystemTest, ResetAbandonsLoadsWhoseFilesAreBeingRead) {
    TempDir files;
    // A 2 MiB file keeps sixteen loads, eight through delegates and eight through completions, in
    // the middle of their reads when reset is called.
    URL url = URL::fileURLWithPath(files.write("large.bin", fileContents(0, 2 * 1024 * 1024)).string());
    int completions = 0;
    std::vector<std::shared_ptr<URLLoadRecorder>> recorders;
    for (int i = 0; i < 8; ++i) {
        recorders.push_back(startLoad(URLRequest(url)));
        URLConnection::sendAsynchronousRequest(
            URLRequest(url), [&](std::shared_ptr<const URLResponse>, std::string, std::optional<URLError>) {
                ++completions;
            });
    }
    // Reset abandons every load. After this thread is made the main run loop again, nothing queued
    // may still reach a delegate or a completion.
    Instances::reset();
    RunLoop::main().adoptCurrentThread();
    RunLoop::main().useManualClock();
    runUntilIdle();
    EXPECT_EQ(completions, 0);
    for (const auto& recorder : recorders) EXPECT_TRUE(recorder->events.empty());

    // Loading continues to work after a reset, delivering the whole 2 MiB.
    auto after = load(URLRequest(url));
    EXPECT_EQ(after->events, (std::vector<std::string>{"response", "data", "finish"}));
    EXPECT_EQ(after->data.size(), 2u * 1024 * 1024);
}

// --- http through libcurl ---------------------------------------------------------------

TEST_F(URLLoadingSystemTest, HTTPRequestsCarryMethodHeadersAndBodyAndAnswerStatusHeadersAndBody) {
    TestHTTPServer server;
    // This route answers only PUT, so the request's method has to arrive as set.
    server.route("PUT", "/thing", TestHTTPServer::Response::text("stored", "text/plain; charset=utf-8").header("X-Answer", "42"));
    URLRequest request = requestFor(server.url("/thing?x=1"));
    request.setHTTPMethod("PUT");
    request.setValue("Kestrane Test Agent", "User-Agent");
    request.setValue("yes", "X-Page");
    request.setHTTPBody("payload");
    auto recorder = load(request);

    ASSERT_FALSE(recorder->error) << *recorder->error;
    EXPECT_EQ(recorder->status(), 200);
    EXPECT_EQ(recorder->data, "stored");
    // Response header lookup ignores letter case. The MIME type and the encoding are both split
    // out of the one Content-Type value.
    EXPECT_EQ(recorder->httpResponse()->valueForHTTPHeaderField("x-answer"), "42");
    EXPECT_EQ(recorder->response()->MIMEType(), "text/plain");
    EXPECT_EQ(recorder->response()->textEncodingName(), "utf-8");
    auto seen = server.lastRequest();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->method, "PUT");
    EXPECT_EQ(seen->query, "x=1");
    EXPECT_EQ(seen->body, "payload");
    // The headers and body set on the request must arrive at the server unchanged.
    EXPECT_EQ(seen->header("User-Agent"), "Kestrane Test Agent");
    EXPECT_EQ(seen->header("X-Page"), "yes");
}

TEST_F(URLLoadingSystemTest, ErrorStatusesAreAnswersNotFailures) {
    TestHTTPServer server;
    server.route("/broken", TestHTTPServer::Response::withStatus(500, "oops"));
    // A 500 reaches the delegate as a response with its body, not as an error.
    auto recorder = load(requestFor(server.url("/broken")));
    EXPECT_FALSE(recorder->error);
    EXPECT_EQ(recorder->status(), 500);
    EXPECT_EQ(recorder->data, "oops");
}

TEST_F(URLLoadingSystemTest, RedirectsAreFollowedAndTheFinalURLAnswers) {
    TestHTTPServer server;
    server.route("/old", TestHTTPServer::Response::redirect("/new"));
    server.route("/new", TestHTTPServer::Response::text("moved here"));
    // The redirect is followed, so the delegate hears only one response: the one for the final
    // path, "/new".
    auto recorder = load(requestFor(server.url("/old")));
    EXPECT_EQ(recorder->data, "moved here");
    EXPECT_EQ(recorder->events.front(), "response");
    EXPECT_EQ(recorder->responses.size(), 1u);
    EXPECT_EQ(recorder->response()->url().path(), "/new");
}

TEST_F(URLLoadingSystemTest, TransportFailuresReachTheDelegate) {
    TestHTTPServer closed;
    std::string refused = closed.url("/x");
    // The port was taken from a server that has since stopped, so the connection is refused and
    // the load fails with CannotConnectToHost.
    closed.stop();
    auto recorder = load(requestFor(refused));
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->code(), URLError::Code::CannotConnectToHost);

    TestHTTPServer server;
    // The connection is dropped after 10 of 1000 bytes. The response has already been reported, so
    // the load ends with "fail" and NetworkConnectionLost.
    server.route("/cut", TestHTTPServer::Response::closeMidBody(std::string(1000, 'x'), 10));
    auto cut = load(requestFor(server.url("/cut")));
    ASSERT_TRUE(cut->error);
    EXPECT_EQ(cut->error->code(), URLError::Code::NetworkConnectionLost);
    EXPECT_EQ(cut->events.front(), "response");
    EXPECT_EQ(cut->events.back(), "fail");
}

TEST_F(URLLoadingSystemTest, AStalledServerTimesOutWhenTheClockPassesTheInterval) {
    TestHTTPServer server;
    server.route("/stall", TestHTTPServer::Response::stall());
    URLRequest request = requestFor(server.url("/stall"));
    request.setTimeoutInterval(1.0);
    auto recorder = startLoad(request);
    // The clock is advanced only once the server holds the request, so the time-out measures the
    // stall, not the connect.
    ASSERT_TRUE(server.waitForRequests(1));
    advance(Seconds(1.0));
    ASSERT_TRUE(waitFor(*recorder));
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->code(), URLError::Code::TimedOut);
}

TEST_F(URLLoadingSystemTest, HeaderValuesWithLineBreaksAreRefused) {
    TestHTTPServer server;
    URLRequest request = requestFor(server.url("/x"));
    // A value containing CR LF is refused with BadURL before anything is sent, so the server
    // records no request.
    request.setValue("a\r\nInjected: yes", "X-Bad");
    auto recorder = load(request);
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->code(), URLError::Code::BadURL);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(URLLoadingSystemTest, CookiesAreKeptUnlessThePolicyIsNever) {
    TestHTTPServer server;
    server.route("/set", TestHTTPServer::Response::text("ok").header("Set-Cookie", "session=abc; Path=/"));
    server.route("/use", TestHTTPServer::Response::text("ok"));
    load(requestFor(server.url("/set")));
    load(requestFor(server.url("/use")));
    // The Cookie header sent to "/use" holds only the name and value; the Path attribute set by
    // "/set" is not echoed back.
    EXPECT_EQ(server.lastRequest()->header("Cookie"), "session=abc");

    // With the accept policy set to Never, the stored cookie is no longer sent.
    HTTPCookieStorage::sharedHTTPCookieStorage()->setCookieAcceptPolicy(HTTPCookieAcceptPolicy::Never);
    load(requestFor(server.url("/use")));
    EXPECT_FALSE(server.lastRequest()->header("Cookie"));
}

// --- the shared cache ------------------------------------------------------------------

TEST_F(URLLoadingSystemTest, FreshHTTPAnswersAreServedFromTheCacheUntilTheyAge) {
    TestHTTPServer server;
    server.route("/kept", TestHTTPServer::Response::text("v1").header("Cache-Control", "max-age=60"));
    EXPECT_EQ(load(requestFor(server.url("/kept")))->data, "v1");
    // The second load is served from the cache, so the server counts only one request.
    EXPECT_EQ(load(requestFor(server.url("/kept")))->data, "v1");
    EXPECT_EQ(server.requestCount(), 1u);

    URLRequest reload = requestFor(server.url("/kept"));
    // This policy skips the cache and goes to the server.
    reload.setCachePolicy(URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    load(reload);
    EXPECT_EQ(server.requestCount(), 2u);

    // After 61 s the 60 s max-age has run out, so the next load goes to the server again.
    advance(Seconds(61));
    load(requestFor(server.url("/kept")));
    EXPECT_EQ(server.requestCount(), 3u);
}

TEST_F(URLLoadingSystemTest, AnswersThatForbidStoringAreNotKept) {
    URLProtocol::registerClass<EchoProtocol>();
    URLProtocol::registerClass<CacheableProtocol>();
    // EchoProtocol answers with NotAllowed, so nothing is stored and memory stays at 0.
    load(requestFor("test:/x"));
    EXPECT_EQ(URLCache::sharedURLCache()->currentMemoryUsage(), 0u);

    load(requestFor("cacheable:/x"));
    load(requestFor("cacheable:/x"));
    EXPECT_EQ(protocolLog().count("start without cached"), 1u);
    EXPECT_EQ(protocolLog().count("start with cached"), 1u) << "the protocol is handed the stored answer";
    // The 4 bytes are the kept body "kept", so memory usage here equals the stored body's length.
    EXPECT_EQ(URLCache::sharedURLCache()->currentMemoryUsage(), 4u);

    URLCache::sharedURLCache()->removeAllCachedResponses();
    EXPECT_EQ(URLCache::sharedURLCache()->currentMemoryUsage(), 0u);
    // clearCount shows the clear was called once.
    EXPECT_EQ(URLCache::sharedURLCache()->clearCount(), 1);
}

TEST_F(URLLoadingSystemTest, CacheOnlyRequestsFailWhenNothingIsStored) {
    TestHTTPServer server;
    URLRequest request = requestFor(server.url("/never"));
    request.setCachePolicy(URLRequestCachePolicy::ReturnCacheDataDontLoad);
    // This policy allows only stored data. With nothing stored, the load fails with
    // ResourceUnavailable and never reaches the server.
    auto recorder = load(request);
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->code(), URLError::Code::ResourceUnavailable);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(URLLoadingSystemTest, TheCacheDropsTheLeastRecentlyUsedAnswersBeyondItsMemory) {
    // The cache has 2000 bytes of memory and no disk. Each entry carries a 100-byte body.
    URLCache cache(2000, 0, "test-cache");
    auto entry = [](char c) {
        auto response = std::make_shared<URLResponse>(*URL::URLWithString("http://h/"), "text/plain", 100);
        return std::make_shared<CachedURLResponse>(response, std::string(100, c), URLCacheStoragePolicy::Allowed,
                                                   TimePoint(0));
    };
    // Twenty 100-byte bodies fill the 2000 bytes, so any further entry has to push out the least
    // recently used one.
    for (int i = 0; i < 20; ++i) cache.storeCachedResponse(entry('a'), requestFor("http://h/" + std::to_string(i)));
    cache.cachedResponseForRequest(requestFor("http://h/0"));  // used: now the newest
    // Storing "/new" pushes out "/1": reading "/0" made it the newest, so "/1" is now the oldest.
    cache.storeCachedResponse(entry('b'), requestFor("http://h/new"));
    EXPECT_TRUE(cache.cachedResponseForRequest(requestFor("http://h/0")));
    EXPECT_FALSE(cache.cachedResponseForRequest(requestFor("http://h/1")));
    EXPECT_LE(cache.currentMemoryUsage(), 2000u);

    URLRequest post = requestFor("http://h/post");
    post.setHTTPMethod("POST");
    // A POST answer is neither stored nor returned from the cache.
    cache.storeCachedResponse(entry('c'), post);
    EXPECT_FALSE(cache.cachedResponseForRequest(post));
}

}  // namespace
}  // namespace kestrane::test
