/*
 * Keeps a web page's document as a tree in a shared engine library plus a window in the document's
 * own JavaScript realm. create builds the timers, frames and realm, parses the source into the
 * tree, runs the window script, joins tree and window through the hooks object the script returns,
 * and only then installs networking, which reads those hooks. Native functions and engine
 * callbacks hold the document only weakly and fall back to empty or zero answers once it is gone.
 * Scripts and style sheets inserted by the page load asynchronously and are tracked by id in maps,
 * so an answer for an erased entry or a closed document is dropped. close, which the destructor
 * also calls, tears all of this down once.
 */
#include "platform/web/WebDocument.h"

#include <cmath>
#include <stdexcept>
#include <unordered_set>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/js/JSString.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLConnection.h"
#include "platform/web/HTMLDocument.h"
#include "platform/web/HTMLDocumentBounds.h"
#include "platform/web/PageImages.h"
#include "platform/web/PageObject.h"
#include "platform/web/PageWatchdog.h"
#include "platform/web/XMLParsing.h"
#include "platform/web/WebStorage.h"

// Exported by the engine, though absent from its public headers.
extern "C" void JSGlobalContextSetUnhandledRejectionCallback(JSGlobalContextRef context, JSObjectRef function,
                                                             JSValueRef* exception);

namespace platform::web {

namespace scripts {
// The URL classes (core-js, bundled by the build), which a realm runs when
// its page first names them.
std::string_view urlLibrary();
// The web APIs a realm installs when its page first names one (page/Modules.entry.js).
std::string_view domPageModules();
}  // namespace scripts

using namespace platform::foundation;
using js::JSContext;
using js::JSValue;

namespace {

// Header name under which the user agent is set on the script and style sheet requests this
// document sends.
constexpr const char* kUserAgentField = "User-Agent";
// Style sheets: how many a document fetches, and how large each may be.
constexpr size_t kMostStyleSheets = 64;
// 1024 * 1024 = 1048576 bytes; a larger sheet is handed to the engine as failed, with empty text.
constexpr size_t kLargestStyleSheet = 1024 * 1024;
// Where the window's script leaves its install function, taken away at once.
constexpr std::string_view kInstallName = "__kestranePage";

// A missing argument reads as 0, so traverse called with no argument passes a delta of 0 to the
// host.
double argumentNumber(const JSContext::Arguments& arguments, size_t index) {
    return index < arguments.size() ? arguments[index].toNumber() : 0;
}

// Reads an array-like value by its length property, converting each element with toString;
// anything that is not an object gives an empty list.
std::vector<std::string> stringsOf(const JSValue& array) {
    std::vector<std::string> out;
    if (!array.isObject()) return out;
    auto count = static_cast<uint32_t>(array.get("length").toNumber());
    for (uint32_t i = 0; i < count; ++i) out.push_back(array.get(i).toString());
    return out;
}

// A script element as the engine describes it (Engine.js, scriptRecord).
WebDocument::Script scriptOf(const JSValue& record) {
    // src is kept only when it is a string; an absent or non-string src leaves the optional empty,
    // which marks an inline script.
    JSValue src = record.get("src");
    WebDocument::Script script{record.get("element"), src.isString() ? std::optional(src.toString()) : std::nullopt,
                               record.get("text").toString(), record.get("type").toString()};
    // The three flags are read with toBool, so a missing one counts as false.
    script.noModule = record.get("noModule").toBool();
    script.async = record.get("async").toBool();
    script.defer = record.get("defer").toBool();
    return script;
}

}  // namespace

// Defers entirely to HTMLDocument's type check on the script's type attribute.
bool WebDocument::Script::isJavaScript() const { return HTMLDocument::isJavaScriptType(type); }

// The default host only moves the document's URL, ignoring the state and the replace flag; nullopt
// means no failure, which the changeHistory native turns into an empty string.
std::optional<std::string> WebDocumentHost::changeHistory(WebDocument& document, std::string stateJSON,
                                                         std::optional<URL> url, bool replace) {
    (void)stateJSON;
    (void)replace;
    if (url) document.setURL(*url);
    return std::nullopt;
}

// Only stores the members; the timers, frames, realm, tree and hooks are all made afterwards by
// create.
WebDocument::WebDocument(Token, URL url, std::string userAgent, std::shared_ptr<DOMLibrary> library,
                         std::weak_ptr<WebDocumentHost> host)
    : url_(std::move(url)), userAgent_(std::move(userAgent)), library_(std::move(library)), host_(std::move(host)) {}

// A null library falls back to the shared one. The exception handler is set before installWindow
// so errors thrown while the window starts reach uncaught, and installNetworking must follow
// installWindow because it reads hooks_. An exception from installWindow leaves create, so no
// document is returned.
std::shared_ptr<WebDocument> WebDocument::create(URL url, std::string_view source, bool html,
                                                 const std::string& userAgent, std::shared_ptr<DOMLibrary> library,
                                                 std::weak_ptr<WebDocumentHost> host, std::string referrer) {
    if (!library) library = DOMLibrary::shared();
    auto document = std::make_shared<WebDocument>(Token{}, std::move(url), userAgent, library, std::move(host));
    // Timer and frame callbacks capture only a weak pointer, so the services the document owns
    // never keep it alive.
    std::weak_ptr<WebDocument> weak = document;
    document->timers_ = PageTimers::create(
        [weak](const JSValue& callback, const JSValue& arguments) {
            if (auto self = weak.lock()) self->fireTimer(callback, arguments);
        },
        [weak] {
            auto self = weak.lock();
            // Once the document is gone the URL callback answers an empty string.
            return self ? self->url_.absoluteString() : std::string();
        });
    document->frames_ = PageFrames::create(
        [weak](const JSValue& callback, double timeStamp) {
            auto self = weak.lock();
            // A frame callback is skipped after close and when the page passed something that is
            // not a function; the time stamp is handed to it as a number.
            if (self && !self->closed_ && callback.isFunction()) {
                callback.call({JSValue::fromNumber(*self->context_, timeStamp)});
            }
        },
        [weak] {
            auto self = weak.lock();
            return self ? self->url_.absoluteString() : std::string();
        },
        RunLoop::main().now());
    document->context_ = JSContext::create(library->machine(), "Window");
    // While the document lives its exceptions go through uncaught, which may dispatch the window's
    // error event; after that they are only logged.
    document->context_->setExceptionHandler([weak](JSContext&, const js::JSException& exception) {
        if (auto self = weak.lock()) {
            self->uncaught(exception);
        } else {
            Log::warning("JavaScript exception: " + exception.description());
        }
    });
    // Its parse is its own run, named after it.
    PageWatchdog::watchMade(document);
    // May throw HTMLDocumentBounds::Exceeded or std::runtime_error, which leave create unchanged.
    document->installWindow(source, html, referrer);
    document->installNetworking();
    return document;
}

// close returns at once when already closed, so an explicit close before destruction is not
// repeated.
WebDocument::~WebDocument() { close(); }

// The document's tree in the engine, then the window in the document's own
// realm (which reaches the tree through the engine's port), then the two
// joined: the engine calls the page through the window's hooks.
void WebDocument::installWindow(std::string_view source, bool html, const std::string& referrer) {
    JSContext& context = *context_;
    JSValue text = JSValue::fromString(context, source);
    // For HTML the source goes first and the third argument is null; otherwise the first argument
    // is an empty string and the source goes third. The URL and referrer always go second and
    // fourth.
    js::JSResult made = callEngine("createDocument", {html ? text : JSValue::fromString(context, ""),
                                                      JSValue::fromString(context, url_.absoluteString()),
                                                      html ? JSValue::null(context) : text,
                                                      JSValue::fromString(context, referrer)});
    if (made.threw()) {
        // The engine is asked whether the thrown value marks a parser limit; a non-empty answer
        // becomes HTMLDocumentBounds::Exceeded, any other failure a runtime_error carrying the
        // exception's description.
        std::string bound = support("parserBound", {made.exception()->value()}).toString();
        if (!bound.empty()) throw HTMLDocumentBounds::Exceeded(bound);
        throw std::runtime_error("The document cannot be made: " + made.exception()->description());
    }
    document_ = made.value();
    // The port comes from the finished tree and is handed to the window's install function below.
    JSValue port = support("port", {document_});
    context.evaluate(scripts::domPage(), "window");
    // Read and then removed at once, so the page's own scripts never see the install function
    // under that global name.
    JSValue install = context.global(kInstallName);
    context.removeGlobal(kInstallName);
    JSContext::NativeFunctions functions = natives();
    // fetch and the byte APIs load through the same binding as XMLHttpRequest.
    std::weak_ptr<WebDocument> weak = weak_from_this();
    // Requests are given a provider rather than the binding itself; after close, or once the
    // document is gone, it yields null.
    for (auto& function : XMLHttpRequestBinding::windowNatives([weak] {
             auto self = weak.lock();
             return self && !self->closed_ ? self->requests_ : nullptr;
         }))
        functions.push_back(std::move(function));
    JSValue native = context.makeObject(functions);
    // The storage session is asked of the host on each use, so it is null once the host is gone.
    storage_ = WebStorageBinding::create(url_, [host = host_] {
        auto view = host.lock();
        return view ? view->storageSession() : nullptr;
    });
    native.set("storage", storage_->natives(context));
    JSValue lazyGlobals = makeWindowProperties();
    // The install function receives the port, the global object, the native object, the user agent
    // and the lazy properties object, and must return an object of hooks; a throw or a non-object
    // aborts the document.
    js::JSResult installed = install.call({port, context.globalObject(), native, JSValue::fromString(context, userAgent_),
                                           lazyGlobals});
    if (installed.threw() || !installed.value().isObject()) {
        throw std::runtime_error("The window script does not start: " +
                                 (installed.threw() ? installed.exception()->description() : std::string("no hooks")));
    }
    hooks_ = installed.value();
    // The lazy names are read once per library, from the hooks of the first document made with it,
    // and shared by every later document.
    if (!library_->lazyGlobalNames()) {
        std::unordered_set<std::string> names;
        for (const std::string& name : stringsOf(hook("lazyNames", {}))) names.insert(name);
        library_->setLazyGlobalNames(std::move(names));
    }
    // Joins the tree to the hooks, through which the engine calls into the page from then on.
    support("connect", {document_, hooks_});
    JSValue rejection = hooks_.get("reportRejection");
    // When the hooks provide reportRejection it becomes the realm's unhandled rejection callback;
    // close later swaps it for the engine's "ignore" operation.
    if (rejection.isObject()) {
        JSGlobalContextSetUnhandledRejectionCallback(context.raw(), JSValueToObject(context.raw(), rejection.raw(), nullptr),
                                                     nullptr);
    }
}

// The object behind Window.prototype that answers the names of the DOM's
// interfaces the first time a page asks: the window's hooks build the
// interface and put it on the window, where the page finds it from then on.
namespace {
// Private data of each WindowProperties object. The document is weak so the object never keeps it
// alive; the library is held to read its names.
struct WindowPropertiesData {
    std::weak_ptr<WebDocument> document;
    std::shared_ptr<DOMLibrary> library;
};

// False until the library's lazy names are set, and for any object without data, so nothing counts
// as lazy before the first document's hooks are read.
bool isLazyGlobal(JSObjectRef object, JSStringRef name) {
    auto* data = static_cast<WindowPropertiesData*>(JSObjectGetPrivate(object));
    const auto& names = data ? data->library->lazyGlobalNames() : nullptr;
    return names && names->count(js::JSString::toUTF8(name)) > 0;
}
}  // namespace

// The class is built once per process, on first use, and shared by the WindowProperties objects of
// all documents.
JSValue WebDocument::makeWindowProperties() {
    static JSClassRef windowPropertiesClass = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "WindowProperties";
        definition.attributes = kJSClassAttributeNoAutomaticPrototype;
        // Answers presence from the name set alone, without building the interface.
        definition.hasProperty = [](JSContextRef, JSObjectRef object, JSStringRef name) {
            return isLazyGlobal(object, name);
        };
        // Returning null tells the engine the property is not here, so it goes on with its normal
        // lookup; that is the answer when the document is gone, the name is not lazy, or the
        // lazyGlobal hook threw or gave undefined.
        definition.getProperty = [](JSContextRef, JSObjectRef object, JSStringRef name, JSValueRef*) -> JSValueRef {
            auto* data = static_cast<WindowPropertiesData*>(JSObjectGetPrivate(object));
            auto document = data ? data->document.lock() : nullptr;
            if (!document || !isLazyGlobal(object, name)) return nullptr;
            JSValue made = document->hook("lazyGlobal", {JSValue::fromString(*document->context_, js::JSString::toUTF8(name))});
            return made.isEmpty() || made.isUndefined() ? nullptr : made.raw();
        };
        // Frees the data allocated with new below when the engine collects the object.
        definition.finalize = [](JSObjectRef object) { delete static_cast<WindowPropertiesData*>(JSObjectGetPrivate(object)); };
        return JSClassCreate(&definition);
    }();
    auto* data = new WindowPropertiesData{weak_from_this(), library_};
    JSObjectRef object = JSObjectMake(context_->raw(), windowPropertiesClass, data);
    return JSValue(context_, object);
}

