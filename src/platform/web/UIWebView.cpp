/*
 * Implements a web view that turns navigations into loads of WebDocuments on the shared DOM
 * library's machine. navigate asks the delegate, moves within the shown document in place for
 * fragment moves, and otherwise replaces the current Load with one of a new id that fetches the
 * document or takes its inline HTML, then commits a document made under the page watchdog. After
 * commit, style sheets load, then scripts run in document order (fetched ones resume through
 * scriptArrived), then deferred scripts and modules, then finishParsing, settled modules,
 * finishLoading and a posted finish. Every asynchronous step carries its load id and checks
 * isCurrentLoad, so a load replaced, failed or abandoned meanwhile stops at its next step. History
 * is a vector of entries with a current index; entries sharing a nonzero document number belong to
 * one document and are moved between without a load.
 */
#include "platform/web/UIWebView.h"

#include <algorithm>
#include <atomic>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/StringUtils.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/js/JSContext.h"
#include "platform/net/URLConnection.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/web/HTMLDocument.h"
#include "platform/web/HTMLDocumentBounds.h"
#include "platform/web/PageWatchdog.h"
#include "platform/web/WebStorage.h"

namespace platform::web {

using namespace platform::foundation;
using net::URLConnection;
using net::URLError;
using net::URLRequest;
using net::URLResponse;

namespace {

constexpr const char* kBlankURL = "about:blank";
constexpr const char* kUserAgentDefault = "UserAgent";
constexpr const char* kUserAgentHeader = "User-Agent";
// One image view for each edge of the content, as the platform's web view has.
constexpr int kBounceShadowCount = 4;

// Views made after a test asks for held loads start holding.
struct TestDefaults {
    // Read by each view's constructor only, so changing it leaves existing views as they are.
    bool holdsLoads = false;
};

TestDefaults& testDefaults() { return *Instances::get<TestDefaults>(); }

URL blankURL() { return *URL::URLWithString(kBlankURL); }

// No response, as for inline or about: documents, counts as HTML, as does an empty MIME type or
// any type containing "html", such as application/xhtml+xml.
bool isHTML(const std::shared_ptr<const URLResponse>& response) {
    if (!response) return true;
    std::string type = toLower(response->MIMEType());
    return type.empty() || contains(type, "html");
}

}  // namespace

// The load under way: from the accepted navigation to did-finish or did-fail.
struct UIWebView::Load {
    Load(uint64_t id, Navigation navigation) : id(id), navigation(std::move(navigation)) {}

    // Compared with the id each callback captured; a newer load makes every callback of an older
    // one return without effect.
    uint64_t id;
    Navigation navigation;
    std::shared_ptr<URLConnection> connection;
    RunLoop::TimerId timeout = 0;
    // Set once the document is made and shown: before that a same-document move interrupts this
    // load, after it endDocument fails it along with the page.
    bool committed = false;
    // Set by finishScripts when the view holds loads; the finish then waits for finishHeldLoad or
    // failHeldLoad.
    bool held = false;
    // The document's script elements, as the parser left them.
    std::vector<WebDocument::Script> scripts;
    // Index of the next script to handle, kept across fetches so runScripts resumes where it
    // stopped; 0 also marks the first pass, which preloads modules.
    size_t nextScript = 0;
    // What runs once the others have (classic `defer` scripts and modules
    // that are not `async`, in document order), and the element whose
    // script is being fetched.
    struct Deferred {
        WebDocument::Script script;
        // The id prepareModuleScript gave; 0 marks a classic defer script, fetched in its turn.
        uint64_t module = 0;
    };
    std::vector<Deferred> deferred;
    size_t nextDeferred = 0;
    // Tells scriptArrived whether to resume the deferred list or the main list.
    bool deferredPhase = false;
    // The element of the script being fetched, handed to runScript when its source arrives.
    js::JSValue fetching;

