#include "platform/web/WebDocument.h"

#include <cmath>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/net/URLConnection.h"
#include "platform/web/HTMLDocument.h"
#include "platform/web/PageObject.h"

namespace platform::web {

using namespace platform::foundation;
using js::JSContext;
using js::JSValue;

namespace {

constexpr const char* kUserAgentField = "User-Agent";

// The window's own part, called with the natives, the global object and the
// agent; answers the hooks through which the DOM reaches the native side.
// Sloppy on purpose: inline event handlers are compiled with the scope chain
// browsers give them (the element, its form, the document, the window).
constexpr const char* kShim = R"JS((function (native, global, userAgent) {
  function accessor(object, name, get, set) {
    Object.defineProperty(object, name, {get: get, set: set, enumerable: true, configurable: false});
  }
  function self() { return global; }
  function ignore() {}
  accessor(global, 'window', self, ignore);
  accessor(global, 'self', self, ignore);
  global.navigator = {userAgent: userAgent};

  var location = {};
  function navigate(target) {
    // A link clicked through click() is followed already; the library then
    // assigns the location as well, which is not a navigation of its own.
    var document = global.document;
    var ignored = document && document._kestraneIgnoredLocation;
    if (ignored !== undefined && ignored !== null) {
      document._kestraneIgnoredLocation = null;
      if (ignored === String(target)) return;
    }
    native.navigate(String(target), 'assign');
  }
  accessor(location, 'href', function () { return native.url(); }, navigate);
  ['protocol', 'host', 'hostname', 'port', 'pathname', 'search', 'hash', 'origin'].forEach(function (part) {
    accessor(location, part, function () { return native.urlPart(part); }, undefined);
  });
  location.assign = navigate;
  location.replace = function (target) { native.navigate(String(target), 'replace'); };
  location.reload = function () { native.navigate('', 'reload'); };
  location.toString = function () { return native.url(); };
  accessor(global, 'location', function () { return location; }, navigate);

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

  function compileHandler(__body, __element, __form, __document) {
    with (__document) with (__form || {}) with (__element) return eval('(function (event) {\n' + __body + '\n})');
  }
  return {
    report: function (text) { native.report(String(text)); },
    followLink: function (href) {
      // A "javascript:" link runs its script in the page instead of navigating.
      var script = /^[\s]*javascript:/i.exec(href);
      if (!script) return native.navigate(String(href), 'link');
      try {
        (0, eval)(decodeURIComponent(String(href).slice(script[0].length)));
      } catch (error) {
        native.report(String(error));
      }
    },
    submitForm: function (method, action, body) { native.submitForm(method, action, body); },
    scriptInserted: function (element) { native.scriptInserted(element); },
    compileHandler: function (body, element, form, document) {
      try {
        return compileHandler(body, element, form, document);
      } catch (error) {
        native.report(String(error));
        return function () {};
      }
    }
  };
}))JS";

double argumentNumber(const JSContext::Arguments& arguments, size_t index) {
    return index < arguments.size() ? arguments[index].toNumber() : 0;
}

std::vector<std::string> stringsOf(const JSValue& array) {
    std::vector<std::string> out;
    if (!array.isObject()) return out;
    auto count = static_cast<uint32_t>(array.get("length").toNumber());
    for (uint32_t i = 0; i < count; ++i) out.push_back(array.get(i).toString());
    return out;
}

}  // namespace

bool WebDocument::Script::isJavaScript() const { return HTMLDocument::isJavaScriptType(type); }

WebDocument::WebDocument(Token, URL url, std::string userAgent, std::shared_ptr<DOMLibrary> library,
                         NavigationHandler handler)
    : url_(std::move(url)),
      userAgent_(std::move(userAgent)),
      library_(std::move(library)),
      handler_(std::move(handler)) {}