// An empty JSValue comes back when no hooks are installed (before installWindow finishes, or after
// close clears them) and when the hook throws; callers read empty as having no answer.
JSValue WebDocument::hook(std::string_view name, std::vector<JSValue> arguments) const {
    if (hooks_.isEmpty()) return JSValue();
    js::JSResult result = hooks_.get(name).call(arguments);
    return result.threw() ? JSValue() : result.value();
}

// An exception no page code caught: the window's "error" event, and the log
// unless a handler took it.
void WebDocument::uncaught(const js::JSException& exception) {
    // Stays true when closed, without hooks, or without a thrown value, so those exceptions are
    // always logged.
    bool shown = true;
    if (!closed_ && !hooks_.isEmpty() && !exception.value().isEmpty()) {
        JSContext& context = *context_;
        JSValue answer = hook("reportException",
                              {exception.value(), JSValue::fromString(context, "Uncaught " + exception.message()),
                               JSValue::fromString(context, exception.sourceURL()),
                               JSValue::fromNumber(context, exception.line().value_or(0)),
                               JSValue::fromNumber(context, exception.column().value_or(0))});
        // A false answer means a page handler took the error and the log is skipped; an empty
        // answer, from a hook that threw, still logs.
        shown = answer.isEmpty() || answer.toBool();
    }
    if (shown) Log::warning("JavaScript exception: " + exception.description());
}

