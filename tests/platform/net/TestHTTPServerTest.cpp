// The loopback test server itself, driven by plain libcurl so that its faults
// are checked independently of the platform's HTTP client.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>

#include <string>
#include <vector>

#include "support/TestHTTPServer.h"

namespace kestrane::test {
namespace {

// The outcome of one libcurl transfer. status stays 0 when no response arrived, and headers holds
// the raw header lines, status line included.
struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::string headers;
};

// Serves as libcurl's callback for both body and headers. It appends the bytes to the std::string
// passed as user data and returns the full byte count; any other count would make libcurl abort
// the transfer.
size_t append(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// Performs one blocking request on a new easy handle and returns the result even on failure, with
// the CURLcode saying why.
Fetched fetch(const std::string& url, const std::string& method = "GET", const std::string& body = {},
              const std::vector<std::string>& headers = {}) {
    Fetched result;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The method is always sent as a custom request string, so "GET", "POST" and "PUT" all take
    // the same path.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (!body.empty()) {
        // libcurl keeps only this pointer rather than a copy; that is enough because body outlives
        // curl_easy_perform, which returns before this function does.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        // The explicit size lets the body hold any bytes, instead of libcurl measuring it with
        // strlen.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_slist* list = nullptr;
    // Each entry is a full "Name: value" line. With no headers the list stays null, and libcurl
    // then sends only its own default headers.
    for (const auto& header : headers) list = curl_slist_append(list, header.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, append);
    // Header lines go into a separate string, so tests can search it for an exact line such as
    // "Location: /hello".
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.headers);
    result.code = curl_easy_perform(curl);
    // This is read even after a failed transfer; it stays 0 if no status line was ever received.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    // The header list may be freed only after the transfer and before the handle is cleaned up;
    // freeing it any earlier would leave libcurl pointing at freed memory.
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return result;
}

using Response = TestHTTPServer::Response;

TEST(TestHTTPServerTest, AnswersFromTheRouteTableAndRecordsRequests) {
    TestHTTPServer server;
    server.route("/hello", Response::text("hi there"));
    // This route answers only POST. Its handler echoes the method, the query and the body, so the
    // test can see how the server split the request.
    server.route("POST", "/echo", [](const TestHTTPServer::Request& request) {
        return Response::text(request.method + " " + request.query + " " + request.body);
    });

    // The query is not part of the route match, so "/hello?x=1" still reaches the "/hello" route.
    auto hello = fetch(server.url("/hello?x=1"));
    EXPECT_EQ(hello.code, CURLE_OK);
    EXPECT_EQ(hello.status, 200);
    EXPECT_EQ(hello.body, "hi there");

    // Expects "POST a=b payload": the query arrives without its "?", and the body arrives as sent.
    auto echo = fetch(server.url("/echo?a=b"), "POST", "payload", {"X-Test: yes"});
    EXPECT_EQ(echo.body, "POST a=b payload");

    // The method-bound route answers nothing else.
    EXPECT_EQ(fetch(server.url("/echo")).status, 404);
    // A path with no route at all also gets a 404.
    EXPECT_EQ(fetch(server.url("/missing")).status, 404);

    auto requests = server.requests();
    // Four requests are expected: /hello, the POST to /echo, the GET to /echo and /missing.
    // Requests that got a 404 are recorded as well, which is why lastRequest is /missing.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].target, "/hello?x=1");
    EXPECT_EQ(requests[0].path, "/hello");
    EXPECT_EQ(requests[0].query, "x=1");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, "payload");
    // Header lookup ignores letter case, so "x-test" finds the "X-Test" line that was sent.
    EXPECT_EQ(requests[1].header("x-test"), "yes");
    EXPECT_FALSE(requests[1].header("X-Absent"));
    EXPECT_EQ(server.lastRequest()->path, "/missing");
}

// When several prefixes match, the longest wins, and an exact route wins over any prefix, whatever
// order they were added in.
TEST(TestHTTPServerTest, PrefixRoutesMatchTheLongestPrefix) {
    TestHTTPServer server;
    server.routePrefix("/files/", [](const TestHTTPServer::Request&) { return Response::text("files"); });
    server.routePrefix("/files/deep/", [](const TestHTTPServer::Request&) { return Response::text("deep"); });
    server.route("/files/exact", Response::text("exact"));

    // "/files/a.txt" matches only "/files/". "/files/deep/b.txt" matches both prefixes and takes
    // the longer. "/files/exact" takes its exact route.
    EXPECT_EQ(fetch(server.url("/files/a.txt")).body, "files");
    EXPECT_EQ(fetch(server.url("/files/deep/b.txt")).body, "deep");
    EXPECT_EQ(fetch(server.url("/files/exact")).body, "exact");
}

