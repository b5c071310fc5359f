#pragma once

// A loopback HTTP server for tests. It listens on 127.0.0.1 on a port the
// system chose, answers from a route table, records every request it received
// and can misbehave on purpose (a chosen status, a stall, a connection closed
// in the middle of the body, a body sent in slow chunks, a body that never
// ends, a redirect).
//
// Asio and Beast stay inside the source file, so including this header costs
// a test file nothing.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrane::test {

class TestHTTPServer {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    // One request as the server received it.
    struct Request {
        std::string method;
        // As sent on the request line: path and query.
        std::string target;
        // The target without its query.
        std::string path;
        // The query without "?"; empty when there is none.
        std::string query;
        // In the order received, names as sent.
        Headers headers;
        std::string body;

        // The first header of that name (any letter case), or nothing.
        std::optional<std::string> header(std::string_view name) const;
    };

    // What the server answers.
    struct Response {
        enum class Fault {
            None,
            // Reads the request and never answers; the connection stays open until
            // the client closes it or the server stops.
            Stall,
            // Sends the head with the full Content-Length, then `bytesBeforeClose`
            // bytes of the body, then closes the connection.
            CloseMidBody,
            // Sends the body in `chunks` (chunked transfer coding), waiting
            // `chunkInterval` of real time on the server's thread between them.
            // When the response has a Content-Length header of its own, the pieces
            // are sent as they are instead. With `stallAfterChunks` the body is
            // never ended: the connection then stalls as with `Stall`.
            SlowChunks,
            // Sends `chunks` again and again (chunked transfer coding), waiting
            // `chunkInterval` between them (none when zero), and never ends the
            // body: it stops only when the client goes or the server stops.
            Endless,
        };

        int status = 200;
        // Empty: the standard reason phrase of the status.
        std::string reason;
        Headers headers;
        std::string body;
        Fault fault = Fault::None;
        size_t bytesBeforeClose = 0;
        std::vector<std::string> chunks;
        std::chrono::milliseconds chunkInterval{10};
        bool stallAfterChunks = false;

        static Response text(std::string body, std::string contentType = "text/plain; charset=utf-8");
        static Response withStatus(int status, std::string body = {});
        static Response redirect(std::string location, int status = 302);
        static Response stall();
        static Response closeMidBody(std::string body, size_t bytesBeforeClose);
        static Response slowChunks(std::vector<std::string> chunks,
                                   std::chrono::milliseconds interval = std::chrono::milliseconds(10),
                                   bool stallAfterChunks = false);
        static Response endless(std::string chunk, std::chrono::milliseconds interval = std::chrono::milliseconds(0));

        Response& header(std::string name, std::string value);
    };

    // Runs on the server's thread: it must be safe to call from there.
    using Handler = std::function<Response(const Request&)>;

    // Starts listening at once.
    TestHTTPServer();
    // Listens on that fixed loopback port; throws (a std::runtime_error) when it is taken.
    explicit TestHTTPServer(uint16_t port);
    ~TestHTTPServer();
    TestHTTPServer(const TestHTTPServer&) = delete;
    TestHTTPServer& operator=(const TestHTTPServer&) = delete;

    uint16_t port() const;
    // "http://127.0.0.1:<port>".
    std::string baseURL() const;
    // The base URL followed by `pathAndQuery` (which starts with "/").
    std::string url(std::string_view pathAndQuery) const;

    // Routes match the request's path exactly (query ignored), a method-bound
    // route before one for any method; then the longest matching prefix route.
    // Anything else is answered 404. A later route for the same key replaces
    // the earlier one.
    void route(const std::string& path, Response response);
    void route(const std::string& path, Handler handler);
    void route(const std::string& method, const std::string& path, Response response);
    void route(const std::string& method, const std::string& path, Handler handler);
    void routePrefix(const std::string& prefix, Handler handler);

    // Every request received so far, oldest first (recorded before answering).
    std::vector<Request> requests() const;
    size_t requestCount() const;
    std::optional<Request> lastRequest() const;
    void clearRequests();
    // Blocks the calling thread (real time, bounded) until `count` requests have
    // been recorded. For waiting on a client's own thread, not on the run loop.
    bool waitForRequests(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Called on the server's thread for each request, just before it is recorded.
    void setRequestObserver(std::function<void(const Request&)> observer);

    // Closes the listener and every connection. The port then refuses connections,
    // which tests use as an unreachable endpoint. Called by the destructor.
    void stop();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kestrane::test