void WebDocument::installNetworking() {
    std::weak_ptr<WebDocument> weak = weak_from_this();
    auto baseURL = [weak] {
        auto self = weak.lock();
        // A document that went has no place of its own: no file or origin rights.
        return self ? self->url_ : *URL::URLWithString("about:blank");
    };
    // The bodies hook comes from the window script, hence the call order in create.
    requests_ = XMLHttpRequestBinding::install(*context_, baseURL, userAgent_, hooks_.get("bodies"));
    sockets_ = WebSocketBinding::install(*context_, baseURL, userAgent_);
}

// The Run scope lasts for the whole library call, so its work is counted against this document's
// realm.
js::JSResult WebDocument::callEngine(std::string_view operation, std::vector<JSValue> arguments) const {
    // The library's code runs for this document: its time and memory are the page's.
    js::JSVirtualMachine::Run run(*context_);
    return library_->operation(operation).call(arguments);
}

// Swallows the engine's exception and returns an empty JSValue; callers reading toBool or toString
// on it get their fallback.
JSValue WebDocument::support(std::string_view operation, std::vector<JSValue> arguments) const {
    js::JSResult result = callEngine(operation, std::move(arguments));
    return result.threw() ? JSValue() : result.value();
}

// Zero before networking is installed.
size_t WebDocument::pendingRequestCount() const { return requests_ ? requests_->pendingCount() : 0; }

size_t WebDocument::openSocketCount() const { return sockets_ ? sockets_->openCount() : 0; }

