#pragma once

// WebSocket clients for tests of the native API's server. The clients of one
// pool share a thread of their own, so the test's thread stays free to run the
// main run loop (where the server's messages are dispatched) while it waits:
//
//   WebSocketClientPool pool;
//   auto client = pool.open(port, "http://localhost");
//   loop().runUntil([&] { return client->isOpen(); });
//
// Asio and Beast stay inside the source file.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrane::test {

class WebSocketTestClient {
public:
    enum class State {
        Connecting,
        Open,
        // The upgrade was answered with another status (see `refusedStatus`).
        Refused,
        // No connection (refused, reset) or a broken handshake.
        Failed,
        // Open once, closed now (by either side).
        Closed,
    };

    virtual ~WebSocketTestClient() = default;

    virtual State state() const = 0;
    bool isOpen() const { return state() == State::Open; }
    // Connected and upgraded, refused or failed: no longer connecting.
    bool isSettled() const { return state() != State::Connecting; }
    bool isClosed() const { return state() == State::Closed; }
    // The status of a refused upgrade (403, 400, ...).
    virtual int refusedStatus() const = 0;
    // The close code the server sent, when it sent one.
    virtual std::optional<int> closeCode() const = 0;

    // Queued and written in order from the pool's thread.
    virtual void sendText(std::string text) = 0;
    virtual void sendBinary(std::string bytes) = 0;
    // Text messages received so far, in order.
    virtual std::vector<std::string> messages() const = 0;
    virtual size_t messageCount() const = 0;
    // Starts a normal close handshake.
    virtual void close() = 0;
    // Reads no further message (one read already under way still ends), so
    // the server's answers pile up in the sockets and then in its queue.
    virtual void pauseReading() = 0;
    virtual void resumeReading() = 0;
};

class WebSocketClientPool {
public:
    WebSocketClientPool();
    ~WebSocketClientPool();
    WebSocketClientPool(const WebSocketClientPool&) = delete;
    WebSocketClientPool& operator=(const WebSocketClientPool&) = delete;

    // Connects to `host`:`port` and asks for a WebSocket upgrade of `path`, with an
    // Origin header when `origin` is given.
    // Ends the pool's thread (its clients are cut off). Call it before the test's
    // process state goes: the thread wakes the main run loop. Also the destructor's.
    void stop();

    std::shared_ptr<WebSocketTestClient> open(uint16_t port, std::optional<std::string> origin,
                                              std::string path = "/", std::string host = "127.0.0.1");

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// Whether every client has connected and upgraded, been refused or failed.
inline bool allSettled(const std::vector<std::shared_ptr<WebSocketTestClient>>& clients) {
    for (const auto& client : clients)
        if (!client->isSettled()) return false;
    return true;
}

// Sends `request` as it stands to 127.0.0.1:`port` and returns everything the
// server answered until it closed the connection (bounded wait, real time).
std::string exchangeRawHTTP(uint16_t port, const std::string& request);

}  // namespace kestrane::test
