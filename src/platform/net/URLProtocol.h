#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/net/CachedURLResponse.h"
#include "platform/net/URLProtocolClass.h"
#include "platform/net/URLProtocolClient.h"
#include "platform/net/URLRequest.h"

namespace platform::net {

// Base of the URL loading system's protocols. A protocol class declares
// `static constexpr const char* className` and hides the class operations it
// answers differently (`canInitWithRequest`, `canonicalRequestForRequest`,
// `requestIsCacheEquivalent`); the loading system makes one object per
// request and calls `startLoading` and `stopLoading` on its loading thread.
// The object reports to its client. `stopLoading` also follows the end of
// every load, so a protocol can release what it holds there.
class URLProtocol : public std::enable_shared_from_this<URLProtocol> {
public:
    URLProtocol(URLRequest request, std::shared_ptr<const CachedURLResponse> cachedResponse,
                std::shared_ptr<URLProtocolClient> client)
        : request_(std::move(request)), cachedResponse_(std::move(cachedResponse)), client_(std::move(client)) {}
    virtual ~URLProtocol() = default;
    URLProtocol(const URLProtocol&) = delete;
    URLProtocol& operator=(const URLProtocol&) = delete;

    // --- class operations (the defaults) ---
    static bool canInitWithRequest(const URLRequest&) { return false; }
    static URLRequest canonicalRequestForRequest(const URLRequest& request) { return request; }
    // Same method and URL.
    static bool requestIsCacheEquivalent(const URLRequest& a, const URLRequest& b);

    virtual void startLoading() = 0;
    virtual void stopLoading() = 0;

    const URLRequest& request() const { return request_; }
    const std::shared_ptr<const CachedURLResponse>& cachedResponse() const { return cachedResponse_; }
    const std::shared_ptr<URLProtocolClient>& client() const { return client_; }

    // --- registration: the most recently registered class is asked first ---
    template <typename T>
    static void registerClass() {
        registerClass(URLProtocolClass::of<T>());
    }
    // Registering a name again moves it to the front.
    static void registerClass(URLProtocolClass protocolClass);
    static void unregisterClass(std::string_view className);
    // Newest first: the order in which the classes are asked. A snapshot that
    // later registrations leave as it is.
    static std::shared_ptr<const std::vector<URLProtocolClass>> registeredClasses();
    static std::vector<std::string> registeredClassNames();

    // --- request properties (the request's bag; copies of the request keep them) ---
    static const foundation::Value* propertyForKey(std::string_view key, const URLRequest& request);
    static void setProperty(foundation::Value value, std::string_view key, URLRequest& request);
    static void removePropertyForKey(std::string_view key, URLRequest& request);

private:
    URLRequest request_;
    std::shared_ptr<const CachedURLResponse> cachedResponse_;
    std::shared_ptr<URLProtocolClient> client_;
};

}  // namespace platform::net