// Every native captures the document weakly and answers an empty string, zero or undefined once it
// is gone. Window service and module natives come first, then these, then the frame natives
// appended at the end.
JSContext::NativeFunctions WebDocument::natives() {
    std::weak_ptr<WebDocument> weak = weak_from_this();
    auto string = [](JSContext& context, const std::string& text) { return JSValue::fromString(context, text); };
    JSContext::NativeFunctions list = windowServiceNatives(weak);
    for (auto& function : moduleNatives()) list.push_back(std::move(function));
    list.insert(list.end(), {
        {"url", [weak, string](JSContext& context, const JSContext::Arguments&) {
             auto self = weak.lock();
             return string(context, self ? self->url_.absoluteString() : "");
         }},
        {"urlPart", [weak, string](JSContext& context, const JSContext::Arguments& arguments) {
             auto self = weak.lock();
             return string(context, self ? self->urlPart(argumentText(arguments, 0)) : "");
         }},
        {"navigate", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             // "replace", "reload" and "link" pick their kinds; any other string, including a
             // missing argument, means Assign.
             std::string kind = argumentText(arguments, 1);
             if (auto self = weak.lock()) {
                 self->requestNavigation(argumentText(arguments, 0), kind == "replace" ? Navigation::Replace
                                                                     : kind == "reload"  ? Navigation::Reload
                                                                     : kind == "link"    ? Navigation::Link
                                                                                         : Navigation::Assign);
             }
             return JSValue::undefined(context);
         }},
        {"submitForm", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             if (auto self = weak.lock()) {
                 self->submitForm(argumentText(arguments, 0), argumentText(arguments, 1), argumentText(arguments, 2));
             }
             return JSValue::undefined(context);
         }},
        {"scriptInserted", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             auto self = weak.lock();
             if (self && !arguments.empty()) self->scriptInserted(arguments[0]);
             return JSValue::undefined(context);
         }},
        {"withPart", [weak, string](JSContext& context, const JSContext::Arguments& arguments) {
             auto self = weak.lock();
             return string(context, self ? self->urlWithPart(argumentText(arguments, 0), argumentText(arguments, 1)) : "");
         }},
        {"historyLength", [weak](JSContext& context, const JSContext::Arguments&) {
             auto self = weak.lock();
             auto host = self ? self->host_.lock() : nullptr;
             // Without a host the history is said to hold one entry.
             return JSValue::fromNumber(context, static_cast<double>(host ? host->historyLength() : 1));
         }},
        {"historyState", [weak, string](JSContext& context, const JSContext::Arguments&) {
             auto self = weak.lock();
             auto host = self ? self->host_.lock() : nullptr;
             return string(context, host ? host->historyState() : "");
         }},
        {"changeHistory", [weak, string](JSContext& context, const JSContext::Arguments& arguments) {
             auto self = weak.lock();
             auto host = self ? self->host_.lock() : nullptr;
             // An empty string tells the page the change succeeded; any other text is the failure
             // message it reports.
             if (!self || !host || self->closed_) return string(context, "");
             std::optional<URL> target;
             // A true third argument means the history state changes with no URL; otherwise the
             // second argument is resolved against the document's URL, and an unresolvable one
             // fails before the host is asked.
             if (!(arguments.size() > 2 && arguments[2].toBool())) {
                 target = URL::URLWithString(argumentText(arguments, 1), self->url_);
                 if (!target) return string(context, "the URL is not valid.");
             }
             auto failure = host->changeHistory(*self, argumentText(arguments, 0), target,
                                                arguments.size() > 3 && arguments[3].toBool());
             return string(context, failure.value_or(""));
         }},
        {"traverse", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             auto self = weak.lock();
             auto host = self ? self->host_.lock() : nullptr;
             if (self && host && !self->closed_) {
                 // The delta is truncated to an int, so 1.7 steps become 1.
                 host->traverseHistory(*self, static_cast<int>(argumentNumber(arguments, 0)));
             }
             return JSValue::undefined(context);
         }},
        {"viewport", [weak](JSContext& context, const JSContext::Arguments&) {
             auto self = weak.lock();
             auto host = self ? self->host_.lock() : nullptr;
             // Without a host a value-initialized Viewport is reported; the page reads it as an
             // array of width, height and scale.
             WebDocumentHost::Viewport viewport = host ? host->viewport() : WebDocumentHost::Viewport{};
             JSValue list = JSValue::newArray(context);
             list.set(0, JSValue::fromNumber(context, viewport.width));
             list.set(1, JSValue::fromNumber(context, viewport.height));
             list.set(2, JSValue::fromNumber(context, viewport.scale));
             return list;
         }},
        {"screen", [weak](JSContext& context, const JSContext::Arguments&) {
             auto self = weak.lock();
             auto host = self ? self->host_.lock() : nullptr;
             WebDocumentHost::Screen screen = host ? host->screen() : WebDocumentHost::Screen{};
             JSValue list = JSValue::newArray(context);
             list.set(0, JSValue::fromNumber(context, screen.width));
             list.set(1, JSValue::fromNumber(context, screen.height));
             list.set(2, JSValue::fromNumber(context, screen.angle));
             return list;
         }},
        {"now", [](JSContext& context, const JSContext::Arguments&) {
             // Reads the main run loop's clock, which create also uses as the frames' origin, and
             // divides its count by 1e6.
             return JSValue::fromNumber(context, static_cast<double>(RunLoop::main().now().count()) / 1e6);
         }},
        {"styleSheetInserted", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             auto self = weak.lock();
             // The limit is on sheets still loading: once 64 are pending, further inserted sheets
             // are ignored without a log until some arrive.
             if (self && !arguments.empty() && self->sheetLoads_.size() < kMostStyleSheets) {
                 // The href is read through the engine's attribute operation on the inserted
                 // element.
                 self->fetchStyleSheet(arguments[0], self->support("attribute", {arguments[0],
                                                     JSValue::fromString(context, "href")}).toString());
             }
             return JSValue::undefined(context);
         }},
        {"report", [](JSContext& context, const JSContext::Arguments& arguments) {
             Log::warning("JavaScript exception: " + argumentText(arguments, 0));
             return JSValue::undefined(context);
         }},
        {"console", [](JSContext& context, const JSContext::Arguments& arguments) {
             // "warn" and "error" keep their own levels; every other console level is logged as
             // info.
             std::string level = argumentText(arguments, 0);
             std::string line = str("console.", level, ": ", argumentText(arguments, 1));
             if (level == "warn") {
                 Log::warning(line);
             } else if (level == "error") {
                 Log::error(line);
             } else {
                 Log::info(line);
             }
             return JSValue::undefined(context);
         }},
        {"addTimer", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             auto self = weak.lock();
             // Fewer than four arguments gives id 0, the same answer addTimer gives for a closed
             // document.
             if (!self || arguments.size() < 4) return JSValue::fromNumber(context, 0);
             int64_t id = self->addTimer(arguments[0], argumentNumber(arguments, 1), arguments[2],
                                         arguments[3].toBool());
             return JSValue::fromNumber(context, static_cast<double>(id));
         }},
        {"loadImage", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             auto self = weak.lock();
             if (!self || self->closed_) return JSValue::fromNumber(context, 0);
             // Image loads are keyed by the document's pointer, which close releases through
             // PageImages::release.
             return PageImages::of(self.get(), [weak] {
                 auto document = weak.lock();
                 return document ? document->url_ : *URL::URLWithString("about:blank");
             }, self->userAgent_).load(context, arguments);
         }},
        {"urlLibrary", [](JSContext& context, const JSContext::Arguments&) {
             // Evaluated without reporting, so a failure reaches neither uncaught nor the log; the
             // page just gets undefined.
             js::JSResult made = context.evaluateUnreported(scripts::urlLibrary(), "url");
             return made.threw() ? JSValue::undefined(context) : made.value();
         }},
        {"pageModules", [](JSContext& context, const JSContext::Arguments&) {
             js::JSResult made = context.evaluateUnreported(scripts::domPageModules(), "window-modules");
             // The module script evaluates to a function that is called once; a throw from either
             // step is rethrown into the page as an error.
             js::JSResult modules = made.threw() ? made : made.value().call({});
             if (modules.threw()) {
                 return context.throwError("The window's modules do not start: " + modules.exception()->description());
             }
             return modules.value();
         }},
        {"parseXML", [](JSContext& context, const JSContext::Arguments& arguments) {
             return parseXMLForPage(context, argumentText(arguments, 0));
         }},
        {"clearTimer", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             if (auto self = weak.lock()) self->clearTimer(static_cast<int64_t>(argumentNumber(arguments, 0)));
             return JSValue::undefined(context);
         }},
    });
    PageFrames::addNatives(list, frames_);
    return list;
}

