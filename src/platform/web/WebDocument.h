#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/js/JSContext.h"
#include "platform/web/HTMLDocument.h"
#include "platform/web/WebSocket.h"
#include "platform/web/XMLHttpRequest.h"

namespace platform::web {

// One committed document of a web view: its URL, what the parser found in it,
// and the JavaScript context made for it, whose global object is `window`.
// The context carries a small shim instead of a DOM:
//   window, self              the global object
//   navigator.userAgent       the agent the document was fetched with
//   document                  title (writable), readyState, URL, text, location
//   location                  href (assigning it navigates), assign, replace,
//                             reload, protocol, host, hostname, port, pathname,
//                             search, hash, origin
//   console                   log, info, debug (info), warn (warning), error
//                             (error) to the process log as "console.<name>: <text>"
//   setTimeout, setInterval,  timers on the main run loop's clock; a closed
//   clearTimeout, clearInterval document's timers never fire
//   XMLHttpRequest            asynchronous loads through the URL loading system
//                             (XMLHttpRequest.h)
//   WebSocket                 ws: connections off the main thread (WebSocket.h)
// A closed document's loads are cancelled and its sockets closed: nothing of
// them calls back into it.
// Every exception that reaches the engine's edge is logged as a warning and
// goes no further. Main thread only.
class WebDocument : public std::enable_shared_from_this<WebDocument> {
public:
    enum class Navigation { Assign, Replace, Reload };
    // A navigation the page asked for, its target resolved against the document's URL.
    using NavigationHandler = std::function<void(WebDocument& document, foundation::URL target, Navigation kind)>;

    static std::shared_ptr<WebDocument> create(foundation::URL url, HTMLDocument html, const std::string& userAgent,
                                               const std::shared_ptr<js::JSVirtualMachine>& machine,
                                               NavigationHandler handler);
    ~WebDocument();
    WebDocument(const WebDocument&) = delete;
    WebDocument& operator=(const WebDocument&) = delete;

    const foundation::URL& url() const { return url_; }
    // A move inside the document (a new fragment): no new context.
    void setURL(foundation::URL url) { url_ = std::move(url); }
    const HTMLDocument& html() const { return html_; }
    const std::shared_ptr<js::JSContext>& context() const { return context_; }

    // `document.title` as the page left it.
    std::string title() const;
    // "loading" while the document's scripts run, then "complete".
    std::string readyState() const;
    void setReadyState(std::string_view state);

    // Runs one script in the document's context; an exception is logged.
    void runScript(std::string_view script, std::string_view sourceURL, int startingLine = 1);

    // The document is no longer shown: its timers are cancelled and its
    // navigation requests are ignored.
    void close();
    bool isClosed() const { return closed_; }
    size_t pendingTimerCount() const { return timers_.size(); }
    size_t pendingRequestCount() const;
    size_t openSocketCount() const;

    // Only `create` makes one (make_shared needs the constructor public).
    class Token {
        friend class WebDocument;
        Token() = default;
    };
    WebDocument(Token, foundation::URL url, HTMLDocument html, NavigationHandler handler);

private:
    struct Timer {
        js::JSValue callback;
        js::JSValue arguments;
        bool repeats = false;
        foundation::RunLoop::TimerId runLoopTimer = 0;
    };

    void installShim(const std::string& userAgent);
    void installNetworking(const std::string& userAgent);
    js::JSContext::NativeFunctions natives();
    int64_t addTimer(const js::JSValue& callback, double delayMilliseconds, const js::JSValue& arguments,
                     bool repeats);
    void clearTimer(int64_t id);
    void fireTimer(int64_t id);
    void requestNavigation(std::string_view target, Navigation kind);
    std::string urlPart(std::string_view part) const;

    foundation::URL url_;
    HTMLDocument html_;
    NavigationHandler handler_;
    std::shared_ptr<js::JSContext> context_;
    js::JSValue document_;
    std::map<int64_t, Timer> timers_;
    int64_t nextTimerId_ = 1;
    std::shared_ptr<XMLHttpRequestBinding> requests_;
    std::shared_ptr<WebSocketBinding> sockets_;
    bool closed_ = false;
};

}  // namespace platform::web
