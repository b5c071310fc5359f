/*
 * Exercises HTTPRequest end to end against a local TestHTTPServer: methods, headers, redirects,
 * failures, time-outs, cancellation, downloads with progress, session state, the client's cap on
 * requests in flight, the queue and the body-size cap. The fixture points every request at one
 * RecordingDelegate, and tests replace it before a new request so its counters start at zero.
 * Quiet time-outs are driven by advance(), which moves the run-loop clock. waitForEnd and runUntil
 * instead wait in bounded real time for the client's thread to report.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/foundation/Instances.h"
#include "platform/foundation/StringUtils.h"
#include "platform/net/HTTPClient.h"
#include "platform/net/HTTPProgressDelegate.h"
#include "platform/net/HTTPRequest.h"
#include "platform/net/HTTPRequestDelegate.h"
#include "platform/net/HTTPRequestQueue.h"
#include "support/RuntimeTest.h"
#include "support/TempDir.h"
#include "support/TestHTTPServer.h"

namespace platform::net {
namespace {

using namespace platform::foundation;
using kestrane::test::TestHTTPServer;
using Response = TestHTTPServer::Response;
namespace fs = std::filesystem;

// Counts every callback so tests can check how often and how much was reported. receivedAtEnd
// snapshots the byte total when the finish arrives, which shows whether all progress reached the
// delegate before the end did.
class RecordingDelegate : public HTTPRequestDelegate, public HTTPProgressDelegate {
public:
    void requestFinished(HTTPRequest&) override {
        ++finished;
        receivedAtEnd = received;
    }
    void requestFailed(HTTPRequest& request) override {
        ++failed;
        lastError = request.error();
    }
    // Amounts are summed, so a negative report takes back an earlier announcement.
    void requestIncrementDownloadSizeBy(HTTPRequest&, int64_t amount) override { size += amount; }
    void requestDidReceiveBytes(HTTPRequest&, int64_t bytes) override {
        received += bytes;
        ++chunks;
    }

    int finished = 0;
    int failed = 0;
    std::optional<HTTPError> lastError;
    int64_t size = 0;
    int64_t received = 0;
    int chunks = 0;
    // -1 marks that requestFinished has not run yet.
    int64_t receivedAtEnd = -1;
    bool ended() const { return finished + failed > 0; }
};

class HTTPRequestTest : public kestrane::test::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        delegate = std::make_shared<RecordingDelegate>();
    }

    std::shared_ptr<HTTPRequest> request(const std::string& pathOrURL) {
        // A leading slash means a path on the test server; anything else is a whole URL, which
        // lets tests use other schemes and unreachable hosts.
        std::string text = pathOrURL.starts_with("/") ? server.url(pathOrURL) : pathOrURL;
        auto url = URL::URLWithString(text);
        EXPECT_TRUE(url) << text;
        auto made = HTTPRequest::requestWithURL(*url);
        made->setDelegate(delegate);
        made->setDownloadProgressDelegate(delegate);
        return made;
    }

    // Waits (real time, bounded) for the client's thread to hand the end over.
    void waitForEnd() { ASSERT_TRUE(loop().runUntil([&] { return delegate->ended(); })); }

    TestHTTPServer server;
    std::shared_ptr<RecordingDelegate> delegate;
};

TEST_F(HTTPRequestTest, AnswerReachesDelegateAndClosureOnTheRunLoop) {
    server.route("/hello", Response::text("hi there").header("X-Kind", "greeting"));
    auto hello = request("/hello");
    bool completed = false;
    hello->setCompletionBlock([&] {
        EXPECT_EQ(delegate->finished, 1);  // the delegate hears first
        completed = true;
    });
    hello->startAsynchronous();
    // startAsynchronous returns at once with the request executing, and no callback runs until the
    // run loop turns.
    EXPECT_TRUE(hello->isExecuting());
    EXPECT_EQ(delegate->finished, 0);
    waitForEnd();

    EXPECT_TRUE(completed);
    EXPECT_TRUE(hello->isFinished());
    EXPECT_EQ(hello->responseStatusCode(), 200);
    EXPECT_EQ(hello->responseStatusMessage(), "HTTP/1.1 200 OK");
    EXPECT_EQ(hello->responseData(), "hi there");
    EXPECT_EQ(hello->responseHeader("x-kind"), "greeting");
    EXPECT_FALSE(hello->error());
    EXPECT_EQ(server.lastRequest()->method, "GET");
}

TEST_F(HTTPRequestTest, ErrorStatusesAreAnswersNotFailures) {
    // Any status the server sends, even 204 with no body or a 500, ends in requestFinished.
    for (int status : {204, 400, 404, 500}) {
        SCOPED_TRACE(status);
        delegate = std::make_shared<RecordingDelegate>();
        server.route("/status", Response::withStatus(status));
        auto r = request("/status");
        r->startAsynchronous();
        waitForEnd();
        EXPECT_EQ(delegate->finished, 1);
        EXPECT_EQ(r->responseStatusCode(), status);
    }
}

TEST_F(HTTPRequestTest, SendsMethodHeadersAndBody) {
    auto post = request("/events");
    // addRequestHeader returns whether the header was accepted.
    EXPECT_TRUE(post->addRequestHeader("Content-Type", "application/json"));
    // Appended pieces are joined in order into one body.
    post->appendPostData("{\"a\":");
    post->appendPostData("1}");
    post->startAsynchronous();
    waitForEnd();

    auto received = server.lastRequest();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->method, "POST");  // a GET with a body goes out as a POST
    EXPECT_EQ(received->header("Content-Type"), "application/json");
    EXPECT_EQ(received->body, "{\"a\":1}");

    delegate = std::make_shared<RecordingDelegate>();
    auto put = request("/things/1");
    put->setRequestMethod("PUT");
    put->setPostBody("new");
    put->startAsynchronous();
    waitForEnd();
    EXPECT_EQ(server.lastRequest()->method, "PUT");
    EXPECT_EQ(server.lastRequest()->body, "new");

    delegate = std::make_shared<RecordingDelegate>();
    auto remove = request("/things/1");
    remove->setRequestMethod("DELETE");
    remove->startAsynchronous();
    waitForEnd();
    EXPECT_EQ(server.lastRequest()->method, "DELETE");
    // A request without a body gets no Content-Type.
    EXPECT_FALSE(server.lastRequest()->header("Content-Type"));
    EXPECT_TRUE(server.lastRequest()->body.empty());
}

TEST_F(HTTPRequestTest, HeaderNamesAndValuesWithLineBreaksAreRefused) {
    auto r = request("/headers");
    struct Case {
        std::string name, value;
    };
    // Refused are CR or LF in a value or name, a space in the name, an empty name, a colon in the
    // name and a NUL byte in a value. Each call returns false and none of them reaches the server.
    for (const Case& c : {Case{"X-Evil", "a\r\nInjected: yes"}, Case{"X-Evil", "a\nb"}, Case{"X-Evil\r\nInjected", "1"},
                          Case{"Bad Name", "1"}, Case{"", "1"}, Case{"X-Colon:", "1"},
                          Case{"X-Nul", std::string("a\0b", 3)}}) {
        EXPECT_FALSE(r->addRequestHeader(c.name, c.value)) << c.name;
    }
    EXPECT_TRUE(log->contains("Refused the request header"));
    // The refusals leave the request usable for a valid header.
    EXPECT_TRUE(r->addRequestHeader("X-Good", "fine value"));
    r->startAsynchronous();
    waitForEnd();
    auto received = server.lastRequest();
    EXPECT_EQ(received->header("X-Good"), "fine value");
    EXPECT_FALSE(received->header("Injected"));
    EXPECT_FALSE(received->header("X-Evil"));
}

TEST_F(HTTPRequestTest, OnlyHttpAndHttpsAreRequested) {
    // Each scheme fails with UnableToCreateRequest, and the request count of 0 shows no connection
    // was made.
    for (std::string text : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
        SCOPED_TRACE(text);
        delegate = std::make_shared<RecordingDelegate>();
        auto r = request(text);
        r->startAsynchronous();
        EXPECT_EQ(delegate->failed, 0);  // reported on a later turn, like every outcome
        // runUntilIdle drains the pending turn that carries the failure.
        runUntilIdle();
        EXPECT_EQ(delegate->failed, 1);
        ASSERT_TRUE(r->error());
        EXPECT_EQ(r->error()->code, HTTPError::Code::UnableToCreateRequest);
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HTTPRequestTest, FollowsRedirectsButNotToOtherSchemes) {
    server.route("/final", Response::text("arrived"));
    // The 301 is followed. url() then reports where the answer came from, while originalURL keeps
    // where the request started.
    server.route("/moved", Response::redirect("/final", 301));
    // A redirect to a file URL fails with the same code as asking for a file URL directly.
    server.route("/to-file", Response::redirect("file:///etc/passwd"));

    auto moved = request("/moved");
    moved->startAsynchronous();
    waitForEnd();
    EXPECT_EQ(moved->responseData(), "arrived");
    EXPECT_EQ(moved->url().absoluteString(), server.url("/final"));
    EXPECT_EQ(moved->originalURL().absoluteString(), server.url("/moved"));

    delegate = std::make_shared<RecordingDelegate>();
    auto toFile = request("/to-file");
    toFile->startAsynchronous();
    waitForEnd();
    EXPECT_EQ(delegate->failed, 1);
    ASSERT_TRUE(toFile->error());
    EXPECT_EQ(toFile->error()->code, HTTPError::Code::UnableToCreateRequest);

    // Not followed when asked: the redirect is the answer, and only its URL was asked.
    server.clearRequests();
    for (int status : {302, 307}) {
        SCOPED_TRACE(status);
        server.route("/moved", Response::redirect("/final", status));
        delegate = std::make_shared<RecordingDelegate>();
        auto kept = request("/moved");
        kept->setRequestMethod("POST");
        kept->setPostBody("secret body");
        kept->setShouldRedirect(false);
        kept->startAsynchronous();
        waitForEnd();
        EXPECT_EQ(delegate->finished, 1);
        EXPECT_EQ(kept->responseStatusCode(), status);
        EXPECT_EQ(kept->responseHeader("Location"), "/final");
        EXPECT_EQ(kept->url().absoluteString(), server.url("/moved"));
    }
    // After clearRequests only the asks for /moved were recorded, so neither the 302 nor the 307
    // led to a request for /final.
    for (const auto& asked : server.requests()) EXPECT_EQ(asked.path, "/moved");
}

TEST_F(HTTPRequestTest, RefusedConnectionAndCutBodyAreConnectionFailures) {
    // closeMidBody drops the connection partway through the body. A truncated body counts as a
    // ConnectionFailure, not a short success.
    server.route("/cut", Response::closeMidBody("0123456789", 3));
    // A second server is started only for its port and then stopped, so connecting to that URL is
    // refused.
    TestHTTPServer closed;
    std::string unreachable = closed.url("/x");
    closed.stop();

    for (std::string target : {unreachable, server.url("/cut")}) {
        SCOPED_TRACE(target);
        delegate = std::make_shared<RecordingDelegate>();
        auto r = request(target);
        r->startAsynchronous();
        waitForEnd();
        EXPECT_EQ(delegate->failed, 1);
        ASSERT_TRUE(r->error());
        EXPECT_EQ(r->error()->code, HTTPError::Code::ConnectionFailure);
        EXPECT_TRUE(hasPrefix(r->error()->localizedDescription, "A connection failure occurred"));
    }
}

TEST_F(HTTPRequestTest, TimesOutOnTheRunLoopClockAfterItsRetries) {
    server.route("/stall", Response::stall());
    auto r = request("/stall");
    // Five quiet seconds per attempt and two retries make three attempts. Each round checks at 4.9
    // s that nothing ended and the retry count is still attempt - 1. The last 0.1 s then reaches 5
    // s and starts the next attempt or, after the third, fails the request.
    r->setTimeOutSeconds(5);
    r->setNumberOfTimesToRetryOnTimeout(2);
    r->startAsynchronous();

    for (size_t attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        // Waiting until the server sees each attempt keeps the clock from moving before that
        // attempt's timer started.
        ASSERT_TRUE(server.waitForRequests(attempt));
        advance(Seconds(4.9));
        EXPECT_EQ(r->retryCount(), static_cast<int>(attempt - 1));
        EXPECT_FALSE(delegate->ended());
        advance(Seconds(0.1));
    }
    EXPECT_EQ(delegate->failed, 1);
    ASSERT_TRUE(r->error());
    EXPECT_EQ(r->error()->code, HTTPError::Code::RequestTimedOut);
    EXPECT_EQ(r->retryCount(), 2);
    EXPECT_EQ(server.requestCount(), 3u);
    EXPECT_EQ(HTTPClient::instance()->requestsInFlight(), 0u);
}

TEST_F(HTTPRequestTest, BodyBytesPostponeTheTimeOut) {
    server.route("/trickle", Response::slowChunks({"first", "second"}, std::chrono::milliseconds(100), true));
    auto r = request("/trickle");
    r->setTimeOutSeconds(10);
    r->startAsynchronous();
    // The first chunk is 5 bytes; the clock then moves 8 s, under the 10 s limit.
    ASSERT_TRUE(loop().runUntil([&] { return delegate->received >= 5; }));
    advance(Seconds(8));
    // The second chunk arrives at 8 s on the clock: the quiet time starts again there.
    ASSERT_TRUE(loop().runUntil([&] { return delegate->received >= 11; }));
    // 9.5 s after the second chunk is still under 10 s of quiet; the next 0.5 s reaches exactly 10
    // s.
    advance(Seconds(9.5));
    EXPECT_FALSE(delegate->ended());
    advance(Seconds(0.5));
    EXPECT_EQ(delegate->failed, 1);
    EXPECT_EQ(r->error()->code, HTTPError::Code::RequestTimedOut);
}

TEST_F(HTTPRequestTest, CancelReportsOnceAndStopsTheTransfer) {
    server.route("/stall", Response::stall());
    auto r = request("/stall");
    r->startAsynchronous();
    ASSERT_TRUE(server.waitForRequests(1));
    // Unlike the other outcomes, cancel reports before it returns, with RequestCancelled as the
    // error.
    r->cancel();
    EXPECT_EQ(delegate->failed, 1);
    EXPECT_TRUE(r->isCancelled());
    EXPECT_EQ(r->error()->code, HTTPError::Code::RequestCancelled);
    r->cancel();
    advance(Seconds(60));  // no time-out, no second report
    EXPECT_EQ(delegate->failed, 1);
    EXPECT_EQ(HTTPClient::instance()->requestsInFlight(), 0u);

    auto quiet = request("/stall");
    bool called = false;
    quiet->setFailedBlock([&] { called = true; });
    quiet->startAsynchronous();
    // The delegate and blocks are cleared along with the cancel, so neither the failed block nor
    // the shared recorder hears of this request.
    quiet->clearDelegatesAndCancel();
    advance(Seconds(60));
    EXPECT_FALSE(called);
    EXPECT_EQ(delegate->failed, 1);
}

TEST_F(HTTPRequestTest, DownloadsToAFileWithProgress) {
    std::string body(100000, 'x');
    // Letters at every seventh byte make a misplaced or repeated piece show in the content
    // comparison.
    for (size_t i = 0; i < body.size(); i += 7) body[i] = static_cast<char>('a' + i % 26);
    server.route("/big", Response::text(body));
    kestrane::test::TempDir dir;
    fs::path destination = dir / "big.bin";

    auto r = request("/big");
    r->setDownloadDestinationPath(destination);
    r->startAsynchronous();
    waitForEnd();

    EXPECT_EQ(delegate->finished, 1);
    EXPECT_EQ(delegate->size, 100000);
    EXPECT_EQ(delegate->received, 100000);
    EXPECT_EQ(kestrane::test::readFile(destination), body);
    // A download to a file keeps nothing in memory, and no file with the added .download suffix
    // remains.
    EXPECT_TRUE(r->responseData().empty());
    EXPECT_FALSE(fs::exists(dir / "big.bin.download"));
    // The expected rate is the 100000 bytes over five seconds. Six more seconds on the run-loop
    // clock take them out of the measure, leaving 0.
    EXPECT_DOUBLE_EQ(HTTPRequest::averageBandwidthUsedPerSecond(), 100000 / 5.0);
    advance(Seconds(6));
    EXPECT_DOUBLE_EQ(HTTPRequest::averageBandwidthUsedPerSecond(), 0);
}

TEST_F(HTTPRequestTest, ProgressOfALargeBodyIsCompleteWhenTheRequestFinishes) {
    std::string body(3 * 1024 * 1024, 'x');
    for (size_t i = 0; i < body.size(); i += 13) body[i] = static_cast<char>('a' + i % 26);
    std::vector<std::string> pieces;
    // 3 MiB in 64 KiB pieces gives 48 chunks for the chunked route.
    for (size_t i = 0; i < body.size(); i += 64 * 1024) pieces.push_back(body.substr(i, 64 * 1024));
    server.route("/sized", Response::text(body));
    server.route("/chunked", Response::slowChunks(pieces, std::chrono::milliseconds(1)));
    kestrane::test::TempDir dir;

    struct Case {
        std::string path;
        bool download;
        int64_t announced;
    };
    // The chunked case expects 0 bytes announced while still receiving all 3145728 bytes.
    for (const Case& c : {Case{"/sized", false, 3 * 1024 * 1024}, Case{"/chunked", false, 0},
                          Case{"/sized", true, 3 * 1024 * 1024}}) {
        SCOPED_TRACE(c.path + (c.download ? " to a file" : ""));
        delegate = std::make_shared<RecordingDelegate>();
        auto r = request(c.path);
        if (c.download) r->setDownloadDestinationPath(dir / "body.bin");
        r->startAsynchronous();
        waitForEnd();
        ASSERT_EQ(delegate->finished, 1);
        // Reports may be merged, but the last bytes reach the delegate before the end does.
        EXPECT_EQ(delegate->receivedAtEnd, static_cast<int64_t>(body.size()));
        EXPECT_EQ(delegate->size, c.announced);
        std::string received = c.download ? kestrane::test::readFile(dir / "body.bin") : r->responseData();
        EXPECT_EQ(received.size(), body.size());
        EXPECT_TRUE(received == body);
    }
}

TEST_F(HTTPRequestTest, FailedDownloadLeavesNoFile) {
    // The connection closes after 1000 of 5000 bytes. The empty folder shows that neither the
    // destination nor a partial file survives.
    server.route("/cut", Response::closeMidBody(std::string(5000, 'x'), 1000));
    kestrane::test::TempDir dir;
    auto r = request("/cut");
    r->setDownloadDestinationPath(dir / "cut.bin");
    r->startAsynchronous();
    waitForEnd();
    EXPECT_EQ(delegate->failed, 1);
    EXPECT_TRUE(fs::is_empty(dir.path()));

    delegate = std::make_shared<RecordingDelegate>();
    server.route("/ok", Response::text("body"));
    auto unwritable = request("/ok");
    // A destination whose folder does not exist fails with FileManagement rather than a network
    // code.
    unwritable->setDownloadDestinationPath(dir / "missing-folder" / "x.bin");
    unwritable->startAsynchronous();
    waitForEnd();
    ASSERT_TRUE(unwritable->error());
    EXPECT_EQ(unwritable->error()->code, HTTPError::Code::FileManagement);
}

TEST_F(HTTPRequestTest, RetryTakesBackTheAbandonedAttemptsProgress) {
    // The server announces 10 bytes but sends only 5, so the 2 s quiet limit ends the first
    // attempt.
    server.route("/trickle", Response::slowChunks({"12345"}, std::chrono::milliseconds(1), true)
                                 .header("Content-Length", "10"));
    auto r = request("/trickle");
    r->setTimeOutSeconds(2);
    r->setNumberOfTimesToRetryOnTimeout(1);
    r->startAsynchronous();
    ASSERT_TRUE(loop().runUntil([&] { return delegate->received == 5; }));
    EXPECT_EQ(delegate->size, 10);
    advance(Seconds(2));  // retried: the first attempt's progress is taken back
    EXPECT_EQ(r->retryCount(), 1);
    // The reports run +5 from the first attempt, -5 when it is abandoned and +5 from the retry. So
    // received is 5 again after at least three reports, and size stays 10 instead of 20.
    EXPECT_TRUE(loop().runUntil([&] { return delegate->received == 5 && delegate->chunks >= 3; }));
    EXPECT_EQ(delegate->size, 10);
}

TEST_F(HTTPRequestTest, BasicCredentialsAndSessionPersistence) {
    // The route answers only when the Authorization header equals the one value it expects, and
    // gives 401 otherwise.
    server.route("/private", [](const TestHTTPServer::Request& request) {
        return request.header("Authorization") == "Basic dXNlcjpzZWNyZXQ=" ? Response::text("welcome")
                                                                           : Response::withStatus(401);
    });
    auto withCredentials = request("/private");
    withCredentials->setUsername("user");
    withCredentials->setPassword("secret");
    withCredentials->startAsynchronous();
    waitForEnd();
    EXPECT_EQ(withCredentials->responseStatusCode(), 200);

    // The session remembers what worked for this origin.
    delegate = std::make_shared<RecordingDelegate>();
    auto later = request("/private");
    later->startAsynchronous();
    waitForEnd();
    EXPECT_EQ(later->responseStatusCode(), 200);

    // clearSession forgets the stored credentials, so the same request is now refused.
    HTTPRequest::clearSession();
    delegate = std::make_shared<RecordingDelegate>();
    auto afterClear = request("/private");
    afterClear->startAsynchronous();
    waitForEnd();
    EXPECT_EQ(afterClear->responseStatusCode(), 401);
}

TEST_F(HTTPRequestTest, CookiesLiveInTheSessionUntilCleared) {
    // The cookie from /login is sent on the next request to this server until clearSession drops
    // it.
    server.route("/login", Response::text("ok").header("Set-Cookie", "session=abc; Path=/"));
    server.route("/page", Response::text("page"));
    auto run = [&](const std::string& path) {
        delegate = std::make_shared<RecordingDelegate>();
        auto r = request(path);
        r->startAsynchronous();
        waitForEnd();
        return server.lastRequest()->header("Cookie");
    };
    run("/login");
    EXPECT_EQ(run("/page"), "session=abc");
    HTTPRequest::clearSession();
    EXPECT_FALSE(run("/page"));
}

TEST_F(HTTPRequestTest, CapOnRequestsInFlightKeepsTheRestWaiting) {
    server.route("/stall", Response::stall());
    // The cap is set on the shared client, so the second request waits without reaching the
    // server.
    HTTPClient::instance()->setMaxRequestsInFlight(1);
    auto first = request("/stall");
    auto second = request("/stall");
    first->startAsynchronous();
    second->startAsynchronous();
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(HTTPClient::instance()->requestsInFlight(), 1u);
    EXPECT_EQ(HTTPClient::instance()->requestsWaiting(), 1u);
    // A waiting request's time-out has not started.
    advance(Seconds(9));
    first->cancel();
    ASSERT_TRUE(server.waitForRequests(2));
    // The second request was sent only after the cancel. It is still executing 9 s later and times
    // out once 10 s have passed since it was sent.
    advance(Seconds(9));
    EXPECT_TRUE(second->isExecuting());
    advance(Seconds(1));
    EXPECT_EQ(second->error()->code, HTTPError::Code::RequestTimedOut);
}

// A client that goes away stops its transfer thread while that thread may be
// busy: each round replaces the client right after a request was answered and
// while others still receive, a piece every millisecond.
TEST_F(HTTPRequestTest, ClientShutsDownRightAfterItsRequests) {
    server.route("/hello", Response::text("hi there"));
    server.route("/trickle",
                 Response::slowChunks(std::vector<std::string>(500, std::string(100, 't')), std::chrono::milliseconds(1)));
    // 40 rounds of one answered request and six trickling ones give 280 requests, checked in order
    // at the end.
    constexpr size_t kRounds = 40;
    constexpr size_t kTrickles = 6;
    for (size_t round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        delegate = std::make_shared<RecordingDelegate>();
        auto answered = request("/hello");
        answered->startAsynchronous();
        waitForEnd();
        EXPECT_EQ(answered->responseData(), "hi there");

        std::vector<std::shared_ptr<HTTPRequest>> running;
        for (size_t i = 0; i < kTrickles; ++i) {
            running.push_back(request("/trickle"));
            // The trickles have no request delegate but still report progress to the recorder.
            running.back()->setDelegate(std::weak_ptr<HTTPRequestDelegate>());
            running.back()->startAsynchronous();
        }
        ASSERT_TRUE(server.waitForRequests((round + 1) * (kTrickles + 1)));
        // "hi there" is 8 bytes, so more than 8 received means at least one trickle is
        // mid-transfer when the client is replaced.
        ASSERT_TRUE(loop().runUntil([&] { return delegate->received > 8; }));

        auto client = HTTPClient::instance();
        // The new client is installed before the old one is released, so later requests use it.
        Instances::set(std::make_shared<HTTPClient>());
        client.reset();  // the old client shuts down here
        // The trickles' ends never reach the recorder: finished stays at the one answer and failed
        // at 0.
        EXPECT_EQ(delegate->finished, 1);
        EXPECT_EQ(delegate->failed, 0);
    }
    // Every request reached the server whole: no stray bytes were written into a connection.
    auto received = server.requests();
    ASSERT_EQ(received.size(), kRounds * (kTrickles + 1));
    for (size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i].method, "GET");
        // In each group of 7, position 0 is the /hello request and the other six are trickles.
        EXPECT_EQ(received[i].path, i % (kTrickles + 1) ? "/trickle" : "/hello");
    }
}

TEST_F(HTTPRequestTest, QueueRunsAtMostItsCountAtOnce) {
    server.route("/stall", Response::stall());
    // At most 2 run at once; the third waits in the queue without starting.
    auto queue = HTTPRequestQueue::create(2);
    std::vector<std::shared_ptr<HTTPRequest>> requests;
    for (int i = 0; i < 3; ++i) {
        requests.push_back(request("/stall?n=" + std::to_string(i)));
        queue->addOperation(requests.back());
    }
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(queue->runningOperationCount(), 2u);
    EXPECT_EQ(queue->operationCount(), 3u);
    EXPECT_FALSE(requests[2]->isExecuting());

    // Cancelling one frees a slot, so the third is sent and the cancelled request leaves the
    // count.
    requests[0]->cancel();
    ASSERT_TRUE(server.waitForRequests(3));
    EXPECT_EQ(server.lastRequest()->query, "n=2");
    EXPECT_EQ(queue->operationCount(), 2u);

    queue->cancelAllOperations();
    EXPECT_EQ(queue->operationCount(), 0u);
    // All three share the recorder: one failure came from cancel and two from cancelAllOperations.
    EXPECT_EQ(delegate->failed, 3);
}

TEST_F(HTTPRequestTest, SynchronousStartAnswersBeforeReturning) {
    server.route("/hello", Response::text("hi"));
    auto r = request("/hello");
    bool completed = false;
    r->setCompletionBlock([&] { completed = true; });
    // startSynchronous runs the completion block and the delegate before returning, both for an
    // answer and for a refused scheme.
    r->startSynchronous();
    EXPECT_TRUE(completed);
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_EQ(r->responseData(), "hi");

    delegate = std::make_shared<RecordingDelegate>();
    auto refused = request("file:///etc/hosts");
    refused->startSynchronous();
    EXPECT_EQ(delegate->failed, 1);
    EXPECT_EQ(refused->error()->code, HTTPError::Code::UnableToCreateRequest);
}

TEST_F(HTTPRequestTest, StartFromAnotherThreadRunsOnTheMainLoop) {
    server.route("/hello", Response::text("hi"));
    auto r = request("/hello");
    std::thread::id calledOn;
    r->setCompletionBlock([&] { calledOn = std::this_thread::get_id(); });
    // The request is started on another thread, but its completion runs on the thread that drives
    // the main loop.
    std::thread([r] { r->startAsynchronous(); }).join();
    waitForEnd();
    EXPECT_EQ(calledOn, std::this_thread::get_id());
}

TEST_F(HTTPRequestTest, ResponseTextFollowsTheNamedCharacterSet) {
    struct Case {
        std::string contentType, body, text;
    };
    // With no charset or an unknown one, the body is read as ISO-8859-1 and returned as UTF-8. A
    // quoted name is accepted, and windows-1252 turns 0x80 into a three-byte UTF-8 sequence.
    for (const Case& c : {Case{"text/plain", "caf\xE9", "caf\xC3\xA9"},
                          Case{"text/plain; charset=ISO-8859-1", "\xE9", "\xC3\xA9"},
                          Case{"text/plain; charset=\"utf-8\"", "caf\xC3\xA9", "caf\xC3\xA9"},
                          Case{"text/plain; charset=windows-1252", "\x80", "\xE2\x82\xAC"},
                          Case{"text/plain; charset=no-such-set", "\xE9", "\xC3\xA9"}}) {
        SCOPED_TRACE(c.contentType);
        delegate = std::make_shared<RecordingDelegate>();
        server.route("/text", Response::text(c.body, c.contentType));
        auto r = request("/text");
        r->startAsynchronous();
        waitForEnd();
        EXPECT_EQ(r->responseString(), c.text);
    }
}

// --- total time-out and body cap ---------------------------------------------------------------

TEST_F(HTTPRequestTest, TheTotalTimeOutEndsATransferThatKeepsTrickling) {
    // Activity every 50 ms keeps the quiet-time limit from ever firing: only the total ends it.
    server.route("/trickle", Response::slowChunks(std::vector<std::string>(20, "x"), std::chrono::milliseconds(50)));
    auto r = request("/trickle");
    r->setTimeOutSeconds(60);
    r->setNumberOfTimesToRetryOnTimeout(3);
    // 20 one-byte chunks every 50 ms take about a second, so the 0.3 s total ends the transfer
    // first. The message shows the limit as it was set.
    r->setTotalTimeOutSeconds(0.3);
    r->startAsynchronous();
    waitForEnd();
    EXPECT_EQ(delegate->failed, 1);
    ASSERT_TRUE(r->error());
    EXPECT_EQ(r->error()->code, HTTPError::Code::TotalTimeExceeded);
    EXPECT_EQ(r->error()->localizedDescription, "The request took longer than 0.3 s");
    // The request's whole budget is spent: no retry.
    EXPECT_EQ(r->retryCount(), 0);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(HTTPClient::instance()->requestsInFlight(), 0u);
}

TEST_F(HTTPRequestTest, TheTotalTimeOutHoldsForASynchronousStartToo) {
    server.route("/stall", Response::stall());
    auto r = request("/stall");
    r->setTimeOutSeconds(30);
    // With a 30 s quiet limit, only the 0.2 s total can end this stall in the blocking form.
    r->setTotalTimeOutSeconds(0.2);
    r->startSynchronous();
    EXPECT_EQ(delegate->failed, 1);
    ASSERT_TRUE(r->error());
    EXPECT_EQ(r->error()->code, HTTPError::Code::TotalTimeExceeded);
}

TEST_F(HTTPRequestTest, RetriesShareTheTotalTimeOut) {
    // The quiet limit (whole seconds in the blocking form) ends the first attempt after 1 s; the
    // retry gets only what is left of the 1.5 s, so the request ends by the total, not after
    // three more quiet seconds.
    server.route("/stall", Response::stall());
    auto r = request("/stall");
    r->setTimeOutSeconds(1);
    r->setNumberOfTimesToRetryOnTimeout(3);
    r->setTotalTimeOutSeconds(1.5);
    r->startSynchronous();
    EXPECT_EQ(delegate->failed, 1);
    ASSERT_TRUE(r->error());
    EXPECT_EQ(r->error()->code, HTTPError::Code::TotalTimeExceeded);
    // Real timing decides whether a retry starts before the total runs out, so the counts are
    // upper bounds.
    EXPECT_LE(r->retryCount(), 1);
    EXPECT_LE(server.requestCount(), 2u);
}

TEST_F(HTTPRequestTest, AnAnswerWithinTheTotalTimeOutIsUntouched) {
    server.route("/hello", Response::text("hi"));
    auto r = request("/hello");
    r->setTotalTimeOutSeconds(30);
    // The body "hi" is 2 bytes, equal to the cap, which is allowed.
    r->setMaxResponseBytes(2);
    r->startAsynchronous();
    waitForEnd();
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_EQ(r->responseData(), "hi");
    // Values that make no limit leave none.
    r->setTotalTimeOutSeconds(-1);
    // A negative value is stored as 0, meaning no total limit.
    EXPECT_EQ(r->totalTimeOutSeconds(), 0);
}

TEST_F(HTTPRequestTest, ABodyOverTheCapFailsWithNothingKept) {
    kestrane::test::TempDir folder;
    server.route("/announced", Response::text(std::string(5000, 'a')));
    server.route("/chunked", Response::slowChunks({std::string(600, 'b'), std::string(600, 'c')}));
    server.route("/small", Response::text(std::string(1024, 'd')));
    struct Case {
        const char* path;
        bool download;
        bool tooLarge;
    } cases[] = {
        {"/announced", false, true},  // refused on its Content-Length
        {"/chunked", false, true},    // counted as it arrives
        {"/announced", true, true},
        {"/chunked", true, true},
        {"/small", false, false},     // exactly the cap is allowed
        {"/small", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.download ? " to a file" : ""));
        delegate = std::make_shared<RecordingDelegate>();
        auto r = request(c.path);
        r->setMaxResponseBytes(1024);
        fs::path target = folder / "body.txt";
        // Removing the file first keeps one case's download from counting for the next.
        fs::remove(target);
        if (c.download) r->setDownloadDestinationPath(target);
        r->startAsynchronous();
        waitForEnd();
        // The 5000-byte body is refused on its Content-Length, while the two 600-byte chunks are
        // refused only once 1200 passes 1024. Either way nothing is kept in memory or on disk.
        if (c.tooLarge) {
            EXPECT_EQ(delegate->failed, 1);
            ASSERT_TRUE(r->error());
            EXPECT_EQ(r->error()->code, HTTPError::Code::ResponseTooLarge);
            EXPECT_EQ(r->error()->localizedDescription, "The response is larger than 1024 bytes");
            EXPECT_TRUE(r->responseData().empty());
            EXPECT_FALSE(fs::exists(target));
        } else {
            EXPECT_EQ(delegate->finished, 1);
            if (c.download) {
                EXPECT_EQ(fs::file_size(target), 1024u);
            } else {
                EXPECT_EQ(r->responseData(), std::string(1024, 'd'));
            }
        }
    }
    // The same rule on the calling thread.
    delegate = std::make_shared<RecordingDelegate>();
    auto sync = request("/chunked");
    // The 1200 bytes of chunks exceed the 1000-byte cap in the blocking form too.
    sync->setMaxResponseBytes(1000);
    sync->startSynchronous();
    ASSERT_TRUE(sync->error());
    EXPECT_EQ(sync->error()->code, HTTPError::Code::ResponseTooLarge);
}

}  // namespace
}  // namespace platform::net