    // Resetting load_ is how every load ends, and here its fetch and its timeout timer are
    // cancelled with it.
    ~Load() {
        if (connection) connection->cancel();
        RunLoop::cancelInMain(timeout);
    }
};

namespace {
std::atomic<size_t> liveWebViews{0};
}

UIWebView::UIWebView(uikit::CGRect frame)
    : UIView(frame), library_(DOMLibrary::shared()), holdsLoads_(testDefaults().holdsLoads) {
    ++liveWebViews;
}

// The load goes first, cancelling its fetch and timer, then the shown document is closed.
UIWebView::~UIWebView() {
    --liveWebViews;
    load_.reset();
    if (document_) document_->close();
}

size_t UIWebView::liveCount() { return liveWebViews.load(); }

std::shared_ptr<UIWebView> UIWebView::self() { return std::static_pointer_cast<UIWebView>(shared_from_this()); }

// Builds the subviews once, on first need from scrollView or navigate: the scroll view fills the
// view, a content view with a double-tap recognizer fills the scroll view, and the shadow image
// views are added after it.
void UIWebView::assemble() {
    if (assembled_) return;
    assembled_ = true;
    scrollView_ = uikit::UIScrollView::create(bounds());
    addSubview(scrollView_);
    addFillConstraintsForSubview(scrollView_);
    auto content = uikit::UIView::create(scrollView_->bounds());
    scrollView_->addSubview(content);
    scrollView_->addFillConstraintsForSubview(content);
    auto doubleTap = std::make_shared<uikit::UITapGestureRecognizer>();
    doubleTap->setNumberOfTapsRequired(2);
    content->addGestureRecognizer(doubleTap);
    for (int i = 0; i < kBounceShadowCount; ++i) scrollView_->addSubview(std::make_shared<uikit::UIImageView>());
}

std::shared_ptr<uikit::UIScrollView> UIWebView::scrollView() {
    assemble();
    return scrollView_;
}

// --- user agent -------------------------------------------------------------------

std::string UIWebView::platformUserAgent() {
    return "Mozilla/5.0 (Linux; x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148";
}

// Order of choice: the custom agent, then the "UserAgent" user default, then the platform string.
std::string UIWebView::userAgent() const {
    if (customUserAgent_) return *customUserAgent_;
    auto registered = UserDefaults::standard().stringForKey(kUserAgentDefault);
    return registered ? *registered : platformUserAgent();
}

// --- the document shown -------------------------------------------------------------

std::shared_ptr<WebDocument> UIWebView::makeDocument(URL url, std::string_view source, bool html) {
    // The end handler holds the view weakly, so a watchdog call after the view is gone does
    // nothing.
    std::shared_ptr<WebDocumentHost> host = self();
    // A document made with no load under way, such as the blank or the ended page, has no
    // referrer.
    std::string referrer = load_ ? load_->navigation.referrer : std::string();
    std::weak_ptr<UIWebView> weak = self();
    PageWatchdog::EndHandler end = [weak](const js::JSContext* context, const std::string& reason) {
        if (auto view = weak.lock()) view->endDocument(context, reason);
    };
    auto watchdog = PageWatchdog::instance();
    // The parse runs before the document can be watched.
    PageWatchdog::Making making(url.absoluteString(), end);
    // If the parse throws, Making's destructor still runs as the exception leaves, and commit
    // turns the exception into a failed load.
    auto document = WebDocument::create(std::move(url), source, html, userAgent(), library_, host, std::move(referrer));
    watchdog->watch(document, std::move(end));
    // Frames run only while the view is in a window; didMoveToWindow keeps this in step later.
    document->setFramesPaused(!window());
    return document;
}

void UIWebView::didMoveToWindow() {
    uikit::UIView::didMoveToWindow();
    if (document_) document_->setFramesPaused(!window());
}

void UIWebView::layoutSubviews() {
    uikit::UIView::layoutSubviews();
    if (document_) document_->viewportMayHaveChanged();
}

// Reached through makeDocument's end handler; acts only while the ended context is still the shown
// document's, since the view may have moved on.
void UIWebView::endDocument(const js::JSContext* context, const std::string& reason) {
    if (!document_ || document_->context().get() != context) return;
    // Keeps the view alive while failLoad calls the delegate.
    auto keep = self();
    URL ended = document_->url();
    // The load of the page ends with it; a load of the next page goes on.
    if (load_ && load_->committed) {
        failLoad(URLError(URLError::Code::Unknown, "The page was ended: " + reason, ended));
    }
    // The delegate called by failLoad may have navigated or shown another document, so the check
    // is made again before replacing it.
    if (!document_ || document_->context().get() != context) return;
    document_->close();
    // Reason and URL are escaped, so neither can add markup to the error page.
    std::string page = str("<title>Page ended</title><p>This page was ended: ", HTMLDocument::escape(reason),
                           ".</p><p>", HTMLDocument::escape(ended.absoluteString()), "</p>");
    // Made through makeDocument, so the error page is watched too; it goes into neither history
    // nor request_.
    document_ = makeDocument(blankURL(), page, true);
    document_->finishParsing();
    document_->finishLoading();
    if (auto delegate = delegate_.lock()) delegate->webViewDidEndDocument(*this);
}

const std::shared_ptr<WebDocument>& UIWebView::document() const {
    // Makes an empty about:blank document on first use, even from const accessors, so every reader
    // finds a document.
    if (!document_) {
        document_ = const_cast<UIWebView*>(this)->makeDocument(blankURL(), "", true);
        document_->finishParsing();
        document_->finishLoading();
    }
    return document_;
}

std::string UIWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    js::JSResult result = document()->context()->evaluate(script);
    const js::JSValue& value = result.value();
    // An empty string also when the script throws or yields anything else, e.g. an object gives
    // "".
    if (result.threw() || !(value.isString() || value.isNumber() || value.isBoolean())) return {};
    return value.toString();
}