// The tree's _address is updated with the URL so the page reads the same location the document
// holds.
void WebDocument::setURL(URL url) {
    url_ = std::move(url);
    document_.set("_address", JSValue::fromString(*context_, url_.absoluteString()));
}

void WebDocument::fireHashChange(const URL& oldURL, const URL& newURL) {
    if (closed_) return;
    // Holds a strong reference while page code runs, so the document outlives the hook even if
    // that code leads its owner to let it go.
    auto keep = shared_from_this();
    hook("hashChanged", {JSValue::fromString(*context_, oldURL.absoluteString()),
                         JSValue::fromString(*context_, newURL.absoluteString())});
}

void WebDocument::setFramesPaused(bool paused) {
    // Only a real change goes on: the frames pause or resume, the tree is marked hidden or not,
    // and visibilitychange fires on the document.
    if (closed_ || frames_->isPaused() == paused) return;
    frames_->setPaused(paused);
    auto keep = shared_from_this();
    document_.set("_kestraneHidden", JSValue::fromBool(*context_, paused));
    support("fire", {document_, JSValue::fromString(*context_, "visibilitychange")});
}

void WebDocument::viewportMayHaveChanged() {
    if (closed_) return;
    auto keep = shared_from_this();
    hook("viewportMayHaveChanged", {});
}

void WebDocument::firePopState() {
    if (closed_) return;
    auto keep = shared_from_this();
    hook("popState", {});
}

std::string WebDocument::title() const {
    JSValue title = document_.get("title");
    // A null or undefined title reads as an empty string.
    return title.isNullOrUndefined() ? std::string() : title.toString();
}

std::string WebDocument::readyState() const { return document_.get("readyState").toString(); }

std::vector<std::string> WebDocument::textLines() const { return stringsOf(support("visibleLines", {document_})); }

std::string WebDocument::text() const {
    std::string joined;
    // Lines are joined by single spaces, but no space is added while the result is still empty:
    // lines "", "a", "", "b" give "a  b".
    for (const std::string& line : textLines()) joined += (joined.empty() ? "" : " ") + line;
    return joined;
}

std::vector<std::string> WebDocument::links() const { return stringsOf(support("links", {document_})); }

