#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/URL.h"
#include "platform/js/JSContext.h"
#include "platform/net/URLError.h"
#include "platform/net/URLResponse.h"

namespace platform::net {
class URLConnection;
}

namespace platform::web {

// `XMLHttpRequest` in one document's JavaScript context. Asynchronous only:
// each send is one load through the URL loading system (so the application's
// URL protocols answer it, and file URLs come from disk), with the URL
// resolved against the document's URL and the document's user agent. Its
// events run on the main run loop. The JavaScript object lives in the page;
// this side holds the loads by request number.
class XMLHttpRequestBinding : public std::enable_shared_from_this<XMLHttpRequestBinding> {
public:
    using BaseURL = std::function<foundation::URL()>;

    // Defines `XMLHttpRequest` in `context`. `baseURL` answers the document's
    // URL at the time of each `open`.
    static std::shared_ptr<XMLHttpRequestBinding> install(js::JSContext& context, BaseURL baseURL,
                                                          std::string userAgent);
    ~XMLHttpRequestBinding();

    // The document goes: every load is cancelled and nothing calls back.
    void close();
    size_t pendingCount() const { return loads_.size(); }

    // Only `install` makes one (make_shared needs the constructor public).
    class Token {
        friend class XMLHttpRequestBinding;
        Token() = default;
    };
    XMLHttpRequestBinding(Token, BaseURL baseURL, std::string userAgent);

private:
    js::JSValue start(js::JSContext& context, const js::JSContext::Arguments& arguments);
    void abort(int64_t id);
    void finished(int64_t id, const std::shared_ptr<const net::URLResponse>& response, const std::string& body,
                  const std::optional<net::URLError>& error);

    BaseURL baseURL_;
    std::string userAgent_;
    // The page's delivery function: (id, status, statusText, headers, body, responseURL, error).
    js::JSValue deliver_;
    std::map<int64_t, std::shared_ptr<net::URLConnection>> loads_;
    bool closed_ = false;
};

}  // namespace platform::web
