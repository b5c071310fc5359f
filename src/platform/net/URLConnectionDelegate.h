#pragma once

#include <memory>
#include <string>

#include "platform/net/URLError.h"
#include "platform/net/URLResponse.h"

namespace platform::net {

class URLConnection;

// What a connection tells its delegate, in this order: the response, the data
// as it arrives, then finished or failed. Nothing follows a cancel.
class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;
    virtual void connectionDidReceiveResponse(URLConnection&, const std::shared_ptr<const URLResponse>&) {}
    virtual void connectionDidReceiveData(URLConnection&, const std::string&) {}
    virtual void connectionDidFinishLoading(URLConnection&) {}
    virtual void connectionDidFailWithError(URLConnection&, const URLError&) {}
};

}  // namespace platform::net