std::shared_ptr<js::JSContext> UIWebView::javaScriptContext() const { return document()->context(); }
URL UIWebView::documentURL() const { return document()->url(); }
std::string UIWebView::documentTitle() const { return document()->title(); }
std::string UIWebView::documentText() const { return document()->text(); }
std::vector<std::string> UIWebView::documentTextLines(size_t most) const {
    return cutLines(document()->textLines(), most);
}
std::vector<std::string> UIWebView::documentLinks() const { return document()->links(); }
std::string UIWebView::documentReadyState() const { return document()->readyState(); }

std::string UIWebView::statusText() const {
    // A non-string global "status" gives an empty string.
    js::JSValue status = document()->context()->globalObject().get("status");
    return status.isString() ? status.toString() : std::string();
}

// --- navigation ---------------------------------------------------------------------

void UIWebView::loadRequest(const URLRequest& request) {
    Navigation navigation{HistoryEntry{request, std::nullopt}, UIWebViewNavigationType::Other};
    // The request's Referer header becomes the referrer; with none, it is empty.
    navigation.referrer = request.valueForHTTPHeaderField("Referer").value_or("");
    navigate(std::move(navigation));
}

void UIWebView::loadHTMLString(const std::string& html, const std::optional<URL>& baseURL) {
    // With no base URL the document is about:blank; the HTML rides in the entry, so navigate shows
    // it on the next turn with no fetch.
    navigate(Navigation{HistoryEntry{URLRequest(baseURL.value_or(blankURL())), html}, UIWebViewNavigationType::Other});
}

