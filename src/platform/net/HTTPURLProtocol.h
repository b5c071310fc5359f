#pragma once

#include <string>

#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/URLProtocol.h"

struct curl_slist;

namespace platform::net {

// The default loader's http and https part: one libcurl transfer on the
// loading thread. Redirects are followed (to http and https only), content
// encodings decoded, cookies kept per the shared cookie storage's policy.
// The response is handed on with the first byte of the body (or at the end
// for an empty body), so it is the final one after redirects. A stored answer
// of the shared cache serves the request when its cache policy allows.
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
    void completed(int curlCode);
    void release();

    void* easy_ = nullptr;
    curl_slist* headerList_ = nullptr;
    std::string errorBuffer_;
    std::string statusVersion_;
    HTTPHeaderFields responseHeaders_;
    bool responseSent_ = false;
};

}  // namespace platform::net