TEST(TestHTTPServerTest, StatusRedirectAndHeaders) {
    TestHTTPServer server;
    server.route("/teapot", Response::withStatus(418, "short and stout").header("X-Kind", "tea"));
    // The lambda is called right away, so a Response can be built whose reason phrase is set after
    // withStatus.
    server.route("/custom", [] {
        Response response = Response::withStatus(503);
        response.reason = "Come Back Later";
        return response;
    }());
    server.route("/moved", Response::redirect("/hello", 301));

    auto teapot = fetch(server.url("/teapot"));
    EXPECT_EQ(teapot.status, 418);
    EXPECT_EQ(teapot.body, "short and stout");
    // The extra header is found as a raw "Name: value" line in the received header text.
    EXPECT_NE(teapot.headers.find("X-Kind: tea"), std::string::npos);

    // The custom reason phrase must appear in the status line exactly as set.
    EXPECT_NE(fetch(server.url("/custom")).headers.find("HTTP/1.1 503 Come Back Later"), std::string::npos);

    auto moved = fetch(server.url("/moved"));
    EXPECT_EQ(moved.status, 301);
    // The Location value is sent as given, a relative path. fetch does not follow redirects, so
    // the 301 itself is what comes back.
    EXPECT_NE(moved.headers.find("Location: /hello"), std::string::npos);
}

// closeMidBody drops the connection after 4 of the 10 bytes, so libcurl reports a partial
// transfer. slowChunks sends each piece as an HTTP chunk with 1 ms between them.
TEST(TestHTTPServerTest, ClosesMidBodyAndSendsSlowChunks) {
    TestHTTPServer server;
    server.route("/cut", Response::closeMidBody("0123456789", 4));
    server.route("/chunks", Response::slowChunks({"one ", "two ", "three"}, std::chrono::milliseconds(1)));

    auto cut = fetch(server.url("/cut"));
    EXPECT_EQ(cut.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(cut.body, "0123");

    auto chunks = fetch(server.url("/chunks"));
    EXPECT_EQ(chunks.code, CURLE_OK);
    EXPECT_EQ(chunks.body, "one two three");
    // The body is sent in chunked transfer encoding, so libcurl joins the pieces back into "one
    // two three".
    EXPECT_NE(chunks.headers.find("Transfer-Encoding: chunked"), std::string::npos);
}

TEST(TestHTTPServerTest, RecordsAStalledRequestAndRefusesConnectionsOnceStopped) {
    TestHTTPServer server;
    server.route("/stall", Response::stall());
    std::atomic<size_t> observed{0};
    // The observer runs once for each request the server records; the counter is atomic because
    // the observer may run on another thread.
    server.setRequestObserver([&](const TestHTTPServer::Request&) { ++observed; });

    // A stalled request is recorded although it is never answered.
    CURLM* multi = curl_multi_init();
    CURL* curl = curl_easy_init();
    std::string url = server.url("/stall");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_multi_add_handle(multi, curl);
    int running = 1;
    for (int turn = 0; turn < 1000 && server.requestCount() == 0; ++turn) {
        curl_multi_perform(multi, &running);
        curl_multi_poll(multi, nullptr, 0, 5, nullptr);
    }
    // waitForRequests confirms the request was recorded, even though no answer was ever sent.
    EXPECT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(observed.load(), 1u);
    // One more step shows the transfer still running, which means the stalled route really sent
    // nothing back.
    curl_multi_perform(multi, &running);
    EXPECT_EQ(running, 1);  // still waiting for an answer
    curl_multi_remove_handle(multi, curl);
    curl_easy_cleanup(curl);
    curl_multi_cleanup(multi);

    // The URL is taken while the server still runs. After stop nothing listens on that port, so a
    // new connection is refused.
    std::string base = server.url("/stall");
    server.stop();
    EXPECT_EQ(fetch(base).code, CURLE_COULDNT_CONNECT);
}

// A connection kept open from an earlier request must be closed by stop. Otherwise the reused
// handle would hang until its 5 s time-out instead of failing at once.
TEST(TestHTTPServerTest, StopClosesConnectionsKeptAlive) {
    TestHTTPServer server;
    server.route("/ok", Response::text("fine"));
    CURL* curl = curl_easy_init();
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, server.url("/ok").c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // A bound only: a connection that stays open would wait this long.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 5L);
    ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
    EXPECT_EQ(body, "fine");

    server.stop();
    // The same handle would reuse its connection; a closed one is noticed
    // and a new one refused.
    CURLcode again = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    // The reused handle notices its old connection was closed, tries a new one and is refused. The
    // server therefore recorded only the first request.
    EXPECT_EQ(again, CURLE_COULDNT_CONNECT);
    EXPECT_EQ(server.requestCount(), 1u);
}

}  // namespace
}  // namespace kestrane::test
