#pragma once

#include <memory>

#include "platform/net/URLConnection.h"
#include "platform/net/URLProtocol.h"

namespace kestrane {

// Takes every remote http and https request, performs it once more itself and
// answers with the server's answer plus the running application's extra
// response headers (an application adds cross-origin permissions this way to
// what its pages load from other hosts).
class NVResponseHeaderURLProtocol : public platform::net::URLProtocol {
public:
    static constexpr const char* className = "NVResponseHeaderURLProtocol";
    // Carried (empty) by the request made again, so that it is never taken twice.
    static constexpr const char* kMarkerHeader = "X-Dolanified";

    // The protocol's request is the given one with the marker header set.
    NVResponseHeaderURLProtocol(platform::net::URLRequest request,
                                std::shared_ptr<const platform::net::CachedURLResponse> cachedResponse,
                                std::shared_ptr<platform::net::URLProtocolClient> client);

    // Registers the protocol with the URL loading system.
    static void registerToReceiveRequests() { platform::net::URLProtocol::registerClass<NVResponseHeaderURLProtocol>(); }
    // http or https, a host other than "localhost", no marker header.
    static bool canInitWithRequest(const platform::net::URLRequest& request);
    static bool requestIsCacheEquivalent(const platform::net::URLRequest&, const platform::net::URLRequest&) {
        return false;
    }

    void startLoading() override;
    void stopLoading() override;

    // The answer of the request made again (loading thread).
    void connectionDidReceiveResponse(const std::shared_ptr<const platform::net::URLResponse>& response);
    void connectionDidReceiveData(const std::string& data);
    void connectionDidFinishLoading();
    void connectionDidFailWithError(const platform::net::URLError& error);

    const std::shared_ptr<platform::net::URLConnection>& urlConnection() const { return urlConnection_; }

private:
    std::shared_ptr<platform::net::URLConnection> urlConnection_;
};

}  // namespace kestrane