void UIWebView::reload() {
    // Does nothing before any request was shown.
    if (!request_ || history_.empty()) return;
    HistoryEntry entry = history_[historyIndex_];
    entry.request.setCachePolicy(net::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    // A POST entry reloads as a form resubmission; either type makes recordHistory overwrite the
    // current entry instead of adding one.
    bool post = entry.request.httpMethod() == "POST";
    navigate(Navigation{std::move(entry), post ? UIWebViewNavigationType::FormResubmitted
                                                : UIWebViewNavigationType::Reload});
}

void UIWebView::stopLoading() { abandonLoad(); }

void UIWebView::goBack() {
    if (canGoBack()) traverse(-1);
}

void UIWebView::goForward() {
    if (canGoForward()) traverse(1);
}

void UIWebView::traverse(int delta) {
    auto keep = self();
    // A delta of 0 reloads; a target outside the history does nothing.
    if (delta == 0) {
        reload();
        return;
    }
    auto target = static_cast<std::ptrdiff_t>(historyIndex_) + delta;
    if (target < 0 || target >= static_cast<std::ptrdiff_t>(history_.size())) return;
    auto index = static_cast<size_t>(target);
    const HistoryEntry& entry = history_[index];
    auto shown = document_;
    // With no load under way, a target entry with the shown entry's nonzero document number is a
    // move inside the document: e.g. entries #a and #b of document 3, going back from #b sets #a
    // and fires popstate now, hashchange on the next turn.
    if (shown && !load_ && entry.document != 0 && entry.document == history_[historyIndex_].document) {
        URL oldURL = shown->url();
        URL newURL = entry.request.url();
        historyIndex_ = index;
        request_ = entry.request;
        shown->setURL(newURL);
        shown->firePopState();
        if (oldURL.fragment() != newURL.fragment()) {
            std::weak_ptr<WebDocument> weak = shown;
            RunLoop::main().post([weak, oldURL, newURL] {
                if (auto document = weak.lock()) document->fireHashChange(oldURL, newURL);
            });
        }
        return;
    }
    HistoryEntry load = entry;
    // Loaded anew: the document number is cleared so commit gives a fresh one, and historyIndex
    // makes recordHistory overwrite this entry.
    load.document = 0;
    navigate(Navigation{std::move(load), UIWebViewNavigationType::BackForward, false, index});
}

bool UIWebView::clickLink(std::string_view href) {
    // href is resolved against the shown document's URL, else read as absolute; an unusable href
    // returns false before any click.
    auto url = URL::URLWithString(href, documentURL());
    if (!url) url = URL::URLWithString(href);
    if (!url) return false;
    auto keep = self();
    auto shown = document();
    // While clicking_ is set, a link navigation the document asks for is captured in clickedLink_
    // instead of posted, so its listeners can change or cancel it first.
    clicking_ = true;
    clickedLink_.reset();
    bool found = shown->clickLink(href);
    clicking_ = false;
    std::optional<URLRequest> followed = std::move(clickedLink_);
    clickedLink_.reset();
    if (found && !followed) return false;  // a listener cancelled the click
    // When no element matched, the resolved href is followed anyway.
    URLRequest request = followed.value_or(URLRequest(*url));
    return navigate(Navigation{HistoryEntry{std::move(request), std::nullopt}, UIWebViewNavigationType::LinkClicked});
}

bool UIWebView::typeIntoElement(std::string_view id, std::string_view text) {
    auto keep = self();
    return document()->typeIntoElement(id, text);
}

bool UIWebView::tapElement(std::string_view id) {
    auto keep = self();
    return document()->tapElement(id);
}

bool UIWebView::submitForm(const URLRequest& request) {
    return navigate(Navigation{HistoryEntry{request, std::nullopt}, UIWebViewNavigationType::FormSubmitted});
}

void UIWebView::documentAskedToNavigate(WebDocument& from, URLRequest request, PageNavigation kind) {
    // The link clickLink clicked: followed when the click is over.
    if (kind == WebDocument::Navigation::Link && clicking_ && &from == document_.get()) {
        if (!clickedLink_) clickedLink_ = std::move(request);
        return;
    }
    auto type = kind == WebDocument::Navigation::Link   ? UIWebViewNavigationType::LinkClicked
                : kind == WebDocument::Navigation::Form ? UIWebViewNavigationType::FormSubmitted
                                                        : UIWebViewNavigationType::Other;
    // The referrer never carries a fragment.
    std::string referrer = from.url().withFragment(std::nullopt).absoluteString();
    // A move to another fragment of the document shown happens at once, as in
    // a browser: the page reads its new location right after setting it.
    if (&from == document_.get() && !from.isClosed() && kind != WebDocument::Navigation::Reload &&
        isFragmentMove(request)) {
        Navigation navigation{HistoryEntry{std::move(request), std::nullopt}, type};
        navigation.replacesEntry = kind == WebDocument::Navigation::Replace;
        navigation.referrer = referrer;
        navigate(std::move(navigation));
        return;
    }
    // Asked on the next turn, never inside the script that asked.
    std::weak_ptr<UIWebView> weak = self();
    std::weak_ptr<const WebDocument> asking = from.weak_from_this();
    // The task does nothing if the view or the asking document is gone, closed, or no longer the
    // one shown.
    RunLoop::main().post([weak, asking, request = std::move(request), kind, type, referrer] {
        auto view = weak.lock();
        auto document = asking.lock();
        // Only the document shown may navigate its view.
        if (!view || !document || document != view->document_ || document->isClosed()) return;
        if (kind == WebDocument::Navigation::Reload) {
            view->reload();
            return;
        }
        Navigation navigation{HistoryEntry{request, std::nullopt}, type};
        navigation.replacesEntry = kind == WebDocument::Navigation::Replace;
        navigation.referrer = referrer;
        view->navigate(std::move(navigation));
    });
}

// At least 1, since a view with no history still shows a blank document.
size_t UIWebView::historyLength() const { return std::max<size_t>(history_.size(), 1); }

std::string UIWebView::historyState() const {
    if (historyIndex_ >= history_.size()) return "";
    return history_[historyIndex_].state.value_or("");
}

std::optional<std::string> UIWebView::changeHistory(WebDocument& from, std::string stateJSON, std::optional<URL> url,
                                                    bool replace) {
    // Only the shown document may change history, and only once there is some; otherwise nullopt
    // is returned, as on success.
    if (&from != document_.get() || history_.empty()) return std::nullopt;
    URL shown = from.url();
    URL target = url.value_or(shown);
    // Only within the document's origin (a file: document within file: URLs).
    bool sameOrigin = target.scheme() == shown.scheme() &&
                      (shown.isFileURL() || (target.host() == shown.host() && target.port() == shown.port()));
    if (!sameOrigin) {
        return "A history state object with URL '" + target.absoluteString() +
               "' cannot be created in a document with origin '" + shown.absoluteString() + "'.";
    }
    // The entry keeps the current entry's document number, so traverse later moves between them in
    // place.
    HistoryEntry entry{URLRequest(target), std::nullopt, history_[historyIndex_].document, std::move(stateJSON)};
    if (replace) {
        // Replacing keeps the current entry's inline HTML, so a reload of it still has its source.
        entry.html = history_[historyIndex_].html;
        history_[historyIndex_] = std::move(entry);
    } else {
        // A push drops every forward entry, as a new navigation does.
        history_.erase(history_.begin() + static_cast<std::ptrdiff_t>(historyIndex_) + 1, history_.end());
        history_.push_back(std::move(entry));
        historyIndex_ = history_.size() - 1;
    }
    request_ = history_[historyIndex_].request;
    from.setURL(target);
    return std::nullopt;
}

void UIWebView::traverseHistory(WebDocument& from, int delta) {
    // As in a browser, after the script that asked.
    std::weak_ptr<UIWebView> weak = self();
    std::weak_ptr<const WebDocument> asking = from.weak_from_this();
    RunLoop::main().post([weak, asking, delta] {
        auto view = weak.lock();
        auto document = asking.lock();
        if (view && document && document == view->document_ && !document->isClosed()) view->traverse(delta);
    });
}

std::shared_ptr<StorageSession> UIWebView::storageSession() {
    // Made on first use and kept for the view's life.
    if (!storageSession_) storageSession_ = std::make_shared<StorageSession>();
    return storageSession_;
}

WebDocumentHost::Viewport UIWebView::viewport() const {
    Viewport viewport;
    auto screen = uikit::UIScreen::mainScreen();
    uikit::CGRect area = bounds();
    // A view with no size yet takes the screen's bounds.
    if (area.size.width <= 0 || area.size.height <= 0) area = screen->bounds();
    if (area.size.width > 0) viewport.width = area.size.width;
    if (area.size.height > 0) viewport.height = area.size.height;
    // A screen that reports no scale counts as 2.
    viewport.scale = screen->scale().value_or(2);
    return viewport;
}

std::optional<std::string> UIWebView::runJavaScriptDialog(WebDocument& from, const JavaScriptDialog& dialog) {
    // Only the document shown asks its view's user.
    if (&from != document_.get()) return std::nullopt;
    auto keep = self();
    auto delegate = delegate_.lock();
    // With no delegate there is no answer.
    return delegate ? delegate->webViewRunJavaScriptDialog(*this, dialog) : std::nullopt;
}

WebDocumentHost::Screen UIWebView::screen() const {
    Screen screen;
    uikit::CGRect bounds = uikit::UIScreen::mainScreen()->bounds();
    if (bounds.size.width > 0 && bounds.size.height > 0) {
        // Width is the shorter side and height the longer, whatever the orientation: bounds of 800
        // by 400 give 400 by 800.
        screen.width = std::min(bounds.size.width, bounds.size.height);
        screen.height = std::max(bounds.size.width, bounds.size.height);
    }
    // Turned left, the interface's top is at the screen's right: 90 degrees.
    auto application = uikit::UIApplication::sharedApplication();
    // Portrait and any other orientation leave the angle as Screen sets it.
    switch (application ? application->statusBarOrientation() : uikit::UIInterfaceOrientation::Portrait) {
        case uikit::UIInterfaceOrientation::LandscapeRight: screen.angle = 90; break;
        case uikit::UIInterfaceOrientation::PortraitUpsideDown: screen.angle = 180; break;
        case uikit::UIInterfaceOrientation::LandscapeLeft: screen.angle = 270; break;
        default: break;
    }
    return screen;
}

bool UIWebView::navigate(Navigation navigation) {
    assemble();
    auto keep = self();
    // The delegate may veto any navigation, same-document moves included; nothing changes then and
    // false is returned.
    if (auto delegate = delegate_.lock()) {
        if (!delegate->webViewShouldStartLoadWithRequest(*this, navigation.entry.request, navigation.type)) {
            return false;
        }
    }
    if (isSameDocumentMove(navigation)) {
        // Another document on its way gives way; the shown document's own
        // load (its scripts, its finish) goes on, as in a browser.
        if (load_ && !load_->committed) interruptLoad();
        auto shown = document();
        URL oldURL = shown->url();
        URL newURL = navigation.entry.request.url();
        shown->setURL(newURL);
        request_ = navigation.entry.request;
        // The entry shares the shown entry's document number (0 with no history), which marks it
        // as the same document for traverse.
        navigation.entry.document = history_.empty() ? 0 : history_[historyIndex_].document;
        recordHistory(navigation);
        // As browsers do for a move to a fragment: "popstate" (the new entry
        // has no state) at once, "hashchange" after the task. Routers that
        // follow popstate alone (jQuery Mobile's) hear of the move.
        shown->firePopState();
        if (oldURL.fragment() != newURL.fragment()) {
            std::weak_ptr<WebDocument> weak = shown;
            RunLoop::main().post([weak, oldURL, newURL] {
                if (auto document = weak.lock()) document->fireHashChange(oldURL, newURL);
            });
        }
        return true;
    }
    // Any load under way ends first, reported to the delegate as cancelled.
    interruptLoad();
    // Ids only grow, so every callback of an earlier load fails isCurrentLoad.
    load_ = std::make_unique<Load>(++loadCounter_, std::move(navigation));
    // A timeout of 0 or less sets no timer.
    if (loadTimeout_ > 0) {
        std::weak_ptr<UIWebView> weak = self();
        uint64_t id = load_->id;
        load_->timeout = RunLoop::main().postAfter(Seconds(loadTimeout_), [weak, id] {
            auto view = weak.lock();
            if (!view || !view->isCurrentLoad(id)) return;
            // The timer has fired, so its id is cleared before failLoad destroys the load.
            view->load_->timeout = 0;
            view->failLoad(URLError(URLError::Code::TimedOut, "The request timed out.",
                                    view->load_->navigation.entry.request.url()));
        });
    }
    // An about: URL is an empty document of its own.
    if (!load_->navigation.entry.html && load_->navigation.entry.request.url().scheme() == "about") {
        load_->navigation.entry.html = "";
    }
    if (load_->navigation.entry.html) {
        // Shown on the next turn, as a fetched document would be.
        std::weak_ptr<UIWebView> weak = self();
        uint64_t id = load_->id;
        RunLoop::main().post([weak, id] {
            auto view = weak.lock();
            // Skipped if another load took over or this one already committed.
            if (!view || !view->isCurrentLoad(id) || view->load_->committed) return;
            const HistoryEntry& entry = view->load_->navigation.entry;
            view->showDocument(entry.request.url(), *entry.html, true);
        });
    } else {
        fetchDocument();
    }
    return true;
}

bool UIWebView::isSameDocumentMove(const Navigation& navigation) const {
    // Inline HTML, reloads, resubmissions and traversals always load; anything else is a move in
    // place when isFragmentMove holds.
    if (navigation.entry.html || navigation.type == UIWebViewNavigationType::Reload ||
        navigation.type == UIWebViewNavigationType::FormResubmitted || navigation.historyIndex) {
        return false;
    }
    return isFragmentMove(navigation.entry.request);
}

bool UIWebView::isFragmentMove(const URLRequest& request) const {
    // Needs a GET with a fragment, a shown request and a document; then URLs compare without
    // fragments, so page.html#b against a shown page.html#a or page.html is a move, while
    // page2.html#b is not.
    if (request.httpMethod() != "GET" || !request.url().fragment() || !request_ || !document_) return false;
    URL shown = document()->url();
    return shown.withFragment(std::nullopt) == request.url().withFragment(std::nullopt);
}

void UIWebView::recordHistory(const Navigation& navigation) {
    // A traversal overwrites its own entry; an index no longer in range falls through to the cases
    // below.
    if (navigation.historyIndex && *navigation.historyIndex < history_.size()) {
        historyIndex_ = *navigation.historyIndex;
        history_[historyIndex_] = navigation.entry;
        return;
    }
    // A replace, a reload or a resubmission overwrites the current entry; any other navigation
    // drops forward entries and appends.
    bool replaces = navigation.replacesEntry || navigation.type == UIWebViewNavigationType::Reload ||
                    navigation.type == UIWebViewNavigationType::FormResubmitted;
    if (replaces && !history_.empty()) {
        history_[historyIndex_] = navigation.entry;
        return;
    }
    if (!history_.empty()) history_.erase(history_.begin() + static_cast<std::ptrdiff_t>(historyIndex_) + 1, history_.end());
    history_.push_back(navigation.entry);
    historyIndex_ = history_.size() - 1;
}

void UIWebView::fetchDocument() {
    URLRequest request = load_->navigation.entry.request;
    // The User-Agent is set on a copy; the history entry keeps the request as asked.
    request.setValue(userAgent(), kUserAgentHeader);
    std::weak_ptr<UIWebView> weak = self();
    uint64_t id = load_->id;
    // Held by the load, so ending the load cancels the fetch.
    load_->connection = URLConnection::sendAsynchronousRequest(
        request, [weak, id](std::shared_ptr<const URLResponse> response, std::string data, std::optional<URLError> error) {
            if (auto view = weak.lock()) view->documentArrived(id, response, data, error);
        });
}

void UIWebView::documentArrived(uint64_t loadId, const std::shared_ptr<const URLResponse>& response,
                                const std::string& data, const std::optional<URLError>& error) {
    // A response for a load no longer current is dropped.
    if (!isCurrentLoad(loadId)) return;
    load_->connection.reset();
    const URL& requested = load_->navigation.entry.request.url();
    if (error) {
        // The error's own failing URL is reported when it has one, else the URL asked for.
        failLoad(URLError(error->code(), error->localizedDescription(), error->failingURL().value_or(requested)));
        return;
    }
    // After redirects the document is where it came from.
    URL url = response ? response->url() : requested;
    showDocument(url, data, isHTML(response));
}

void UIWebView::showDocument(URL url, std::string_view data, bool html) {
    if (html) {
        // HTML past the document bounds fails the load before any parse, and the shown document
        // stays.
        if (auto error = HTMLDocumentBounds::check(data, url)) {
            failLoad(*error);
            return;
        }
    }
    commit(std::move(url), data, html);
}

void UIWebView::commit(URL url, std::string_view source, bool html) {
    auto keep = self();
    // Kept because the delegate calls below may start another load and replace load_.
    uint64_t id = load_->id;
    std::shared_ptr<WebDocument> made;
    try {
        made = makeDocument(url, source, html);
    } catch (const HTMLDocumentBounds::Exceeded& exceeded) {
        failLoad(URLError(URLError::Code::CannotParseResponse, exceeded.what(), url));
        return;
    } catch (const std::exception& failure) {
        // The watchdog ended its parse or its window's script: the load fails, the document shown stays.
        failLoad(URLError(URLError::Code::CannotParseResponse, failure.what(), url));
        return;
    }
    // Set only after the document is made: a throw above leaves the old document, request_ and
    // history as they were.
    load_->committed = true;
    if (document_) document_->close();
    document_ = std::move(made);
    // Copied from the document; runScripts works through this copy.
    load_->scripts = document_->scripts();
    request_ = load_->navigation.entry.request;
    // Every committed document gets a fresh nonzero number, so entries of different loads never
    // count as one document.
    load_->navigation.entry.document = ++documentCounter_;
    recordHistory(load_->navigation);

    auto context = document_->context();
    NotificationCenter::defaultCenter().post(UIWebViewDidCreateJavaScriptContextNotification, keep);
    // The notification and each delegate call may navigate; after each, a changed load ends this
    // commit's work.
    if (!isCurrentLoad(id)) return;
    if (auto delegate = delegate_.lock()) delegate->webViewDidCreateJavaScriptContext(*this, context);
    if (!isCurrentLoad(id)) return;
    if (auto delegate = delegate_.lock()) delegate->webViewDidStartLoad(*this);
    if (!isCurrentLoad(id)) return;
    // Scripts wait for the style sheets the document links, as in a browser.
    std::weak_ptr<UIWebView> weak = self();
    document_->loadStyleSheets([weak, id] {
        if (auto view = weak.lock(); view && view->isCurrentLoad(id)) view->runScripts(id);
    });
}

void UIWebView::runScripts(uint64_t loadId) {
    auto keep = self();
    // The document of this load: the scripts may navigate or evaluate, never commit.
    auto document = document_;
    // Module preloads start on the first pass only, not when resuming after a fetched script.
    if (load_->nextScript == 0) document->preloadModules();
    // A script may navigate and replace the load, so the loop checks its id before each script.
    while (isCurrentLoad(loadId) && load_->nextScript < load_->scripts.size()) {
        WebDocument::Script script = load_->scripts[load_->nextScript++];
        switch (script.kind()) {
            case WebDocument::Script::Kind::ImportMap: document->registerImportMap(script); continue;
            case WebDocument::Script::Kind::Module: {
                // Modules are deferred unless async; their graphs load meanwhile.
                uint64_t id = document->prepareModuleScript(script, script.async);
                if (id && !script.async) load_->deferred.push_back({script, id});
                continue;
            }
            case WebDocument::Script::Kind::Data: continue;
            case WebDocument::Script::Kind::Classic: break;
        }
        // Browsers that run modules skip the fallbacks for those that do not.
        if (script.noModule) continue;
        // Only a classic script with src, defer and no async waits for the deferred phase; defer
        // on an inline script is ignored, and it runs now.
        if (script.src && script.defer && !script.async) {
            load_->deferred.push_back({script, 0});
            continue;
        }
        if (fetchScript(loadId, script)) return;  // goes on when the script has arrived
    }
    if (!isCurrentLoad(loadId)) return;
    load_->deferredPhase = true;
    runDeferredScripts(loadId);
}

void UIWebView::runDeferredScripts(uint64_t loadId) {
    auto keep = self();
    auto document = document_;
    std::weak_ptr<UIWebView> weak = self();
    while (isCurrentLoad(loadId) && load_->nextDeferred < load_->deferred.size()) {
        Load::Deferred entry = load_->deferred[load_->nextDeferred];
        if (entry.module) {
            // A module not loaded yet suspends the list; its ready callback resumes here with
            // nextDeferred unchanged, so the same entry is tried again.
            if (!document->moduleScriptReady(entry.module)) {
                document->whenModuleScriptReady(entry.module, [weak, loadId] {
                    if (auto view = weak.lock(); view && view->isCurrentLoad(loadId)) view->runDeferredScripts(loadId);
                });
                return;
            }
            ++load_->nextDeferred;
            document->runModuleScript(entry.module);
            continue;
        }
        // Advanced before the fetch, so scriptArrived resumes at the following entry.
        ++load_->nextDeferred;
        if (fetchScript(loadId, entry.script)) return;
    }
    if (!isCurrentLoad(loadId)) return;
    load_->scripts.clear();
    load_->deferred.clear();
    // finishParsing may run page code that navigates, hence the check after it.
    document->finishParsing();
    if (!isCurrentLoad(loadId)) return;
    // The window's "load" waits for async modules and module preloads.
    document->whenModulesSettled([weak, loadId] {
        if (auto view = weak.lock(); view && view->isCurrentLoad(loadId)) view->finishScripts(loadId);
    });
}

void UIWebView::finishScripts(uint64_t loadId) {
    auto keep = self();
    // finishLoading runs on the document first; only a load still current then waits held or posts
    // its finish.
    document_->finishLoading();
    if (!isCurrentLoad(loadId)) return;
    if (holdsLoads_) {
        load_->held = true;
        return;
    }
    scheduleFinish(loadId);
}

// Runs an inline script at once (false); fetches a "src" one and answers true:
// the scripts go on when it has arrived.
bool UIWebView::fetchScript(uint64_t loadId, const WebDocument::Script& script) {
    auto document = document_;
    if (!script.src) {
        // An inline script is named after the document's URL.
        document->runScript(script.text, document->url().absoluteString(), script.element);
        return false;
    }
    auto url = URL::URLWithString(*script.src, document->url());
    // An empty or unresolvable src is logged and skipped, and the scripts go on.
    if (script.src->empty() || !url) {
        Log::warning(str("Script source \"", *script.src, "\" of ", document->url(), " is no URL; skipped"));
        return false;
    }
    URLRequest request(*url);
    request.setValue(userAgent(), kUserAgentHeader);
    std::weak_ptr<UIWebView> weak = self();
    URL scriptURL = *url;
    load_->fetching = script.element;
    load_->connection = URLConnection::sendAsynchronousRequest(
        request, [weak, loadId, scriptURL](std::shared_ptr<const URLResponse>, std::string data,
                                           std::optional<URLError> error) {
            if (auto view = weak.lock()) view->scriptArrived(loadId, scriptURL, data, error);
        });
    return true;
}

void UIWebView::scriptArrived(uint64_t loadId, const URL& url, const std::string& data,
                              const std::optional<URLError>& error) {
    if (!isCurrentLoad(loadId)) return;
    load_->connection.reset();
    if (error) {
        // A failed fetch is only logged; the remaining scripts still run.
        Log::warning(str("Script ", url, " of ", document_->url(), " could not be loaded: ", *error));
    } else {
        document_->runScript(data, url.absoluteString(), load_->fetching);
    }
    // The script may have navigated; a current load resumes in the list it came from.
    if (!isCurrentLoad(loadId)) return;
    if (load_->deferredPhase) {
        runDeferredScripts(loadId);
    } else {
        runScripts(loadId);
    }
}

void UIWebView::scheduleFinish(uint64_t loadId) {
    std::weak_ptr<UIWebView> weak = self();
    // The finish comes on a later turn of the main run loop, not in the call that ended the
    // scripts.
    RunLoop::main().post([weak, loadId] {
        if (auto view = weak.lock()) view->finishLoad(loadId);
    });
}

void UIWebView::finishLoad(uint64_t loadId) {
    if (!isCurrentLoad(loadId)) return;
    auto keep = self();
    // Cleared before the delegate hears, so a navigation it starts is a new load that this one
    // does not cancel.
    load_.reset();
    if (auto delegate = delegate_.lock()) delegate->webViewDidFinishLoad(*this);
}

void UIWebView::failLoad(URLError error) {
    auto keep = self();
    // Cleared before the report for the same reason; keep holds the view in case the delegate
    // drops it.
    load_.reset();
    if (auto delegate = delegate_.lock()) delegate->webViewDidFailLoadWithError(*this, error);
}

void UIWebView::abandonLoad() { load_.reset(); }

void UIWebView::interruptLoad() {
    if (!load_) return;
    URL interrupted = load_->navigation.entry.request.url();
    failLoad(URLError(URLError::Code::Cancelled, "cancelled", std::move(interrupted)));
    // A navigation started from the report gives way to the one that interrupted.
    abandonLoad();
}

bool UIWebView::isCurrentLoad(uint64_t loadId) const { return load_ && load_->id == loadId; }

// --- test hooks -------------------------------------------------------------------

void UIWebView::setHoldsLoadsByDefault(bool holds) { testDefaults().holdsLoads = holds; }

bool UIWebView::isLoadHeld() const { return load_ && load_->held; }

bool UIWebView::finishHeldLoad() {
    if (!isLoadHeld()) return false;
    load_->held = false;
    // Posts the finish as an unheld load would.
    scheduleFinish(load_->id);
    return true;
}

bool UIWebView::failHeldLoad(std::optional<URLError> error) {
    if (!isLoadHeld()) return false;
    // With no error given, a generic one naming the shown document's URL.
    failLoad(error.value_or(URLError(URLError::Code::Unknown, "The load failed.", document()->url())));
    return true;
}

}  // namespace platform::web
