#pragma once

#include <string>

#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/URLProtocol.h"

struct curl_slist;

namespace platform::net {

class HTTPURLResponse;

// The default loader's http and https part: one libcurl transfer on the
// loading thread. A redirect is not followed here: it is reported to the
// client as a new request (to http and https only), which the connection
// offers to the registered protocols again, so that a redirect to the
// application's own hosts is answered by them. Content encodings are decoded,
// cookies kept per the shared cookie storage's policy (those a redirect sets
// too). The response is handed on with the first byte of the body (or at the
// end for an empty body). A stored answer of the shared cache serves the
// request when its cache policy allows.
class HTTPURLProtocol : public URLProtocol {
public:
    static constexpr const char* className = "HTTPURLProtocol";

    using URLProtocol::URLProtocol;
    ~HTTPURLProtocol() override;

    // Schemes http and https.
    static bool canInitWithRequest(const URLRequest& request);

    void startLoading() override;
    void stopLoading() override;

private:
    static size_t onHeader(char* buffer, size_t size, size_t count, void* self);
    static size_t onBody(char* buffer, size_t size, size_t count, void* self);
    bool answerFromCache();
    std::optional<std::string> configure();
    void sendResponseOnce();
    // The status of the answer now read (0 before one).
    long responseCode() const;
    // The answer now read, as a response of the request's URL.
    std::shared_ptr<const HTTPURLResponse> answer() const;
    void completed(int curlCode);
    // The request a redirect answer leads to; an error when it leads nowhere allowed.
    void reportRedirect();
    void release();

    void* easy_ = nullptr;
    curl_slist* headerList_ = nullptr;
    std::string errorBuffer_;
    std::string statusVersion_;
    HTTPHeaderFields responseHeaders_;
    bool responseSent_ = false;
    // The answer's header block is a redirect: its body is dropped.
    bool redirecting_ = false;
};

}  // namespace platform::net
