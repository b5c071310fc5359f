#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kestrane {

// One WebSocket connection of the server. The dispatcher keeps it as the
// target of a page's answers and knows it by its connection id.
class MyWebSocket : public std::enable_shared_from_this<MyWebSocket> {
public:
    virtual ~MyWebSocket() = default;
    uint64_t connectionId() const { return connectionId_; }
    // One text message; any thread. Dropped once the connection has closed.
    virtual void sendMessage(std::string text) = 0;
    virtual bool isOpen() const = 0;

protected:
    explicit MyWebSocket(uint64_t connectionId) : connectionId_(connectionId) {}

private:
    uint64_t connectionId_;
};

// Owner of the local WebSocket server through which pages reach the native API.
// Started before the application object exists, stopped in the background and
// started again on return.
class WebSocketService {
public:
    static std::shared_ptr<WebSocketService> instance();

    void runService();
    void stopService();
    bool serviceRunning() const { return running_; }
    std::string listeningPortString() const;
    int configuredPort() const { return port_; }
    // How many times the service was started (each start may announce a new port).
    int runCount() const { return runCount_; }

private:
    int port_ = 0;
    int runCount_ = 0;
    bool running_ = false;
};

// Posted by `runService` with the listening port's text as object.
inline constexpr const char* WebSocketPortNotification = "WebSocketPortNotification";

}  // namespace kestrane
