#pragma once

#include <memory>
#include <string>

#include "platform/net/URLCacheStoragePolicy.h"
#include "platform/net/URLError.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

namespace platform::net {

class URLProtocol;

// What a protocol reports its load to: one response, data in any number of
// pieces, then finished or failed; or, instead of all that, a redirect: the
// load goes on as a new request, offered to the registered protocols again.
// May be called from any thread; calls after the load finished, failed, was
// redirected or was cancelled are ignored.
class URLProtocolClient {
public:
    virtual ~URLProtocolClient() = default;
    virtual void URLProtocolDidReceiveResponse(URLProtocol& protocol, std::shared_ptr<const URLResponse> response,
                                               URLCacheStoragePolicy policy) = 0;
    // Taken by value: a protocol that is done with its bytes moves them in.
    virtual void URLProtocolDidLoadData(URLProtocol& protocol, std::string data) = 0;
    virtual void URLProtocolDidFinishLoading(URLProtocol& protocol) = 0;
    virtual void URLProtocolDidFailWithError(URLProtocol& protocol, const URLError& error) = 0;
    // The answer was a redirect to `request`; `redirectResponse` is that answer.
    virtual void URLProtocolWasRedirectedToRequest(URLProtocol& protocol, URLRequest request,
                                                   std::shared_ptr<const URLResponse> redirectResponse) = 0;
};

}  // namespace platform::net
