#include "platform/web/WebDocument.h"

#include <cmath>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"

namespace platform::web {

using namespace platform::foundation;
using js::JSContext;
using js::JSValue;

namespace {

// Repeating timers run at most this often, so that an interval of 0 cannot
// keep the run loop busy for ever.
constexpr double kShortestIntervalSeconds = 0.004;

// The shim, called with the natives, the global object, the agent, the title and the text.
constexpr const char* kShim = R"JS((function (native, global, userAgent, title, text) {
  function accessor(object, name, get, set) {
    Object.defineProperty(object, name, {get: get, set: set, enumerable: true, configurable: false});
  }
  function self() { return global; }
  function ignore() {}
  accessor(global, 'window', self, ignore);
  accessor(global, 'self', self, ignore);
  global.navigator = {userAgent: userAgent};

  var location = {};
  function navigate(target) { native.navigate(String(target), 'assign'); }
  accessor(location, 'href', function () { return native.url(); }, navigate);
  ['protocol', 'host', 'hostname', 'port', 'pathname', 'search', 'hash', 'origin'].forEach(function (part) {
    accessor(location, part, function () { return native.urlPart(part); }, undefined);
  });
  location.assign = navigate;
  location.replace = function (target) { native.navigate(String(target), 'replace'); };
  location.reload = function () { native.navigate('', 'reload'); };
  location.toString = function () { return native.url(); };
  function getLocation() { return location; }
  accessor(global, 'location', getLocation, navigate);

  var document = {title: title, readyState: 'loading', text: text};
  accessor(document, 'URL', function () { return native.url(); }, undefined);
  accessor(document, 'location', getLocation, navigate);
  Object.defineProperty(global, 'document', {value: document, enumerable: true, configurable: false});

  function describe(value) {
    if (typeof value === 'string') return value;
    if (value !== null && typeof value === 'object') {
      try {
        var json = JSON.stringify(value);
        if (json !== undefined) return json;
      } catch (e) {}
    }
    return String(value);
  }
  var console = {};
  ['log', 'info', 'debug', 'warn', 'error'].forEach(function (level) {
    console[level] = function () {
      native.console(level, Array.prototype.map.call(arguments, describe).join(' '));
    };
  });
  global.console = console;

  global.setTimeout = function (callback, delay) {
    return native.addTimer(callback, Number(delay) || 0, Array.prototype.slice.call(arguments, 2), false);
  };
  global.setInterval = function (callback, delay) {
    return native.addTimer(callback, Number(delay) || 0, Array.prototype.slice.call(arguments, 2), true);
  };
  global.clearTimeout = function (id) { native.clearTimer(Number(id) || 0); };
  global.clearInterval = global.clearTimeout;
  return document;
}))JS";

void cancelRunLoopTimer(RunLoop::TimerId id) {
    // Not the run loop of a later reset, made just to cancel in it.
    if (auto loop = Instances::existing<RunLoop>()) loop->cancel(id);
}

std::string argumentText(const JSContext::Arguments& arguments, size_t index) {
    return index < arguments.size() ? arguments[index].toString() : std::string();
}

double argumentNumber(const JSContext::Arguments& arguments, size_t index) {
    return index < arguments.size() ? arguments[index].toNumber() : 0;
}

}  // namespace

WebDocument::WebDocument(Token, URL url, HTMLDocument html, NavigationHandler handler)
    : url_(std::move(url)), html_(std::move(html)), handler_(std::move(handler)) {}

std::shared_ptr<WebDocument> WebDocument::create(URL url, HTMLDocument html, const std::string& userAgent,
                                                 const std::shared_ptr<js::JSVirtualMachine>& machine,
                                                 NavigationHandler handler) {
    auto document = std::make_shared<WebDocument>(Token{}, std::move(url), std::move(html), std::move(handler));
    document->context_ = machine ? JSContext::create(machine) : JSContext::create();
    document->context_->setExceptionHandler([](JSContext&, const js::JSException& exception) {
        Log::warning("JavaScript exception: " + exception.description());
    });
    document->installShim(userAgent);
    document->installNetworking(userAgent);
    return document;
}

WebDocument::~WebDocument() { close(); }

void WebDocument::installShim(const std::string& userAgent) {
    JSValue shim = context_->evaluate(kShim, "shim").value();
    JSValue native = context_->makeObject(natives());
    js::JSResult result = shim.call({native, context_->globalObject(), JSValue::fromString(*context_, userAgent),
                                     JSValue::fromString(*context_, html_.title()),
                                     JSValue::fromString(*context_, html_.text())});
    document_ = result.value();
}

void WebDocument::installNetworking(const std::string& userAgent) {
    std::weak_ptr<WebDocument> weak = weak_from_this();
    auto baseURL = [weak] {
        auto self = weak.lock();
        // A document that went has no place of its own: no file or origin rights.
        return self ? self->url_ : *URL::URLWithString("about:blank");
    };
    requests_ = XMLHttpRequestBinding::install(*context_, baseURL, userAgent);
    sockets_ = WebSocketBinding::install(*context_, baseURL, userAgent);
}

size_t WebDocument::pendingRequestCount() const { return requests_ ? requests_->pendingCount() : 0; }

size_t WebDocument::openSocketCount() const { return sockets_ ? sockets_->openCount() : 0; }

