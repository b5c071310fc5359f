#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/net/URLError.h"
#include "platform/net/URLRequest.h"
#include "platform/uikit/UIView.h"
#include "platform/web/UIWebViewDelegate.h"
#include "platform/web/WebDocument.h"

namespace platform::js {
class JSContext;
}  // namespace platform::js

namespace platform::net {
class URLConnection;
class URLResponse;
}  // namespace platform::net

namespace platform::uikit {
class UIScrollView;
}

namespace platform::web {

// The platform's web view, headless. It fetches documents and their "src"
// scripts through the URL loading system (so the application's URL protocols
// answer them) with its own user agent, gives every committed document a new
// JavaScript context on the web views' shared machine, whose global object is
// `window` and whose `document` is the document's DOM (WebDocument), and runs
// the document's scripts in document order. Everything happens on the main
// thread; results of the loading thread arrive through the main run loop.
//
// One load: should-start (asked before every navigation: loadRequest, reload,
// back and forward, link clicks, form submissions and the page's own
// `location` changes, which are asked on the next turn) -> the document is
// fetched -> commit: the old document closes (its timers stop), the new
// context is made, didCreateJavaScriptContext and
// "UIWebViewDidCreateJavaScriptContextNotification" -> did-start -> the
// scripts (a script that throws is logged; a "src" script that cannot be
// fetched is logged and skipped) -> "DOMContentLoaded" -> `document.readyState`
// "complete" and "load" -> did-finish on the next turn of the run loop. A document that cannot be
// fetched, and a load that outlives the load time-out, end in did-fail with
// an error whose failing URL is the URL that was loaded; the document shown
// before stays. So does an HTML document over the bounds of
// HTMLDocumentBounds. A navigation started while another load is under way
// (accepted by should-start) replaces that load, which ends at once in
// did-fail with Cancelled ("cancelled", -999) naming its URL; stopLoading
// ends it silently. Every response that arrives
// is a document (an error status shows its page, as browsers do); a
// response that is not HTML shows as plain text.
class UIWebView : public uikit::UIView, public WebDocumentHost {
public:
    // Object: the web view, posted after each new document context is made.
    static constexpr const char* UIWebViewDidCreateJavaScriptContextNotification =
        "UIWebViewDidCreateJavaScriptContextNotification";

    // Use `create` (also for subclasses): the view's own subviews are put in
    // place there (or, failing that, on the first load or call of `scrollView`).
    explicit UIWebView(uikit::CGRect frame);
    ~UIWebView() override;
    // Web views alive now (any thread): what a leak check counts.
    static size_t liveCount();
    // A web view, or one of a subclass T made with (frame, args...), with its subviews in place.
    template <typename T = UIWebView, typename... Args>
    static std::shared_ptr<T> create(uikit::CGRect frame, Args&&... args) {
        auto view = std::make_shared<T>(frame, std::forward<Args>(args)...);
        static_cast<UIWebView&>(*view).assemble();
        return view;
    }

    // --- user agent ---
    // The engine's own agent, before any application registers one.
    static std::string platformUserAgent();
    // The agent this view sends: its custom agent when set, else the user
    // default "UserAgent" when registered, else the engine's own.
    std::string userAgent() const;
    const std::optional<std::string>& customUserAgent() const { return customUserAgent_; }
    void setCustomUserAgent(std::optional<std::string> agent) { customUserAgent_ = std::move(agent); }

    // --- delegate (weak) ---
    std::shared_ptr<UIWebViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIWebViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // --- loading ---
    // Navigation type Other. Should-start is asked before this returns.
    void loadRequest(const net::URLRequest& request);
    // Shows `html` as a document at `baseURL` (about:blank without one).
    void loadHTMLString(const std::string& html, const std::optional<foundation::URL>& baseURL);
    // Loads the current document again (Reload; FormResubmitted for a POST).
    void reload();
    // Ends the load under way silently; the document shown stays.
    void stopLoading();
    bool isLoading() const { return load_ != nullptr; }
    bool canGoBack() const { return historyIndex_ > 0; }
    bool canGoForward() const { return historyIndex_ + 1 < history_.size(); }
    void goBack();
    void goForward();
    // The request of the document shown; nothing before the first commit.
    const std::optional<net::URLRequest>& request() const { return request_; }

