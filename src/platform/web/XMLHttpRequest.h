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

// The loads of one document's JavaScript context: `XMLHttpRequest`, and
// those of the window's `fetch`. Asynchronous only: each is one load through
// the URL loading system (so the application's URL protocols answer it, and
// file URLs come from disk), with the URL resolved against the document's URL
// and the document's user agent. Bodies are bytes both ways (an ArrayBuffer in
// the page), at most `kMaximumBodyBytes` each: a larger answer fails the load
// as a network error would. Answers arrive on the main run loop. The
// JavaScript objects live in the page; this side holds the loads by number.
class XMLHttpRequestBinding : public std::enable_shared_from_this<XMLHttpRequestBinding> {
public:
    using BaseURL = std::function<foundation::URL()>;
    static constexpr size_t kMaximumBodyBytes = 32 * 1024 * 1024;

    // Defines `XMLHttpRequest` in `context`. `baseURL` answers the document's
    // URL at the time of each `open`. `bodies(operation, ...)` is the window's
    // hook for the bodies only it can read or make ("extract" a Blob or
    // FormData, make a "blob" of an answer).
    static std::shared_ptr<XMLHttpRequestBinding> install(js::JSContext& context, BaseURL baseURL,
                                                          std::string userAgent, js::JSValue bodies);
    // The window script's natives for `fetch` and the byte APIs: resolveURL,
    // load(method, url, headers JSON, body, deliver) -> number, cancelLoad,
    // decodeUTF8(bytes, fatal) (null when fatal and broken), encodeUTF8(text).
    // `binding` answers the document's binding (null once it went).
    static js::JSContext::NativeFunctions windowNatives(std::function<std::shared_ptr<XMLHttpRequestBinding>()> binding);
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
    class BoundedLoad;
    struct Load {
        std::shared_ptr<net::URLConnection> connection;
        // (id, status, statusText, headers JSON, body ArrayBuffer, responseURL, error).
        js::JSValue deliver;
    };

    std::string resolve(const std::string& text) const;
    // Starts a load (arguments: method, url, headers JSON, body) and answers its number.
    int64_t start(const js::JSContext::Arguments& arguments, js::JSValue deliver);
    void abort(int64_t id);
    void finished(int64_t id, const std::shared_ptr<const net::URLResponse>& response, const std::string& body,
                  const std::optional<net::URLError>& error);
    void failLater(int64_t id, net::URLError error);

    BaseURL baseURL_;
    std::string userAgent_;
    // XMLHttpRequest's delivery function.
    js::JSValue deliver_;
    js::JSValue bodies_;
    std::map<int64_t, Load> loads_;
    int64_t nextId_ = 1;
    bool closed_ = false;
};

}  // namespace platform::web