JSContext::NativeFunctions WebDocument::natives() {
    std::weak_ptr<WebDocument> weak = weak_from_this();
    auto string = [](JSContext& context, const std::string& text) { return JSValue::fromString(context, text); };
    return {
        {"url", [weak, string](JSContext& context, const JSContext::Arguments&) {
             auto self = weak.lock();
             return string(context, self ? self->url_.absoluteString() : "");
         }},
        {"urlPart", [weak, string](JSContext& context, const JSContext::Arguments& arguments) {
             auto self = weak.lock();
             return string(context, self ? self->urlPart(argumentText(arguments, 0)) : "");
         }},
        {"navigate", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             std::string kind = argumentText(arguments, 1);
             if (auto self = weak.lock()) {
                 self->requestNavigation(argumentText(arguments, 0), kind == "replace" ? Navigation::Replace
                                                                     : kind == "reload"  ? Navigation::Reload
                                                                                         : Navigation::Assign);
             }
             return JSValue::undefined(context);
         }},
        {"console", [](JSContext& context, const JSContext::Arguments& arguments) {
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
             if (!self || arguments.size() < 4) return JSValue::fromNumber(context, 0);
             int64_t id = self->addTimer(arguments[0], argumentNumber(arguments, 1), arguments[2],
                                         arguments[3].toBool());
             return JSValue::fromNumber(context, static_cast<double>(id));
         }},
        {"clearTimer", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             if (auto self = weak.lock()) self->clearTimer(static_cast<int64_t>(argumentNumber(arguments, 0)));
             return JSValue::undefined(context);
         }},
    };
}

std::string WebDocument::title() const {
    JSValue title = document_.get("title");
    return title.isUndefined() ? std::string() : title.toString();
}

std::string WebDocument::readyState() const { return document_.get("readyState").toString(); }

void WebDocument::setReadyState(std::string_view state) {
    document_.set("readyState", JSValue::fromString(*context_, state));
}

void WebDocument::runScript(std::string_view script, std::string_view sourceURL, int startingLine) {
    // The exception handler logs what the script threw; nothing else stops.
    context_->evaluate(script, sourceURL, startingLine);
}

void WebDocument::close() {
    if (closed_) return;
    closed_ = true;
    auto timers = std::move(timers_);
    timers_.clear();
    for (auto& [id, timer] : timers) cancelRunLoopTimer(timer.runLoopTimer);
    if (requests_) requests_->close();
    if (sockets_) sockets_->close();
}

int64_t WebDocument::addTimer(const JSValue& callback, double delayMilliseconds, const JSValue& arguments,
                              bool repeats) {
    if (closed_) return 0;
    double seconds = std::isfinite(delayMilliseconds) && delayMilliseconds > 0 ? delayMilliseconds / 1000 : 0;
    int64_t id = nextTimerId_++;
    std::weak_ptr<WebDocument> weak = weak_from_this();
    auto fire = [weak, id] {
        if (auto self = weak.lock()) self->fireTimer(id);
    };
    Timer timer{callback, arguments, repeats, 0};
    auto& loop = RunLoop::main();
    timer.runLoopTimer = repeats ? loop.scheduleRepeating(Seconds(std::max(seconds, kShortestIntervalSeconds)), fire)
                                 : loop.postAfter(Seconds(seconds), fire);
    timers_.emplace(id, std::move(timer));
    return id;
}

void WebDocument::clearTimer(int64_t id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    cancelRunLoopTimer(it->second.runLoopTimer);
    timers_.erase(it);
}

void WebDocument::fireTimer(int64_t id) {
    auto it = timers_.find(id);
    if (it == timers_.end() || closed_) return;
    // Copies: the callback may clear its own timer or close the document.
    JSValue callback = it->second.callback;
    JSValue arguments = it->second.arguments;
    if (!it->second.repeats) timers_.erase(it);
    auto keep = shared_from_this();
    if (callback.isFunction()) {
        std::vector<JSValue> list;
        auto count = static_cast<uint32_t>(arguments.get("length").toNumber());
        for (uint32_t i = 0; i < count; ++i) list.push_back(arguments.get(i));
        callback.call(list);
    } else if (!callback.isUndefined()) {
        // setTimeout("code", delay): the text runs as a script.
        runScript(callback.toString(), url_.absoluteString());
    }
}

void WebDocument::requestNavigation(std::string_view target, Navigation kind) {
    if (closed_ || !handler_) return;
    if (kind == Navigation::Reload) {
        handler_(*this, url_, kind);
        return;
    }
    auto resolved = URL::URLWithString(target, url_);
    if (!resolved) resolved = URL::URLWithString(target);
    if (!resolved) {
        Log::warning(str("The page asked to navigate to \"", target, "\", which is no URL"));
        return;
    }
    handler_(*this, *resolved, kind);
}

std::string WebDocument::urlPart(std::string_view part) const {
    std::string scheme = url_.scheme();
    auto withPrefix = [](std::string_view prefix, const std::optional<std::string>& value) {
        return value && !value->empty() ? std::string(prefix) + *value : std::string();
    };
    if (part == "protocol") return scheme.empty() ? "" : scheme + ":";
    if (part == "host") return url_.hostAndPort();
    if (part == "hostname") return url_.host();
    if (part == "port") return url_.port() ? std::to_string(*url_.port()) : "";
    if (part == "pathname") {
        std::string path = url_.percentEncodedPath();
        return path.empty() && !url_.host().empty() ? "/" : path;
    }
    if (part == "search") return withPrefix("?", url_.query());
    if (part == "hash") return withPrefix("#", url_.fragment());
    if (part == "origin") {
        if (scheme == "http" || scheme == "https" || scheme == "ftp") return scheme + "://" + url_.hostAndPort();
        return "null";
    }
    return "";
}

}  // namespace platform::web
