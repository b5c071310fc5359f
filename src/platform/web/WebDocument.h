#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/js/JSContext.h"
#include "platform/net/URLRequest.h"
#include "platform/web/DOMLibrary.h"
#include "platform/web/PageTimers.h"
#include "platform/web/WebSocket.h"
#include "platform/web/XMLHttpRequest.h"

namespace platform::net {
class URLConnection;
}

namespace platform::web {

// One committed document of a web view: its URL and the JavaScript context
// made for it on the web views' shared machine, whose global object is
// `window`. The context holds:
//   the DOM                   `document` (the document's tree, parsed from its
//                             source by the DOM library) and the DOM's
//                             interfaces (Node, Element, HTMLElement, Event,
//                             CustomEvent, ...); the window is an event target
//   window, self              the global object
//   navigator.userAgent       the agent the document was fetched with
//   location                  href (assigning it navigates), assign, replace,
//                             reload, protocol, host, hostname, port, pathname,
//                             search, hash, origin
//   console                   log, info, debug (info), warn (warning), error
//                             (error) to the process log as "console.<name>: <text>"
//   setTimeout, setInterval,  timers on the main run loop's clock, clamped and
//   clearTimeout, clearInterval bounded as browsers do (PageTimers.h); a closed
//                             document's timers never fire
//   XMLHttpRequest            asynchronous loads through the URL loading system
//                             (XMLHttpRequest.h)
//   WebSocket                 ws: connections off the main thread (WebSocket.h)
// Link clicks, form submissions and script elements the page inserts reach
// the native side through the document's hooks. A closed document's loads are
// cancelled and its sockets closed: nothing of them calls back into it, and
// its tree goes with its context.
// Every exception that reaches the engine's edge is logged as a warning and
// goes no further. Main thread only.
class WebDocument : public std::enable_shared_from_this<WebDocument> {
public:
    // How the page asked to navigate: through `location`, by a link it
    // followed, or by a form it submitted.
    enum class Navigation { Assign, Replace, Reload, Link, Form };
    // A navigation the page asked for, its target resolved against the document's URL.
    using NavigationHandler = std::function<void(WebDocument& document, net::URLRequest request, Navigation kind)>;

    // A script element of the document.
    struct Script {
        js::JSValue element;
        // The "src" attribute as written (trimmed); nothing for an inline script.
        std::optional<std::string> src;
        // The element's text ("" for most "src" scripts).
        std::string text;
        // The "type" attribute; without one, "text/" followed by a non-empty
        // "language" attribute; else "".
        std::string type;

        bool isJavaScript() const;
    };

    // `source` is HTML text when `html`, else plain text shown as it is.
    static std::shared_ptr<WebDocument> create(foundation::URL url, std::string_view source, bool html,
                                               const std::string& userAgent, std::shared_ptr<DOMLibrary> library,
                                               NavigationHandler handler);
    ~WebDocument();
    WebDocument(const WebDocument&) = delete;
    WebDocument& operator=(const WebDocument&) = delete;

    const foundation::URL& url() const { return url_; }
    // A move inside the document (a new fragment): no new context.
    void setURL(foundation::URL url);
    const std::shared_ptr<js::JSContext>& context() const { return context_; }
    // The DOM's document object.
    const js::JSValue& domDocument() const { return document_; }

    // `document.title` as the page left it.
    std::string title() const;
    // "loading" while the document's scripts run, then "interactive", then "complete".
    std::string readyState() const;
    // The text a user reads in the body (no scripts, styles or hidden elements),
    // one line per block, blanks collapsed.
    std::vector<std::string> textLines() const;
    // The same lines joined by spaces.
    std::string text() const;
    // The "href" of every link, in document order, as written.
    std::vector<std::string> links() const;

    // The script elements the parser made, in document order (none inside a
    // template's content or a noscript element).
    std::vector<Script> scripts() const;
    // Runs one script in the document's context, with `document.currentScript`
    // the element it came from; an exception is logged.
    void runScript(std::string_view script, std::string_view sourceURL, const js::JSValue& element = {});
    // The scripts have run: "interactive", then "DOMContentLoaded" at the
    // document (and the window).
    void finishParsing();
    // "complete", then "load" at the window.
    void finishLoading();
    // Clicks the first link whose "href" is `href` (as written, or resolved):
    // its listeners run, and unless one cancels the click, its default action
    // asks the handler to follow the link. False when there is no such link.
    bool clickLink(std::string_view href);
    // A user types `text` into the element of that id, an enabled, writable
    // input or text area: its value becomes the text, then "input" and "change"
    // fire. False when there is no such field.
    bool typeIntoElement(std::string_view id, std::string_view text);
    // A user taps the element of that id: a trusted click, whose default
    // action runs unless a listener cancels it. False when there is no such
    // element or it is disabled.
    bool tapElement(std::string_view id);

    // The document is no longer shown: its timers are cancelled, its loads end
    // and its navigation requests are ignored.
    void close();
    bool isClosed() const { return closed_; }
    size_t pendingTimerCount() const { return timers_->pendingCount(); }
    size_t pendingRequestCount() const;
    size_t openSocketCount() const;
    size_t pendingScriptCount() const { return scriptLoads_.size(); }

    // Only `create` makes one (make_shared needs the constructor public).
    class Token {
        friend class WebDocument;
        Token() = default;
    };
    WebDocument(Token, foundation::URL url, std::string userAgent, std::shared_ptr<DOMLibrary> library,
                NavigationHandler handler);

private:
    js::JSValue installShim();
    void installDOM(const js::JSValue& hooks, std::string_view source, bool html);
    void installNetworking();
    js::JSContext::NativeFunctions natives();
    js::JSValue support(std::string_view operation, std::vector<js::JSValue> arguments) const;
    int64_t addTimer(const js::JSValue& callback, double delayMilliseconds, const js::JSValue& arguments,
                     bool repeats);
    void clearTimer(int64_t id);
    void fireTimer(const js::JSValue& callback, const js::JSValue& arguments);
    void requestNavigation(std::string_view target, Navigation kind);
    void submitForm(const std::string& method, std::string_view action, const std::string& body);
    void scriptInserted(const js::JSValue& element);
    void insertedScriptArrived(uint64_t id, const std::string& data, bool failed);
    std::string urlPart(std::string_view part) const;

    foundation::URL url_;
    std::string userAgent_;
    std::shared_ptr<DOMLibrary> library_;
    NavigationHandler handler_;
    std::shared_ptr<js::JSContext> context_;
    js::JSValue document_;
    std::shared_ptr<PageTimers> timers_;
    struct ScriptLoad {
        std::shared_ptr<net::URLConnection> connection;
        js::JSValue element;
        std::string url;
    };
    std::map<uint64_t, ScriptLoad> scriptLoads_;
    uint64_t nextScriptLoad_ = 1;
    std::shared_ptr<XMLHttpRequestBinding> requests_;
    std::shared_ptr<WebSocketBinding> sockets_;
    bool closed_ = false;
};

}  // namespace platform::web
