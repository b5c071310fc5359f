#pragma once

#include "platform/net/URLProtocol.h"

namespace kestrane {

class WebSocketURLProtocol : public platform::net::URLProtocol {
public:
    static constexpr const char* className = "WebSocketURLProtocol";
    // Registers the protocol with the URL loading system.
    static void registerToReceiveRequests() { platform::net::URLProtocol::registerClass(className); }
};

}  // namespace kestrane