std::shared_ptr<WebDocument> WebDocument::create(URL url, std::string_view source, bool html,
                                                 const std::string& userAgent, std::shared_ptr<DOMLibrary> library,
                                                 NavigationHandler handler) {
    if (!library) library = DOMLibrary::shared();
    auto document = std::make_shared<WebDocument>(Token{}, std::move(url), userAgent, library, std::move(handler));
    std::weak_ptr<WebDocument> weak = document;
    document->timers_ = PageTimers::create(
        [weak](const JSValue& callback, const JSValue& arguments) {
            if (auto self = weak.lock()) self->fireTimer(callback, arguments);
        },
        [weak] {
            auto self = weak.lock();
            return self ? self->url_.absoluteString() : std::string();
        });
    document->context_ = JSContext::create(library->machine());
    document->context_->setExceptionHandler([](JSContext&, const js::JSException& exception) {
        Log::warning("JavaScript exception: " + exception.description());
    });
    JSValue hooks = document->installShim();
    document->installDOM(hooks, source, html);
    document->installNetworking();
    return document;
}

WebDocument::~WebDocument() { close(); }

JSValue WebDocument::installShim() {
    JSValue shim = context_->evaluate(kShim, "window").value();
    JSValue native = context_->makeObject(natives());
    return shim.call({native, context_->globalObject(), JSValue::fromString(*context_, userAgent_)}).value();
}

void WebDocument::installDOM(const JSValue& hooks, std::string_view source, bool html) {
    JSContext& context = *context_;
    JSValue text = JSValue::fromString(context, source);
    document_ = support("install", {context.globalObject(), html ? text : JSValue::fromString(context, ""),
                                    JSValue::fromString(context, url_.absoluteString()), hooks,
                                    html ? JSValue::null(context) : text});
}

void WebDocument::installNetworking() {
    std::weak_ptr<WebDocument> weak = weak_from_this();
    auto baseURL = [weak] {
        auto self = weak.lock();
        // A document that went has no place of its own: no file or origin rights.
        return self ? self->url_ : *URL::URLWithString("about:blank");
    };
    requests_ = XMLHttpRequestBinding::install(*context_, baseURL, userAgent_);
    sockets_ = WebSocketBinding::install(*context_, baseURL, userAgent_);
}

