#include "platform/web/XMLHttpRequest.h"

#include <boost/beast/http/status.hpp>
#include <boost/json.hpp>

#include "platform/foundation/Log.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"
#include "platform/web/PageObject.h"

namespace platform::web {

using namespace platform::foundation;
using js::JSContext;
using js::JSValue;

namespace {

// A page object (PageObject.h); answers the delivery function.
constexpr const char* kRequestScript = R"JS((function (native, global, page) {
  var UNSENT = 0, OPENED = 1, HEADERS_RECEIVED = 2, LOADING = 3, DONE = 4;
  var FORBIDDEN = ['accept-charset', 'accept-encoding', 'access-control-request-headers',
    'access-control-request-method', 'connection', 'content-length', 'cookie', 'cookie2', 'date', 'dnt',
    'expect', 'host', 'keep-alive', 'origin', 'referer', 'te', 'trailer', 'transfer-encoding', 'upgrade',
    'user-agent', 'via'];
  var TOKEN = /^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/;
  var pending = {};
  var nextId = 1;

  var domError = page.domError;
  function fire(xhr, type) { page.fire(xhr, type, {lengthComputable: false, loaded: 0, total: 0}); }
  function reset(state) {
    state.status = 0;
    state.statusText = '';
    state.responseText = '';
    state.responseURL = '';
    state.responseHeaders = [];
  }

  function XMLHttpRequest() {
    var state = {readyState: UNSENT, listeners: {}, id: 0, sent: false, method: 'GET', url: '',
                 requestHeaders: []};
    reset(state);
    Object.defineProperty(this, '_', {value: state});
    this.onreadystatechange = null;
    this.onload = null;
    this.onerror = null;
    this.onabort = null;
    this.onloadstart = null;
    this.onloadend = null;
    this.responseType = '';
    this.timeout = 0;
    this.withCredentials = false;
  }
  var proto = XMLHttpRequest.prototype;
  [['UNSENT', UNSENT], ['OPENED', OPENED], ['HEADERS_RECEIVED', HEADERS_RECEIVED], ['LOADING', LOADING],
   ['DONE', DONE]].forEach(function (pair) {
    Object.defineProperty(XMLHttpRequest, pair[0], {value: pair[1], enumerable: true});
    Object.defineProperty(proto, pair[0], {value: pair[1], enumerable: true});
  });
  ['readyState', 'status', 'statusText', 'responseText', 'responseURL'].forEach(function (name) {
    Object.defineProperty(proto, name, {get: function () { return this._[name]; }, enumerable: true});
  });
  Object.defineProperty(proto, 'response', {enumerable: true, get: function () {
    if (this.responseType !== 'json') return this._.responseText;
    if (this._.readyState !== DONE || this._.status === 0) return null;
    try { return JSON.parse(this._.responseText); } catch (e) { return null; }
  }});

