#pragma once

namespace platform::net {

class HTTPRequest;

// Told on the main thread how a request ended. A request is either finished
// (an answer came, whatever its status) or failed (no answer, time-out, cancel).
class HTTPRequestDelegate {
public:
    virtual ~HTTPRequestDelegate() = default;
    virtual void requestFinished(HTTPRequest& request) = 0;
    virtual void requestFailed(HTTPRequest& request) = 0;
};

}  // namespace platform::net
