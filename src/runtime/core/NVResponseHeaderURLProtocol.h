#pragma once

#include "platform/net/URLProtocol.h"

namespace kestrane {

// Registered at process start in its place among the protocols; it takes no
// request until its loading is built.
class NVResponseHeaderURLProtocol : public platform::net::URLProtocol {
public:
    static constexpr const char* className = "NVResponseHeaderURLProtocol";

    using platform::net::URLProtocol::URLProtocol;

    // Registers the protocol with the URL loading system.
    static void registerToReceiveRequests() { platform::net::URLProtocol::registerClass<NVResponseHeaderURLProtocol>(); }
    static bool canInitWithRequest(const platform::net::URLRequest&) { return false; }

    void startLoading() override {}
    void stopLoading() override {}
};

}  // namespace kestrane