  proto.open = function (method, url, async) {
    if (arguments.length < 2) throw new TypeError('XMLHttpRequest.open needs a method and a URL');
    if (arguments.length > 2 && !async)
      throw domError('InvalidAccessError', 'synchronous requests are not supported');
    method = String(method);
    if (!TOKEN.test(method)) throw domError('SyntaxError', 'invalid method "' + method + '"');
    var upper = method.toUpperCase();
    if (['CONNECT', 'TRACE', 'TRACK'].indexOf(upper) >= 0)
      throw domError('SecurityError', 'method "' + method + '" is not allowed');
    if (['DELETE', 'GET', 'HEAD', 'OPTIONS', 'POST', 'PUT'].indexOf(upper) >= 0) method = upper;
    var resolved = native.resolve(String(url));
    if (!resolved) throw domError('SyntaxError', 'invalid URL "' + url + '"');
    var state = this._;
    if (state.id) {
      native.abort(state.id);
      delete pending[state.id];
      state.id = 0;
    }
    state.method = method;
    state.url = resolved;
    state.sent = false;
    state.requestHeaders = [];
    reset(state);
    if (state.readyState !== OPENED) {
      state.readyState = OPENED;
      fire(this, 'readystatechange');
    }
  };
  proto.setRequestHeader = function (name, value) {
    var state = this._;
    if (state.readyState !== OPENED || state.sent) throw domError('InvalidStateError', 'the request is not open');
    name = String(name);
    value = String(value).replace(/^[ \t]+|[ \t]+$/g, '');
    if (!TOKEN.test(name)) throw domError('SyntaxError', 'invalid header name "' + name + '"');
    if (/[\r\n\0]/.test(value)) throw domError('SyntaxError', 'invalid header value');
    var lower = name.toLowerCase();
    if (FORBIDDEN.indexOf(lower) >= 0 || lower.indexOf('proxy-') === 0 || lower.indexOf('sec-') === 0) return;
    for (var i = 0; i < state.requestHeaders.length; ++i) {
      if (state.requestHeaders[i][0].toLowerCase() === lower) {
        state.requestHeaders[i][1] += ', ' + value;
        return;
      }
    }
    state.requestHeaders.push([name, value]);
  };
  proto.send = function (body) {
    var state = this._;
    if (state.readyState !== OPENED || state.sent) throw domError('InvalidStateError', 'the request is not open');
    if (state.method === 'GET' || state.method === 'HEAD' || body === undefined || body === null) body = undefined;
    else body = String(body);
    state.sent = true;
    state.id = nextId++;
    pending[state.id] = this;
    native.send(state.id, state.method, state.url, JSON.stringify(state.requestHeaders), body);
    fire(this, 'loadstart');
  };
  proto.abort = function () {
    var state = this._;
    if (state.id) {
      native.abort(state.id);
      delete pending[state.id];
      state.id = 0;
      state.sent = false;
      reset(state);
      state.readyState = DONE;
      fire(this, 'readystatechange');
      fire(this, 'abort');
      fire(this, 'loadend');
    }
    state.readyState = UNSENT;
  };
  proto.getResponseHeader = function (name) {
    var state = this._;
    if (state.readyState < HEADERS_RECEIVED) return null;
    var lower = String(name).toLowerCase();
    var values = state.responseHeaders.filter(function (h) { return h[0].toLowerCase() === lower; })
                                      .map(function (h) { return h[1]; });
    return values.length ? values.join(', ') : null;
  };
  proto.getAllResponseHeaders = function () {
    var state = this._;
    if (state.readyState < HEADERS_RECEIVED) return '';
    var names = [], values = {};
    state.responseHeaders.forEach(function (h) {
      var lower = h[0].toLowerCase();
      if (values[lower] === undefined) { names.push(lower); values[lower] = h[1]; }
      else values[lower] += ', ' + h[1];
    });
    return names.sort().map(function (n) { return n + ': ' + values[n] + '\r\n'; }).join('');
  };
  proto.overrideMimeType = function () {};
  page.addListenerMethods(proto);
  global.XMLHttpRequest = XMLHttpRequest;

  return function (id, status, statusText, headers, body, responseURL, error) {
    var xhr = pending[id];
    if (!xhr) return;
    delete pending[id];
    var state = xhr._;
    // A handler that opens or aborts the request ends this delivery.
    function current() { return state.id === id; }
    if (error !== undefined) {
      reset(state);
      state.readyState = DONE;
      fire(xhr, 'readystatechange');
      if (current()) fire(xhr, 'error');
      if (current()) fire(xhr, 'loadend');
      if (current()) state.id = 0;
      return;
    }
    state.status = status;
    state.statusText = statusText;
    state.responseHeaders = JSON.parse(headers);
    state.responseURL = responseURL;
    state.readyState = HEADERS_RECEIVED;
    fire(xhr, 'readystatechange');
    if (!current()) return;
    state.readyState = LOADING;
    state.responseText = body;
    fire(xhr, 'readystatechange');
    if (!current()) return;
    state.readyState = DONE;
    fire(xhr, 'readystatechange');
    if (current()) fire(xhr, 'load');
    if (current()) fire(xhr, 'loadend');
    if (current()) state.id = 0;
  };
}))JS";

}  // namespace

XMLHttpRequestBinding::XMLHttpRequestBinding(Token, BaseURL baseURL, std::string userAgent)
    : baseURL_(std::move(baseURL)), userAgent_(std::move(userAgent)) {}

XMLHttpRequestBinding::~XMLHttpRequestBinding() { close(); }

std::shared_ptr<XMLHttpRequestBinding> XMLHttpRequestBinding::install(JSContext& context, BaseURL baseURL,
                                                                     std::string userAgent) {
    auto binding = std::make_shared<XMLHttpRequestBinding>(Token{}, std::move(baseURL), std::move(userAgent));
    std::weak_ptr<XMLHttpRequestBinding> weak = binding;
    binding->deliver_ = installPageObject(context, "XMLHttpRequest", kRequestScript, {
        {"resolve", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             auto self = weak.lock();
             if (!self) return JSValue::fromString(context, "");
             auto url = URL::URLWithString(argumentText(arguments, 0), self->baseURL_());
             return JSValue::fromString(context, url ? url->absoluteString() : "");
         }},
        {"send", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             if (auto self = weak.lock()) return self->start(context, arguments);
             return JSValue::undefined(context);
         }},
        {"abort", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             if (auto self = weak.lock(); self && !arguments.empty())
                 self->abort(static_cast<int64_t>(arguments[0].toNumber()));
             return JSValue::undefined(context);
         }},
    });
    return binding;
}

