#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/net/URLRequest.h"

namespace platform::web {

class BridgeViewController;

// The bridge framework's URL protocol registry: it tells apart the requests of
// different controllers by a number appended to the user agent of each
// controller's web view ("<agent> (<number>)"). It takes no load of its own:
// a request is only traced back to the controller whose web view sent it.
// Controllers are held weakly; numbers start at 1 and are never reused.
// Process-wide; any thread.
class BridgeURLProtocol {
public:
    static std::shared_ptr<BridgeURLProtocol> instance();

    // The controller's number; the same number when it is registered again.
    int registerViewController(const std::shared_ptr<BridgeViewController>& controller);
    void unregisterViewController(const BridgeViewController& controller);
    // The registered number of the controller, or 0.
    int numberOfViewController(const BridgeViewController& controller) const;

    // The live controller whose number ends the agent, or null.
    std::shared_ptr<BridgeViewController> viewControllerForUserAgent(std::string_view agent) const;
    // The same for the request's "User-Agent" header.
    std::shared_ptr<BridgeViewController> viewControllerForRequest(const net::URLRequest& request) const;

    // "<agent> (<number>)".
    static std::string userAgentWithNumber(std::string_view agent, int number);

private:
    mutable std::mutex mutex_;
    int lastNumber_ = 0;
    std::map<int, std::weak_ptr<BridgeViewController>> controllers_;
};

}  // namespace platform::web