    // --- the document shown ---
    // Runs a script in the current document synchronously. Answers the
    // result's text for a string, number or boolean, else "" (also when it
    // threw; the exception is logged).
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    // The current document's context (a blank document's before the first load).
    std::shared_ptr<js::JSContext> javaScriptContext() const;
    // The current document's URL ("about:blank" before the first load).
    foundation::URL documentURL() const;
    std::string documentTitle() const;
    // The text a user reads in the document's body (no scripts, styles or
    // hidden elements), blanks collapsed, its blocks joined by spaces.
    std::string documentText() const;
    // The same text as drawn and listed: at most `most` lines, one per block,
    // each cut to kStatusLineLimit bytes (whole UTF-8 characters, "…" where cut).
    std::vector<std::string> documentTextLines(size_t most) const;
    // At most `most` of `lines`, each cut to kStatusLineLimit bytes (whole
    // UTF-8 characters, "…" where cut), control characters made blanks.
    static std::vector<std::string> cutLines(std::vector<std::string> lines, size_t most);
    std::vector<std::string> documentLinks() const;
    // The text the page left in `window.status` ("" when it set no text).
    // With no layout to write into, it is how a page shows changing lines.
    std::string statusText() const;
    // The status text as drawn: at most `most` lines, each cut to
    // kStatusLineLimit bytes (whole UTF-8 characters, "…" where cut).
    static constexpr size_t kStatusLineLimit = 200;
    std::vector<std::string> statusLines(size_t most) const;
    std::string documentReadyState() const;

    // --- presentation ---
    // The scroll view, a direct subview: content and indicator insets, offset,
    // deceleration rate. It holds the content view (with the double-tap zoom
    // recogniser) and the image views of the bounce shadows.
    std::shared_ptr<uikit::UIScrollView> scrollView();
    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool scales) { scalesPageToFit_ = scales; }

    // --- test hooks ---
    // A click on the document's first link whose "href" is `href` (as
    // written, or resolved): the page's click listeners run, and unless one
    // cancels the click, the link is followed (navigation type LinkClicked).
    // Without such a link, `href` resolved against the document's URL is
    // followed directly. False when `href` is no URL, the click was cancelled
    // or the navigation was refused.
    bool clickLink(std::string_view href);
    // A form submission: navigation type FormSubmitted.
    bool submitForm(const net::URLRequest& request);
    // A user typing into the document's text field of that id (an enabled,
    // writable input or text area): its value becomes `text`, then "input" and
    // "change" fire. False when the document has no such field.
    bool typeIntoElement(std::string_view id, std::string_view text);
    // A user's tap on the document's element of that id: a trusted click; unless
    // a listener cancels it, its default action runs (a link followed, a form
    // submitted, through should-start on a later turn). False when the document
    // has no such element or it is disabled.
    bool tapElement(std::string_view id);
    // A held load stops after its scripts, before did-finish, until the test
    // lets it finish or fail. Views made afterwards take the default.
    static void setHoldsLoadsByDefault(bool holds);
    void setHoldsLoads(bool holds) { holdsLoads_ = holds; }
    bool holdsLoads() const { return holdsLoads_; }
    bool isLoadHeld() const;
    // The held load goes on to did-finish (on the next turn); false when none is held.
    bool finishHeldLoad();
    // The held load fails with `error` (by default an unknown error naming the
    // document's URL); false when none is held.
    bool failHeldLoad(std::optional<net::URLError> error = std::nullopt);
    // A load that has not finished `seconds` after it began (run loop clock)
    // fails with TimedOut; 0 (the default) means no limit beyond the URL
    // loading system's own.
    void setLoadTimeout(double seconds) { loadTimeout_ = seconds; }
    double loadTimeout() const { return loadTimeout_; }

    // The page shown passed the memory limit (PageWatchdog.h) while `context`
    // was its document's: it goes, as when a phone's web view loses its content
    // process, and the view shows an error page in its place (title "Page
    // ended"); a load of that document still under way ends in did-fail.
    // The history and the request stay, so a reload brings the page back.
    void endDocument(const js::JSContext* context, const std::string& reason);

    std::string className() const override { return "UIWebView"; }
    // No page is laid out headless: a plain panel with the page's title and URL,
    // and below them the lines of its text and of its status text.
    void drawRect(uikit::UIGraphicsImageContext& context, uikit::CGRect rect) const override;
    // A phone's web view draws no frame while it is in no window: the
    // document's animation frames wait until it is shown again.
    void didMoveToWindow() override;
    // A new size is a new viewport for the page (media queries, "resize").
    void layoutSubviews() override;

private:
    struct HistoryEntry {
        HistoryEntry(net::URLRequest request, std::optional<std::string> html, uint64_t document = 0,
                     std::optional<std::string> state = std::nullopt)
            : request(std::move(request)), html(std::move(html)), document(document), state(std::move(state)) {}

