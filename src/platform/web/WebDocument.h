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
#include "platform/net/URLError.h"
#include "platform/net/URLRequest.h"
#include "platform/web/DOMLibrary.h"
#include "platform/web/PageFrames.h"
#include "platform/web/PageTimers.h"
#include "platform/web/UIWebViewDelegate.h"
#include "platform/web/WebSocket.h"
#include "platform/web/WindowServices.h"
#include "platform/web/XMLHttpRequest.h"

namespace platform::net {
class URLConnection;
class URLResponse;
}

namespace platform::web {

class WebDocument;
class StorageSession;
class WebStorageBinding;

// How a page asked to navigate: through `location`, by a link it followed,
// or by a form it submitted.
enum class PageNavigation { Assign, Replace, Reload, Link, Form };

// What a document asks of the web view that shows it: navigations, the
// history entries of the document, the screen.
class WebDocumentHost {
public:
    virtual ~WebDocumentHost() = default;
    // A navigation the page asked for, its target resolved against the document's URL.
    virtual void documentAskedToNavigate(WebDocument& document, net::URLRequest request, PageNavigation kind) = 0;
    // `history.length`, and the state of the entry shown (JSON text, "" for none).
    virtual size_t historyLength() const { return 1; }
    virtual std::string historyState() const { return ""; }
    // pushState / replaceState: a new or replaced entry of this document at
    // `url` (nothing: the document's URL). Answers a failure's text, or nothing.
    virtual std::optional<std::string> changeHistory(WebDocument& document, std::string stateJSON,
                                                     std::optional<foundation::URL> url, bool replace);
    // history.go(delta), after the current task.
    virtual void traverseHistory(WebDocument& document, int delta) {
        (void)document;
        (void)delta;
    }
    // The page's viewport in points, and the screen's scale.
    struct Viewport {
        double width = 375;
        double height = 667;
        double scale = 2;
    };
    virtual Viewport viewport() const { return {}; }
    // The page's alert, confirm or prompt, while its script waits (see
    // UIWebViewDelegate). Without a host that shows it: nothing (Cancel).
    virtual std::optional<std::string> runJavaScriptDialog(WebDocument& document, const JavaScriptDialog& dialog) {
        (void)document;
        (void)dialog;
        return std::nullopt;
    }
    // The view's sessionStorage (null: each document has its own).
    virtual std::shared_ptr<StorageSession> storageSession() { return nullptr; }
    // The screen the view is on, in points: its size upright (as a phone's
    // web view tells it, whatever the rotation) and the interface's rotation
    // in degrees (0, 90, 180 or 270).
    struct Screen {
        double width = 375;
        double height = 667;
        int angle = 0;
    };
    virtual Screen screen() const { return {}; }
};

// One committed document of a web view: its URL and the JavaScript context
// made for it on the web views' shared machine (a realm of its own), whose
// global object is the document's window. The context holds:
//   the DOM                   `document` and every interface of the DOM, the
//                             realm's own (page/Bindings.js): a page may change
//                             its interfaces; no other document sees it
//   window, self              the global object, an event target ("Window")
//   navigator, screen facts   the agent the document was fetched with;
//                             innerWidth, innerHeight, devicePixelRatio
//   location, history         the document's URL (assigning navigates; a new
//                             fragment moves within the document and fires
//                             "hashchange"); history entries with
//                             pushState, replaceState, back, forward, go
//   console                   log, info, debug (info), warn (warning), error
//                             (error) and the rest, to the process log as
//                             "console.<level>: <text>"
//   setTimeout, setInterval,  timers on the main run loop's clock, clamped and
//   clearTimeout, clearInterval bounded as browsers do (PageTimers.h); a closed
//                             document's timers never fire
//   requestAnimationFrame     frames at 60 Hz on the same clock (PageFrames.h),
//                             paused while the web view is not in a window
//   XMLHttpRequest            asynchronous loads through the URL loading system
//                             (XMLHttpRequest.h)
//   WebSocket                 ws: connections off the main thread (WebSocket.h)
//   alert, confirm, prompt    through the host, bounded (WindowServices.h);
//   open, crypto, languages   no new windows; randomness from the system
//   localStorage,             per origin, kept on disk; per origin and web
//   sessionStorage            view (WebStorage.h)
// The document's tree lives in the DOM engine's own context (DOMLibrary);
// the page sees it only through its realm's objects. Link clicks, form
// submissions and script elements the page inserts reach the native side
// through the document's hooks. A closed document's loads are cancelled and
// its sockets closed: nothing of them calls back into it, and its tree goes
// with its context.
// Every exception that reaches the engine's edge fires the window's "error"
// event and, unless a handler took it, is logged as a warning. Main thread only.
class WebDocument : public std::enable_shared_from_this<WebDocument> {
public:
    using Navigation = PageNavigation;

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
        bool noModule = false;
        bool async = false;
        bool defer = false;

