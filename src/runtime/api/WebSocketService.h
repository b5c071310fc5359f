#pragma once

#include <memory>
#include <string>

namespace kestrane {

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