JSValue WebDocument::support(std::string_view operation, std::vector<JSValue> arguments) const {
    // The library's code runs for this document: its time and memory are the page's.
    js::JSVirtualMachine::Run run(*context_);
    js::JSResult result = library_->operation(operation).call(arguments);
    return result.threw() ? JSValue() : result.value();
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
        {"report", [](JSContext& context, const JSContext::Arguments& arguments) {
             Log::warning("JavaScript exception: " + argumentText(arguments, 0));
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

void WebDocument::setURL(URL url) {
    url_ = std::move(url);
    document_.set("_address", JSValue::fromString(*context_, url_.absoluteString()));
}

std::string WebDocument::title() const {
    JSValue title = document_.get("title");
    return title.isNullOrUndefined() ? std::string() : title.toString();
}

std::string WebDocument::readyState() const { return document_.get("readyState").toString(); }

std::vector<std::string> WebDocument::textLines() const { return stringsOf(support("visibleLines", {document_})); }

std::string WebDocument::text() const {
    std::string joined;
    for (const std::string& line : textLines()) joined += (joined.empty() ? "" : " ") + line;
    return joined;
}

std::vector<std::string> WebDocument::links() const { return stringsOf(support("links", {document_})); }

std::vector<WebDocument::Script> WebDocument::scripts() const {
    std::vector<Script> scripts;
    JSValue records = support("scripts", {document_});
    auto count = records.isObject() ? static_cast<uint32_t>(records.get("length").toNumber()) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        JSValue record = records.get(i);
        JSValue src = record.get("src");
        scripts.push_back(Script{record.get("element"), src.isString() ? std::optional(src.toString()) : std::nullopt,
                                 record.get("text").toString(), record.get("type").toString()});
    }
    return scripts;
}

void WebDocument::runScript(std::string_view script, std::string_view sourceURL, const JSValue& element) {
    auto keep = shared_from_this();
    document_.set("_currentScript", element.isEmpty() ? JSValue::null(*context_) : element);
    // The exception handler logs what the script threw; nothing else stops.
    context_->evaluate(script, sourceURL);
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
    if (closed_) return;
    closed_ = true;
    timers_->close();
    auto loads = std::move(scriptLoads_);
    scriptLoads_.clear();
    for (auto& [id, load] : loads) {
        if (load.connection) load.connection->cancel();
    }
    if (requests_) requests_->close();
    if (sockets_) sockets_->close();
    // The library keeps nothing of a closed document, nor calls into it.
    if (!document_.isEmpty()) support("release", {document_});
}

int64_t WebDocument::addTimer(const JSValue& callback, double delayMilliseconds, const JSValue& arguments,
                              bool repeats) {
    return closed_ ? 0 : timers_->add(callback, delayMilliseconds, arguments, repeats);
}

void WebDocument::clearTimer(int64_t id) { timers_->clear(id); }

void WebDocument::fireTimer(const JSValue& callback, const JSValue& arguments) {
    if (closed_) return;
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
        handler_(*this, net::URLRequest(url_), kind);
        return;
    }
    auto resolved = URL::URLWithString(target, url_);
    if (!resolved) resolved = URL::URLWithString(target);
    if (!resolved) {
        Log::warning(str("The page asked to navigate to \"", target, "\", which is no URL"));
        return;
    }
    handler_(*this, net::URLRequest(*resolved), kind);
}

void WebDocument::submitForm(const std::string& method, std::string_view action, const std::string& body) {
    if (closed_ || !handler_) return;
    auto target = URL::URLWithString(action, url_);
    if (!target) {
        Log::warning(str("A form's action \"", action, "\" is no URL; not submitted"));
        return;
    }
    if (method == "POST") {
        net::URLRequest request(*target);
        request.setHTTPMethod("POST");
        request.setValue("application/x-www-form-urlencoded", "Content-Type");
        request.setHTTPBody(body);
        handler_(*this, std::move(request), Navigation::Form);
        return;
    }
    handler_(*this, net::URLRequest(target->withQuery(body)), Navigation::Form);
}

void WebDocument::scriptInserted(const JSValue& element) {
    if (closed_) return;
    JSValue record = support("scriptRecord", {element});
    if (!HTMLDocument::isJavaScriptType(record.get("type").toString())) return;
    JSValue src = record.get("src");
    if (!src.isString()) {
        // An inline script the page inserted runs at once, as in a browser.
        runScript(record.get("text").toString(), url_.absoluteString(), element);
        return;
    }
    auto url = URL::URLWithString(src.toString(), url_);
    auto fire = [&](const char* type) { support("fire", {element, JSValue::fromString(*context_, type)}); };
    if (src.toString().empty() || !url) {
        Log::warning(str("Script source \"", src.toString(), "\" of ", url_, " is no URL; skipped"));
        fire("error");
        return;
    }
    net::URLRequest request(*url);
    request.setValue(userAgent_, kUserAgentField);
    uint64_t id = nextScriptLoad_++;
    std::weak_ptr<WebDocument> weak = weak_from_this();
    scriptLoads_[id] = ScriptLoad{nullptr, element, url->absoluteString()};
    auto connection = net::URLConnection::sendAsynchronousRequest(
        request, [weak, id](std::shared_ptr<const net::URLResponse>, std::string data,
                            std::optional<net::URLError> error) {
            if (auto self = weak.lock()) self->insertedScriptArrived(id, data, error.has_value());
        });
    if (auto it = scriptLoads_.find(id); it != scriptLoads_.end()) it->second.connection = connection;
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
        runScript(data, load.url, load.element);
    }
    if (!closed_) support("fire", {load.element, JSValue::fromString(*context_, failed ? "error" : "load")});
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
