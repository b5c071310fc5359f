#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/net/CachedURLResponse.h"
#include "platform/net/URLRequest.h"

namespace platform::net {

class URLProtocol;
class URLProtocolClient;

// A protocol class as the loading system knows it: its name, its class
// operations and how to make one object for one request. `of<T>()` takes them
// from T's static members (those T does not declare come from URLProtocol).
struct URLProtocolClass {
    using Factory = std::function<std::shared_ptr<URLProtocol>(
        URLRequest request, std::shared_ptr<const CachedURLResponse> cachedResponse,
        std::shared_ptr<URLProtocolClient> client)>;

    std::string name;
    std::function<bool(const URLRequest&)> canInitWithRequest;
    std::function<URLRequest(const URLRequest&)> canonicalRequestForRequest;
    std::function<bool(const URLRequest&, const URLRequest&)> requestIsCacheEquivalent;
    Factory create;

    template <typename T>
    static URLProtocolClass of() {
        return URLProtocolClass{
            T::className,
            [](const URLRequest& request) { return T::canInitWithRequest(request); },
            [](const URLRequest& request) { return T::canonicalRequestForRequest(request); },
            [](const URLRequest& a, const URLRequest& b) { return T::requestIsCacheEquivalent(a, b); },
            [](URLRequest request, std::shared_ptr<const CachedURLResponse> cached,
               std::shared_ptr<URLProtocolClient> client) -> std::shared_ptr<URLProtocol> {
                return std::make_shared<T>(std::move(request), std::move(cached), std::move(client));
            }};
    }
};

}  // namespace platform::net
