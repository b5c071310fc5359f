#pragma once

#include "platform/net/URLProtocol.h"

namespace kestrane {

class NVURLProtocol : public platform::net::URLProtocol {
public:
    static constexpr const char* className = "NVURLProtocol";
    // Registers the protocol with the URL loading system.
    static void registerToReceiveRequests() { platform::net::URLProtocol::registerClass(className); }
};

}  // namespace kestrane