        net::URLRequest request;
        // The text of a document shown with loadHTMLString.
        std::optional<std::string> html;
        // The document the entry belongs to (0: one to load), and the state a
        // page gave it with pushState or replaceState (JSON text).
        uint64_t document = 0;
        std::optional<std::string> state;
    };
    struct Navigation {
        Navigation(HistoryEntry entry, UIWebViewNavigationType type, bool replacesEntry = false,
                   std::optional<size_t> historyIndex = std::nullopt)
            : entry(std::move(entry)), type(type), replacesEntry(replacesEntry), historyIndex(historyIndex) {}

        HistoryEntry entry;
        UIWebViewNavigationType type;
        // location.replace: the new document takes the current history entry.
        bool replacesEntry;
        // Back and forward: the history entry shown by the new document.
        std::optional<size_t> historyIndex;
        // The document the navigation came from ("" for none): the new one's referrer.
        std::string referrer;
    };
    struct Load;

    void assemble();
    const std::shared_ptr<WebDocument>& document() const;
    std::shared_ptr<WebDocument> makeDocument(foundation::URL url, std::string_view source, bool html);
    bool navigate(Navigation navigation);
    bool isSameDocumentMove(const Navigation& navigation) const;
    void recordHistory(const Navigation& navigation);
    void fetchDocument();
    void documentArrived(uint64_t loadId, const std::shared_ptr<const net::URLResponse>& response,
                         const std::string& data, const std::optional<net::URLError>& error);
    // Commits the document, or fails the load when an HTML one is over a bound.
    void showDocument(foundation::URL url, std::string_view data, bool html);
    void commit(foundation::URL url, std::string_view source, bool html);
    void runScripts(uint64_t loadId);
    void runDeferredScripts(uint64_t loadId);
    void finishScripts(uint64_t loadId);
    bool fetchScript(uint64_t loadId, const WebDocument::Script& script);
    void scriptArrived(uint64_t loadId, const foundation::URL& url, const std::string& data,
                       const std::optional<net::URLError>& error);
    void scheduleFinish(uint64_t loadId);
    void finishLoad(uint64_t loadId);
    void failLoad(net::URLError error);
    void abandonLoad();
    // The load under way ends in did-fail with Cancelled: a new navigation replaces it.
    void interruptLoad();
    bool isCurrentLoad(uint64_t loadId) const;
    bool isFragmentMove(const net::URLRequest& request) const;
    // Moves to another history entry: within the document shown ("popstate",
    // and "hashchange" for a new fragment), else by loading it.
    void traverse(int delta);
    std::shared_ptr<UIWebView> self();

    // What the document shown asks of its view.
    void documentAskedToNavigate(WebDocument& document, net::URLRequest request, PageNavigation kind) override;
    size_t historyLength() const override;
    std::string historyState() const override;
    std::optional<std::string> changeHistory(WebDocument& document, std::string stateJSON,
                                             std::optional<foundation::URL> url, bool replace) override;
    void traverseHistory(WebDocument& document, int delta) override;
    Viewport viewport() const override;
    std::optional<std::string> runJavaScriptDialog(WebDocument& document, const JavaScriptDialog& dialog) override;
    std::shared_ptr<StorageSession> storageSession() override;
    Screen screen() const override;

    std::weak_ptr<UIWebViewDelegate> delegate_;
    std::optional<std::string> customUserAgent_;
    std::shared_ptr<DOMLibrary> library_;
    // The view's sessionStorage: its documents' across navigations, gone with it.
    std::shared_ptr<StorageSession> storageSession_;
    // While clickLink dispatches its click, the link the page's click follows.
    bool clicking_ = false;
    std::optional<net::URLRequest> clickedLink_;
    mutable std::shared_ptr<WebDocument> document_;
    std::optional<net::URLRequest> request_;
    std::vector<HistoryEntry> history_;
    size_t historyIndex_ = 0;
    uint64_t documentCounter_ = 0;
    std::unique_ptr<Load> load_;
    uint64_t loadCounter_ = 0;
    std::shared_ptr<uikit::UIScrollView> scrollView_;
    bool assembled_ = false;
    bool scalesPageToFit_ = true;
    bool holdsLoads_ = false;
    double loadTimeout_ = 0;
};

}  // namespace platform::web