        enum class Kind { Classic, Module, ImportMap, Data };
        // What the type makes of it: a classic script (a JavaScript MIME
        // type, or none), a module, an import map, or a data block.
        Kind kind() const;
        bool isJavaScript() const;
    };

    // `source` is HTML text when `html`, else plain text shown as it is.
    // `referrer`: the URL of the document the navigation came from, or "".
    static std::shared_ptr<WebDocument> create(foundation::URL url, std::string_view source, bool html,
                                               const std::string& userAgent, std::shared_ptr<DOMLibrary> library,
                                               std::weak_ptr<WebDocumentHost> host, std::string referrer = "");
    ~WebDocument();
    WebDocument(const WebDocument&) = delete;
    WebDocument& operator=(const WebDocument&) = delete;

    const foundation::URL& url() const { return url_; }
    // A move inside the document (a new fragment, a history entry): no new context.
    void setURL(foundation::URL url);
    // After a move to another fragment: "hashchange" at the window.
    void fireHashChange(const foundation::URL& oldURL, const foundation::URL& newURL);
    // After a move to another history entry of this document: "popstate".
    void firePopState();
    const std::shared_ptr<js::JSContext>& context() const { return context_; }
    // The engine's document object (DOMLibrary's context), never the page's.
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
    // Fetches the style sheets the document links (<link rel="stylesheet">),
    // whose rules then take part in the cascade; `done` runs when every one
    // has arrived or failed, at once when there are none. Sheets a page
    // inserts later are fetched as they come.
    void loadStyleSheets(std::function<void()> done);
    size_t pendingStyleSheetCount() const { return sheetLoads_.size(); }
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
    size_t pendingFrameCount() const { return frames_->pendingCount(); }
    // While its web view is in no window the document is hidden
    // (`document.hidden`, "visibilitychange") and runs no animation frame.
    void setFramesPaused(bool paused);
    bool framesPaused() const { return frames_->isPaused(); }
    // The web view's size or the screen's rotation may have changed: when the
    // viewport did, "resize" at the window and "change" at the media query
    // lists whose answer changed.
    void viewportMayHaveChanged();
    size_t pendingRequestCount() const;
    size_t openSocketCount() const;
    size_t pendingScriptCount() const { return scriptLoads_.size(); }

    // Module scripts (WebDocumentModules.cpp). A module script element's
    // graph starts loading at once; `async` ones run as soon as they are
    // ready, the others when `runModuleScript` is called, in order, once
    // `moduleScriptReady` says so. Answers the script's id, 0 when it is
    // nothing to run ("error" fired on a later turn).
    uint64_t prepareModuleScript(const Script& script, bool async);
    bool moduleScriptReady(uint64_t id) const;
    // `ready` runs once the script's graph is ready (at once when it is).
    void whenModuleScriptReady(uint64_t id, std::function<void()> ready);
    // Runs a ready script: "load" (external) or "error" (not fetched) at its
    // element; its errors go to the window.
    void runModuleScript(uint64_t id);
    // Registers the import map of a <script type="importmap">.
    void registerImportMap(const Script& script);
    // Starts the <link rel="modulepreload">s the parser made.
    void preloadModules();
    // `done` runs once no async module script or module preload is pending
    // (the window's "load" waits for them), at once when none is.
    void whenModulesSettled(std::function<void()> done);
    size_t pendingModuleCount() const { return moduleLoads_.size(); }
    // At most this many module fetches a document (its module map).
    static constexpr size_t kMostModules = 4096;