std::vector<WebDocument::Script> WebDocument::scripts() const {
    std::vector<Script> scripts;
    JSValue records = support("scripts", {document_});
    // A non-object answer, including the empty value from a throwing engine call, gives no
    // scripts.
    auto count = records.isObject() ? static_cast<uint32_t>(records.get("length").toNumber()) : 0;
    for (uint32_t i = 0; i < count; ++i) scripts.push_back(scriptOf(records.get(i)));
    return scripts;
}

void WebDocument::runScript(std::string_view script, std::string_view sourceURL, const JSValue& element) {
    auto keep = shared_from_this();
    // currentScript points at the running element for the script's duration; an empty element
    // leaves it null.
    document_.set("_currentScript", element.isEmpty() ? JSValue::null(*context_) : element);
    // The exception handler logs what the script threw; nothing else stops.
    context_->evaluate(preparedClassicScript(script, sourceURL), sourceURL);
    document_.set("_currentScript", JSValue::null(*context_));
}

void WebDocument::finishParsing() {
    if (!closed_) support("finishParsing", {document_});
}

void WebDocument::finishLoading() {
    if (!closed_) support("finishLoading", {document_});
}

bool WebDocument::clickLink(std::string_view href) {
    auto keep = shared_from_this();
    return support("clickLink", {document_, JSValue::fromString(*context_, href)}).toBool();
}

bool WebDocument::typeIntoElement(std::string_view id, std::string_view text) {
    if (closed_) return false;
    auto keep = shared_from_this();
    return support("typeInto", {document_, JSValue::fromString(*context_, id), JSValue::fromString(*context_, text)})
        .toBool();
}

bool WebDocument::tapElement(std::string_view id) {
    if (closed_) return false;
    auto keep = shared_from_this();
    return support("tap", {document_, JSValue::fromString(*context_, id)}).toBool();
}

void WebDocument::close() {
    // The flag is set before anything is torn down, so callbacks arriving during teardown already
    // see a closed document.
    if (closed_) return;
    closed_ = true;
    timers_->close();
    frames_->close();
    // Cancels every pending load, so no script, sheet or module answer runs into a closing
    // document.
    cancelLoads(scriptLoads_);
    cancelLoads(sheetLoads_);
    cancelLoads(moduleLoads_);
    moduleScripts_.clear();
    modulePreloads_.clear();
    modulesSettled_.clear();
    // Dropped without being called, so a pending loadStyleSheets caller is never told the sheets
    // finished.
    sheetsDone_ = nullptr;
    if (requests_) requests_->close();
    if (sockets_) sockets_->close();
    PageImages::release(this);
    if (storage_) storage_->close();
    // The library keeps nothing of a closed document, nor calls into it.
    if (!document_.isEmpty()) support("release", {document_});
    // The engine holds the rejection callback as a root: one of the page's
    // would keep its realm alive for ever. The engine's own takes its place.
    if (!hooks_.isEmpty()) {
        JSValue ignore = library_->operation("ignore");
        JSGlobalContextSetUnhandledRejectionCallback(context_->raw(),
                                                     JSValueToObject(context_->raw(), ignore.raw(), nullptr), nullptr);
        // Clearing the hooks makes every later hook call answer empty.
        hooks_ = JSValue();
    }
}

int64_t WebDocument::addTimer(const JSValue& callback, double delayMilliseconds, const JSValue& arguments,
                              bool repeats) {
    // Zero, not a timer id, once the document is closed.
    return closed_ ? 0 : timers_->add(callback, delayMilliseconds, arguments, repeats);
}

void WebDocument::clearTimer(int64_t id) { timers_->clear(id); }

void WebDocument::fireTimer(const JSValue& callback, const JSValue& arguments) {
    if (closed_) return;
    auto keep = shared_from_this();
    if (callback.isFunction()) {
        std::vector<JSValue> list;
        // The arguments are read as an array-like value and passed to the callback in order.
        auto count = static_cast<uint32_t>(arguments.get("length").toNumber());
        for (uint32_t i = 0; i < count; ++i) list.push_back(arguments.get(i));
        callback.call(list);
    } else if (!callback.isUndefined()) {
        // setTimeout("code", delay): the text runs as a script.
        runScript(callback.toString(), url_.absoluteString());
    }
}

void WebDocument::requestNavigation(std::string_view target, Navigation kind) {
    auto host = host_.lock();
    if (closed_ || !host) return;
    // A reload requests the document's own URL and ignores the target string.
    if (kind == Navigation::Reload) {
        host->documentAskedToNavigate(*this, net::URLRequest(url_), kind);
        return;
    }
    // The target is resolved against the document first, then parsed alone; a string that fails
    // both is logged and dropped.
    auto resolved = URL::URLWithString(target, url_);
    if (!resolved) resolved = URL::URLWithString(target);
    if (!resolved) {
        Log::warning(str("The page asked to navigate to \"", target, "\", which is no URL"));
        return;
    }
    host->documentAskedToNavigate(*this, net::URLRequest(*resolved), kind);
}

void WebDocument::submitForm(const std::string& method, std::string_view action, const std::string& body) {
    auto host = host_.lock();
    if (closed_ || !host) return;
    auto target = URL::URLWithString(action, url_);
    if (!target) {
        Log::warning(str("A form's action \"", action, "\" is no URL; not submitted"));
        return;
    }
    // Only the exact string "POST" sends the body as a form-encoded POST; any other method sends
    // it as the target's query instead.
    if (method == "POST") {
        net::URLRequest request(*target);
        request.setHTTPMethod("POST");
        request.setValue("application/x-www-form-urlencoded", "Content-Type");
        request.setHTTPBody(body);
        host->documentAskedToNavigate(*this, std::move(request), Navigation::Form);
        return;
    }
    host->documentAskedToNavigate(*this, net::URLRequest(target->withQuery(body)), Navigation::Form);
}