JSValue XMLHttpRequestBinding::start(JSContext& context, const JSContext::Arguments& arguments) {
    if (closed_ || arguments.size() < 4) return JSValue::undefined(context);
    auto id = static_cast<int64_t>(arguments[0].toNumber());
    auto url = URL::URLWithString(arguments[2].toString());
    auto fail = [&](std::string text) {
        // Reported like every other failure: later, as an error event.
        std::weak_ptr<XMLHttpRequestBinding> weak = weak_from_this();
        RunLoop::main().post([weak, id, text] {
            if (auto self = weak.lock()) self->finished(id, nullptr, {}, net::URLError(net::URLError::Code::BadURL, text));
        });
        return JSValue::undefined(context);
    };
    if (!url) return fail("bad URL");
    // As in browsers: only a file page may read files; a web page never reaches the disk.
    if (url->scheme() == "file" && baseURL_().scheme() != "file") {
        Log::warning(str("XMLHttpRequest to ", url->absoluteString(), " refused: only file pages may load files"));
        return fail("file URLs are only for file pages");
    }

    net::URLRequest request(*url);
    request.setHTTPMethod(arguments[1].toString());
    boost::system::error_code parseError;
    boost::json::value headers = boost::json::parse(arguments[3].toString(), parseError);
    if (!parseError && headers.is_array()) {
        for (const auto& pair : headers.get_array()) {
            if (!pair.is_array() || pair.get_array().size() != 2) continue;
            const auto& name = pair.get_array()[0];
            const auto& value = pair.get_array()[1];
            if (name.is_string() && value.is_string())
                request.setValue(std::string_view(value.get_string()), std::string_view(name.get_string()));
        }
    }
    request.setValue(userAgent_, "User-Agent");
    if (arguments.size() > 4 && !arguments[4].isUndefined()) request.setHTTPBody(arguments[4].toString());

    std::weak_ptr<XMLHttpRequestBinding> weak = weak_from_this();
    auto connection = net::URLConnection::sendAsynchronousRequest(
        std::move(request), [weak, id](std::shared_ptr<const net::URLResponse> response, std::string body,
                                       std::optional<net::URLError> error) {
            if (auto self = weak.lock()) self->finished(id, response, body, error);
        });
    loads_[id] = connection;
    return JSValue::undefined(context);
}

void XMLHttpRequestBinding::abort(int64_t id) {
    auto it = loads_.find(id);
    if (it == loads_.end()) return;
    auto connection = std::move(it->second);
    loads_.erase(it);
    if (connection) connection->cancel();
}

void XMLHttpRequestBinding::finished(int64_t id, const std::shared_ptr<const net::URLResponse>& response,
                                     const std::string& body, const std::optional<net::URLError>& error) {
    if (closed_) return;
    loads_.erase(id);
    JSContext& context = *deliver_.context();
    auto text = [&](std::string_view value) { return JSValue::fromString(context, value); };
    auto number = [&](double value) { return JSValue::fromNumber(context, value); };
    if (error || !response) {
        std::string description = error ? error->localizedDescription() : std::string("no response");
        Log::info(str("XMLHttpRequest failed: ", description));
        deliver_.call({number(static_cast<double>(id)), number(0), text(""), text("[]"), text(""), text(""),
                       text(description)});
        return;
    }
    int status = 200;
    std::string statusText = "OK";
    boost::json::array headers;
    if (auto http = std::dynamic_pointer_cast<const net::HTTPURLResponse>(response)) {
        status = http->statusCode();
        statusText = std::string(boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status)));
        if (statusText == "<unknown-status>") statusText.clear();
        for (const auto& [name, value] : http->allHeaderFields().fields()) headers.push_back({name, value});
    } else {
        // A file: no headers on the wire, so those a server would send for it.
        std::string type = response->MIMEType();
        if (response->textEncodingName()) type += "; charset=" + *response->textEncodingName();
        if (!response->MIMEType().empty()) headers.push_back({"Content-Type", type});
        headers.push_back({"Content-Length", std::to_string(body.size())});
    }
    deliver_.call({number(static_cast<double>(id)), number(status), text(statusText),
                   text(boost::json::serialize(headers)), text(body), text(response->url().absoluteString()),
                   JSValue::undefined(context)});
}

void XMLHttpRequestBinding::close() {
    if (closed_) return;
    closed_ = true;
    auto loads = std::move(loads_);
    loads_.clear();
    for (auto& [id, connection] : loads) {
        if (connection) connection->cancel();
    }
}

}  // namespace platform::web