    // The page's alert, confirm or prompt through the host, within the
    // dialog bound (WindowServices.h); `dialog.origin` is filled in here.
    std::optional<std::string> runDialog(JavaScriptDialog dialog);
    bool dialogsSuppressed() const { return dialogs_.isSuppressed(); }

    // Only `create` makes one (make_shared needs the constructor public).
    class Token {
        friend class WebDocument;
        Token() = default;
    };
    WebDocument(Token, foundation::URL url, std::string userAgent, std::shared_ptr<DOMLibrary> library,
                std::weak_ptr<WebDocumentHost> host);

private:
    void installWindow(std::string_view source, bool html, const std::string& referrer);
    void installNetworking();
    void uncaught(const js::JSException& exception);
    js::JSValue makeWindowProperties();
    js::JSValue hook(std::string_view name, std::vector<js::JSValue> arguments) const;
    js::JSContext::NativeFunctions natives();
    js::JSResult callEngine(std::string_view operation, std::vector<js::JSValue> arguments) const;
    js::JSValue support(std::string_view operation, std::vector<js::JSValue> arguments) const;
    int64_t addTimer(const js::JSValue& callback, double delayMilliseconds, const js::JSValue& arguments,
                     bool repeats);
    void clearTimer(int64_t id);
    void fireTimer(const js::JSValue& callback, const js::JSValue& arguments);
    void requestNavigation(std::string_view target, Navigation kind);
    void submitForm(const std::string& method, std::string_view action, const std::string& body);
    void scriptInserted(const js::JSValue& element);
    void insertedScriptArrived(uint64_t id, const std::string& data, bool failed);
    void fetchStyleSheet(const js::JSValue& element, const std::string& href);
    void styleSheetArrived(uint64_t id, const std::string& data, bool failed);
    std::string urlPart(std::string_view part) const;
    js::JSContext::NativeFunctions moduleNatives();
    js::JSValue modules(std::string_view operation, std::vector<js::JSValue> arguments);
    std::string preparedClassicScript(std::string_view script, std::string_view baseURL);
    void fetchModule(const std::string& url, double id);
    void moduleArrived(uint64_t id, const std::shared_ptr<const net::URLResponse>& response, const std::string& data,
                       const std::optional<net::URLError>& error);
    js::JSValue compileModule(const std::string& text, const std::string& url);
    void moduleScriptBecameReady(uint64_t id);
    void modulePreloaded(uint64_t id, bool loaded);
    void moduleSettled();
    void postModuleFailure(double id);
    std::string urlWithPart(std::string_view part, std::string_view text) const;

    foundation::URL url_;
    std::string userAgent_;
    std::shared_ptr<DOMLibrary> library_;
    std::weak_ptr<WebDocumentHost> host_;
    std::shared_ptr<js::JSContext> context_;
    js::JSValue document_;
    js::JSValue hooks_;
    std::shared_ptr<PageTimers> timers_;
    std::shared_ptr<PageFrames> frames_;
    struct ScriptLoad {
        std::shared_ptr<net::URLConnection> connection;
        js::JSValue element;
        std::string url;
    };
    std::map<uint64_t, ScriptLoad> scriptLoads_;
    std::map<uint64_t, ScriptLoad> sheetLoads_;
    std::function<void()> sheetsDone_;
    uint64_t nextScriptLoad_ = 1;
    std::shared_ptr<XMLHttpRequestBinding> requests_;
    std::shared_ptr<WebSocketBinding> sockets_;
    struct ModuleScript {
        js::JSValue element;
        bool external = false;
        bool async = false;
        bool ready = false;
        std::function<void()> whenReady;
    };
    std::map<uint64_t, ModuleScript> moduleScripts_;
    std::map<uint64_t, ScriptLoad> moduleLoads_;
    std::map<uint64_t, js::JSValue> modulePreloads_;
    std::vector<std::function<void()>> modulesSettled_;
    uint64_t nextModuleScript_ = 1;
    size_t moduleFetches_ = 0;
    bool importInstalled_ = false;
    PageDialogBound dialogs_;
    std::shared_ptr<WebStorageBinding> storage_;
    bool closed_ = false;
};

}  // namespace platform::web
