#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/foundation/URL.h"
#include "platform/js/JSContext.h"

namespace platform::web {

class WebSocketClient;
class WebSocketClientDelegate;

// `WebSocket` in one document's JavaScript context, on `WebSocketClient`.
// Each socket sends the document's origin in its Origin header, as a browser
// does ("file://" for a file page); its events run on the main run loop. The
// document's sockets close when it goes. A document has at most
// `kMaxOpenSockets` open at once: a further one fails (error, then close
// 1006) as a browser's does when it runs out, and the first is logged, so one
// page cannot take the descriptors every page and file needs.
class WebSocketBinding : public std::enable_shared_from_this<WebSocketBinding> {
public:
    using BaseURL = std::function<foundation::URL()>;

    static std::shared_ptr<WebSocketBinding> install(js::JSContext& context, BaseURL baseURL, std::string userAgent);
    ~WebSocketBinding();

    // The origin a page at `url` sends: "scheme://host[:port]" for http and
    // https, "file://" for a file, else "null".
    static std::string originOf(const foundation::URL& url);

    // The document goes: every socket is closed ("going away") and nothing calls back.
    void close();
    size_t openCount() const { return sockets_.size(); }
    static constexpr size_t kMaxOpenSockets = 32;

    class Token {
        friend class WebSocketBinding;
        Token() = default;
    };
    WebSocketBinding(Token, BaseURL baseURL, std::string userAgent);

private:
    class SocketDelegate;
    struct Socket {
        std::shared_ptr<WebSocketClient> client;
        std::shared_ptr<SocketDelegate> delegate;
    };

    js::JSValue open(js::JSContext& context, const std::string& url);
    void deliver(int64_t id, const std::string& kind, const std::vector<js::JSValue>& details);

    BaseURL baseURL_;
    std::string userAgent_;
    // The page's delivery function: (id, kind, ...details).
    js::JSValue deliver_;
    std::map<int64_t, Socket> sockets_;
    int64_t nextId_ = 1;
    bool closed_ = false;
    bool refusalLogged_ = false;
};

}  // namespace platform::web