void WebDocument::scriptInserted(const JSValue& element) {
    if (closed_) return;
    // The engine describes the element; its kind picks modules, import maps, data blocks or
    // classic scripts.
    JSValue record = support("scriptRecord", {element});
    Script script = scriptOf(record);
    switch (script.kind()) {
        case Script::Kind::Module: prepareModuleScript(script, true); return;
        case Script::Kind::ImportMap: registerImportMap(script); return;
        case Script::Kind::Data: return;
        case Script::Kind::Classic: break;
    }
    // Browsers that run modules skip the fallbacks for those that do not.
    if (script.noModule) return;
    JSValue src = record.get("src");
    if (!src.isString()) {
        // An inline script the page inserted runs at once, as in a browser.
        runScript(record.get("text").toString(), url_.absoluteString(), element);
        return;
    }
    auto url = URL::URLWithString(src.toString(), url_);
    // The lambda captures locals by reference and is used only within this call.
    auto fire = [&](const char* type) { support("fire", {element, JSValue::fromString(*context_, type)}); };
    // An empty or unresolvable src fires the element's error event without any request.
    if (src.toString().empty() || !url) {
        Log::warning(str("Script source \"", src.toString(), "\" of ", url_, " is no URL; skipped"));
        fire("error");
        return;
    }
    net::URLRequest request(*url);
    request.setValue(userAgent_, kUserAgentField);
    // One counter numbers both script and style sheet loads, so their ids never collide.
    uint64_t id = nextScriptLoad_++;
    std::weak_ptr<WebDocument> weak = weak_from_this();
    // The entry exists before the request is sent so the answer can find it. The connection is
    // stored afterwards only if the entry is still there, since an answer that already arrived has
    // erased it.
    scriptLoads_[id] = ScriptLoad{nullptr, element, url->absoluteString()};
    auto connection = net::URLConnection::sendAsynchronousRequest(
        request, [weak, id](std::shared_ptr<const net::URLResponse>, std::string data,
                            std::optional<net::URLError> error) {
            if (auto self = weak.lock()) self->insertedScriptArrived(id, data, error.has_value());
        });
    if (auto it = scriptLoads_.find(id); it != scriptLoads_.end()) it->second.connection = connection;
}

void WebDocument::loadStyleSheets(std::function<void()> done) {
    JSValue links = support("styleSheetLinks", {document_});
    // A non-object answer means no links, and done is called at once.
    auto count = links.isObject() ? static_cast<uint32_t>(links.get("length").toNumber()) : 0;
    if (count > kMostStyleSheets) {
        Log::warning(str(url_, " links ", count, " style sheets; the first ", kMostStyleSheets, " are read"));
        count = kMostStyleSheets;
    }
    for (uint32_t i = 0; i < count; ++i) {
        JSValue link = links.get(i);
        fetchStyleSheet(link.get("element"), link.get("href").toString());
    }
    // Nothing pending, including when every link was skipped, calls done immediately; otherwise
    // the last sheet to arrive calls it.
    if (sheetLoads_.empty()) {
        done();
        return;
    }
    sheetsDone_ = std::move(done);
}

void WebDocument::fetchStyleSheet(const JSValue& element, const std::string& href) {
    if (closed_) return;
    auto url = URL::URLWithString(href, url_);
    uint64_t id = nextScriptLoad_++;
    // The entry is recorded even for a bad href, so the failure posted below still counts toward
    // the pending sheets.
    sheetLoads_[id] = ScriptLoad{nullptr, element, url ? url->absoluteString() : href};
    if (!url || href.empty()) {
        Log::warning(str("Style sheet \"", href, "\" of ", url_, " is no URL; skipped"));
        std::weak_ptr<WebDocument> weak = weak_from_this();
        // The failure is reported on a later run loop turn, so loadStyleSheets has stored done
        // before it arrives.
        RunLoop::main().post([weak, id] {
            if (auto self = weak.lock()) self->styleSheetArrived(id, "", true);
        });
        return;
    }
    net::URLRequest request(*url);
    request.setValue(userAgent_, kUserAgentField);
    std::weak_ptr<WebDocument> weak = weak_from_this();
    auto connection = net::URLConnection::sendAsynchronousRequest(
        request, [weak, id](std::shared_ptr<const net::URLResponse> response, std::string data,
                            std::optional<net::URLError> error) {
            auto http = std::dynamic_pointer_cast<const net::HTTPURLResponse>(response);
            // An HTTP status of 400 or more counts as a failure; a response that is not HTTP fails
            // only with an error.
            bool failed = error.has_value() || (http && http->statusCode() >= 400);
            if (auto self = weak.lock()) self->styleSheetArrived(id, data, failed);
        });
    if (auto it = sheetLoads_.find(id); it != sheetLoads_.end()) it->second.connection = connection;
}

