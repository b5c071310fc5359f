#pragma once

#include <cstdint>

namespace platform::net {

class HTTPRequest;

// Told on the main thread about the bytes of a response body as they arrive.
// Sizes and counts are increments: their sums are the expected length (when
// the server names it) and the bytes received. A retry after a time-out first
// takes back what the abandoned attempt reported, with negative increments.
class HTTPProgressDelegate {
public:
    virtual ~HTTPProgressDelegate() = default;
    virtual void requestIncrementDownloadSizeBy(HTTPRequest& request, int64_t amount) = 0;
    virtual void requestDidReceiveBytes(HTTPRequest& request, int64_t bytes) = 0;
};

}  // namespace platform::net