void WebDocument::styleSheetArrived(uint64_t id, const std::string& data, bool failed) {
    auto it = sheetLoads_.find(id);
    if (it == sheetLoads_.end() || closed_) return;
    // The entry is taken out before the engine runs, so reentrant page code never sees it as
    // pending.
    ScriptLoad load = std::move(it->second);
    sheetLoads_.erase(it);
    auto keep = shared_from_this();
    if (failed) {
        Log::warning(str("Style sheet ", load.url, " of ", url_, " could not be loaded"));
    } else if (data.size() > kLargestStyleSheet) {
        Log::warning(str("Style sheet ", load.url, " of ", url_, " is larger than ", kLargestStyleSheet,
                         " bytes; not read"));
        failed = true;
    }
    // A failed or oversized sheet reaches the engine as empty text with the failure flag set.
    support("styleSheetArrived", {load.element, JSValue::fromString(*context_, failed ? std::string() : data),
                                  JSValue::fromBool(*context_, failed)});
    if (sheetLoads_.empty() && sheetsDone_) {
        // Cleared before it is called, so done runs once and may itself start a new batch with a
        // new callback.
        auto done = std::move(sheetsDone_);
        sheetsDone_ = nullptr;
        done();
    }
}

void WebDocument::insertedScriptArrived(uint64_t id, const std::string& data, bool failed) {
    auto it = scriptLoads_.find(id);
    if (it == scriptLoads_.end() || closed_) return;
    ScriptLoad load = std::move(it->second);
    scriptLoads_.erase(it);
    auto keep = shared_from_this();
    if (failed) {
        Log::warning(str("Script ", load.url, " of ", url_, " could not be loaded"));
    } else {
        // The script runs with the element as currentScript and its resolved URL as source.
        runScript(data, load.url, load.element);
    }
    // Checked again because the script that just ran may have closed the document.
    if (!closed_) support("fire", {load.element, JSValue::fromString(*context_, failed ? "error" : "load")});
}

// The document's URL with one part replaced, as setting that part of
// `location` asks; "" when the result is no URL.
std::string WebDocument::urlWithPart(std::string_view part, std::string_view text) const {
    // Removes at most one leading prefix character, so "##a" keeps "#a".
    auto strip = [&](char prefix) {
        std::string_view value = text;
        if (!value.empty() && value.front() == prefix) value.remove_prefix(1);
        return std::string(value);
    };
    std::optional<URL> changed;
    if (part == "hash") {
        // A hash of "#top" and one of "top" both set the fragment "top".
        changed = url_.withFragment(strip('#'));
    } else if (part == "search") {
        std::string query = strip('?');
        // An empty search, "" or just "?", removes the query altogether.
        changed = url_.withQuery(query.empty() ? std::nullopt : std::optional<std::string_view>(query));
    } else if (part == "pathname") {
        std::string path = strip('/');
        // "x/y" and "/x/y" both become the path "/x/y", resolved against the document; the old
        // query and fragment are then put back.
        changed = URL::URLWithString("/" + path, url_);
        if (changed) changed = changed->withQuery(url_.query()).withFragment(url_.fragment());
    } else {
        // A protocol of "https:" becomes "https"; for any other part the scheme stays, cut at a
        // colon should it hold one.
        std::string scheme = part == "protocol" ? strip(':') : url_.scheme();
        size_t colon = scheme.find(':');
        if (colon != std::string::npos) scheme.resize(colon);
        std::string host = url_.host();
        std::string port = url_.port() ? std::to_string(*url_.port()) : "";
        if (part == "host") {
            std::string value(text);
            size_t split = value.rfind(':');
            // The text is split at its last colon: "h:8080" gives host "h" and port "8080", while
            // text without a colon keeps the current port.
            host = split == std::string::npos ? value : value.substr(0, split);
            port = split == std::string::npos ? port : value.substr(split + 1);
        } else if (part == "hostname") {
            host = text;
        } else if (part == "port") {
            port = text;
        } else if (part != "protocol") {
            // An unknown part has no URL to build and answers empty.
            return "";
        }
        // The URL is rebuilt from text with the current path, query and fragment, so an
        // unparseable result answers empty.
        std::string rebuilt = scheme + "://" + host + (port.empty() ? "" : ":" + port) + url_.percentEncodedPath();
        if (auto query = url_.query()) rebuilt += "?" + *query;
        if (auto fragment = url_.fragment()) rebuilt += "#" + *fragment;
        changed = URL::URLWithString(rebuilt);
    }
    return changed ? changed->absoluteString() : "";
}

std::string WebDocument::urlPart(std::string_view part) const {
    std::string scheme = url_.scheme();
    auto withPrefix = [](std::string_view prefix, const std::optional<std::string>& value) {
        // A missing or empty query or fragment gives an empty string rather than a bare "?" or
        // "#".
        return value && !value->empty() ? std::string(prefix) + *value : std::string();
    };
    if (part == "protocol") return scheme.empty() ? "" : scheme + ":";
    if (part == "host") return url_.hostAndPort();
    if (part == "hostname") return url_.host();
    if (part == "port") return url_.port() ? std::to_string(*url_.port()) : "";
    if (part == "pathname") {
        std::string path = url_.percentEncodedPath();
        // A URL with a host but no path reports "/" as its pathname.
        return path.empty() && !url_.host().empty() ? "/" : path;
    }
    if (part == "search") return withPrefix("?", url_.query());
    if (part == "hash") return withPrefix("#", url_.fragment());
    if (part == "origin") {
        // Only http, https and ftp URLs have a tuple origin here; every other scheme, and an
        // unknown part below, answers "null" or empty.
        if (scheme == "http" || scheme == "https" || scheme == "ftp") return scheme + "://" + url_.hostAndPort();
        return "null";
    }
    return "";
}

}  // namespace platform::web
