/*
 * Gives pages an asynchronous XMLHttpRequest, plus the window script's load, URL and UTF-8
 * natives, on top of URL connections. The embedded script defines the page-side object. Its `send`
 * calls the "send" native, which reaches `start`. That opens a connection whose `BoundedLoad`
 * gathers the response and body and hands them to `finished`. `finished` calls a delivery function
 * with the load's id, and the script then fires the matching events. Loads live in `loads_` under
 * their id from `start` until `finished` or `abort` removes them, so a callback for a removed id
 * is dropped. After `close`, nothing new starts and nothing more is delivered.
 */
#include "platform/web/XMLHttpRequest.h"

#include <boost/beast/http/status.hpp>
#include <boost/json.hpp>

#include "platform/foundation/Log.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/js/JSResult.h"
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
  var RESPONSE_TYPES = ['', 'arraybuffer', 'blob', 'json', 'text'];
  // Kept from before any page script: the page may replace it later.
  var parseJSON = JSON.parse;
  var pending = {};

  var domError = page.domError;
  function fire(xhr, type) { page.fire(xhr, type, {lengthComputable: false, loaded: 0, total: 0}); }
  function reset(state) {
    state.status = 0;
    state.statusText = '';
    state.body = null;
    state.text = null;
    state.made = undefined;
    state.responseURL = '';
    state.responseHeaders = [];
  }
  function responseText(state) {
    if (state.body === null) return '';
    if (state.text === null) state.text = native.text(state.body);
    return state.text;
  }
  // A body as bytes or text, with the type it implies (null: none): as the window's fetch sends it.
  function extract(body) {
    if (typeof body === 'string') return [body, 'text/plain;charset=UTF-8'];
    return native.bodies('extract', body) || [String(body), 'text/plain;charset=UTF-8'];
  }

  function XMLHttpRequest() {
    var state = {readyState: UNSENT, listeners: {}, id: 0, sent: false, method: 'GET', url: '',
                 requestHeaders: [], responseType: ''};
    reset(state);
    Object.defineProperty(this, '_', {value: state});
    this.onreadystatechange = null;
    this.onload = null;
    this.onerror = null;
    this.onabort = null;
    this.onloadstart = null;
    this.onloadend = null;
    this.timeout = 0;
    this.withCredentials = false;
  }
  var proto = XMLHttpRequest.prototype;
  [['UNSENT', UNSENT], ['OPENED', OPENED], ['HEADERS_RECEIVED', HEADERS_RECEIVED], ['LOADING', LOADING],
   ['DONE', DONE]].forEach(function (pair) {
    Object.defineProperty(XMLHttpRequest, pair[0], {value: pair[1], enumerable: true});
    Object.defineProperty(proto, pair[0], {value: pair[1], enumerable: true});
  });
  ['readyState', 'status', 'statusText', 'responseURL'].forEach(function (name) {
    Object.defineProperty(proto, name, {get: function () { return this._[name]; }, enumerable: true});
  });
  Object.defineProperty(proto, 'responseType', {enumerable: true,
    get: function () { return this._.responseType; },
    set: function (type) {
      var state = this._;
      if (state.readyState === LOADING || state.readyState === DONE)
        throw domError('InvalidStateError', 'the response is already coming');
      type = String(type);
      if (RESPONSE_TYPES.indexOf(type) >= 0) state.responseType = type;
    }});
  Object.defineProperty(proto, 'responseText', {enumerable: true, get: function () {
    var state = this._;
    if (state.responseType !== '' && state.responseType !== 'text')
      throw domError('InvalidStateError', "responseText is only for the responseType '' or 'text'");
    return responseText(state);
  }});
  Object.defineProperty(proto, 'response', {enumerable: true, get: function () {
    var state = this._;
    var type = state.responseType;
    if (type === '' || type === 'text') return responseText(state);
    if (state.readyState !== DONE || state.body === null) return null;
    if (state.made === undefined) {
      if (type === 'arraybuffer') state.made = state.body;
      else if (type === 'blob') state.made = native.bodies('blob', state.body, this.getResponseHeader('Content-Type') || '');
      else {
        try { state.made = parseJSON(responseText(state)); } catch (e) { state.made = null; }
      }
    }
    return state.made;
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
    var bytes;
    if (state.method !== 'GET' && state.method !== 'HEAD' && body !== undefined && body !== null) {
      var extracted = extract(body);
      bytes = extracted[0];
      var typed = state.requestHeaders.some(function (h) { return h[0].toLowerCase() === 'content-type'; });
      if (extracted[1] && !typed) state.requestHeaders.push(['Content-Type', extracted[1]]);
    }
    state.sent = true;
    state.id = native.send(state.method, state.url, JSON.stringify(state.requestHeaders), bytes);
    pending[state.id] = this;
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
    state.body = body;
    fire(xhr, 'readystatechange');
    if (!current()) return;
    state.readyState = DONE;
    fire(xhr, 'readystatechange');
    if (current()) fire(xhr, 'load');
    if (current()) fire(xhr, 'loadend');
    if (current()) state.id = 0;
  };
}))JS";

// Bytes as text the way the Encoding standard's UTF-8 decoder reads them: each
// broken sequence (its longest valid start) is one U+FFFD; nothing when
// `fatal` and the bytes are broken. A leading byte order mark goes unless kept.
std::optional<std::string> decodeUTF8(std::string_view bytes, bool fatal, bool keepBOM) {
    // The byte order mark is dropped only when it is the very first three bytes.
    if (!keepBOM && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    std::string out;
    // This reserves space for the common case. Replacement characters take three bytes each, so
    // the output can still grow past it.
    out.reserve(bytes.size());
    size_t i = 0;
    const size_t n = bytes.size();
    auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < n) {
        unsigned char lead = at(i);
        // ASCII bytes are copied as they are.
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        size_t need = 0;
        char32_t code = 0;
        // These are the bounds for the first continuation byte. Leads that need tighter ones
        // narrow them below.
        unsigned char lower = 0x80, upper = 0xBF;
        // C0 and C1 are absent from this range because they could only start overlong two-byte
        // forms.
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1, code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            // E0 needs A0 or more to rule out overlong forms. ED allows at most 9F to rule out the
            // surrogates U+D800–DFFF.
            if (lead == 0xE0) lower = 0xA0;
            if (lead == 0xED) upper = 0x9F;
            need = 2, code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            // F0 needs 90 or more to rule out overlong forms. F4 allows at most 8F so the result
            // stays at or below U+10FFFF.
            if (lead == 0xF0) lower = 0x90;
            if (lead == 0xF4) upper = 0x8F;
            need = 3, code = lead & 0x07;
        }
        // Bytes 80–BF, C0, C1 and F5–FF used as a lead leave `need` at 0. The loop below then
        // reads nothing, and that single byte becomes one U+FFFD.
        size_t j = i + 1;
        size_t seen = 0;
        while (need && seen < need && j < n && at(j) >= lower && at(j) <= upper) {
            code = (code << 6) | (at(j) & 0x3F);
            // Only the first continuation byte uses the narrowed bounds. Every byte after it takes
            // any value from 80 to BF.
            lower = 0x80, upper = 0xBF;
            ++j, ++seen;
        }
        // A sequence cut short replaces only the bytes read so far, and decoding resumes at the
        // byte that broke it. For example, E2 82 41 gives U+FFFD and then "A".
        if (!need || seen < need) {
            if (fatal) return std::nullopt;
            TextEncoding::appendUTF8(out, TextEncoding::kReplacementCharacter);
            i = j;
            continue;
        }
        TextEncoding::appendUTF8(out, code);
        i = j;
    }
    return out;
}

// A body the page gave: text (as UTF-8), an ArrayBuffer or a typed array; nothing for none.
std::optional<std::string> bodyBytes(const JSValue& body) {
    if (body.isUndefined() || body.isNull()) return std::nullopt;
    // Strings are sent as their UTF-8 text.
    if (body.isString()) return body.toString();
    // Buffers and typed arrays are sent as their raw bytes.
    if (auto bytes = body.bytes()) return bytes;
    // Any other value is sent as its string conversion.
    return body.toString();
}

}  // namespace

// Gathers one load's answer; a body past the bound ends the load.
class XMLHttpRequestBinding::BoundedLoad : public net::URLConnectionDelegate {
public:
    // The owner is held weakly, so a load still in flight does not keep the binding alive.
    BoundedLoad(std::weak_ptr<XMLHttpRequestBinding> owner, int64_t id) : owner_(std::move(owner)), id_(id) {}

    void connectionDidReceiveResponse(net::URLConnection&, const std::shared_ptr<const net::URLResponse>& response) override {
        response_ = response;
    }
    void connectionDidReceiveData(net::URLConnection& connection, const std::string& data) override {
        if (over_) return;
        // The test is written as a subtraction so the sum cannot overflow. Because `body_` never
        // grows past `kMaximumBodyBytes`, the subtraction cannot go below zero either.
        if (data.size() > kMaximumBodyBytes - body_.size()) {
            over_ = true;
            // The partial body is freed as soon as the bound is passed, not when the connection
            // ends.
            body_.clear();
            body_.shrink_to_fit();
            connection.cancel();
            Log::warning(str("A page's load of ", connection.originalRequest().url().absoluteString(),
                             " passed the body bound of ", kMaximumBodyBytes, " bytes"));
            // The failure is posted rather than reported at once, so the page hears of it later on
            // the run loop, as with other failures.
            if (auto owner = owner_.lock())
                owner->failLater(id_, net::URLError(net::URLError::Code::DataLengthExceedsMaximum, "the body is too large"));
            return;
        }
        body_ += data;
    }
    void connectionDidFinishLoading(net::URLConnection&) override {
        // After the body bound is passed, `over_` stops any finish or failure callback from
        // delivering a second result for this id.
        if (auto owner = owner_.lock(); owner && !over_) owner->finished(id_, response_, body_, std::nullopt);
    }
    void connectionDidFailWithError(net::URLConnection&, const net::URLError& error) override {
        // A failure carries no body. `finished` then reports the error to the page.
        if (auto owner = owner_.lock(); owner && !over_) owner->finished(id_, response_, {}, error);
    }

private:
    std::weak_ptr<XMLHttpRequestBinding> owner_;
    int64_t id_;
    std::shared_ptr<const net::URLResponse> response_;
    std::string body_;
    bool over_ = false;
};

// The binding must end up owned by a `shared_ptr`, as `install` does, because `start` and
// `failLater` rely on `weak_from_this`.
XMLHttpRequestBinding::XMLHttpRequestBinding(Token, BaseURL baseURL, std::string userAgent)
    : baseURL_(std::move(baseURL)), userAgent_(std::move(userAgent)) {}

// Destroying the binding cancels every load it still tracks.
XMLHttpRequestBinding::~XMLHttpRequestBinding() { close(); }

std::shared_ptr<XMLHttpRequestBinding> XMLHttpRequestBinding::install(JSContext& context, BaseURL baseURL,
                                                                     std::string userAgent, JSValue bodies) {
    auto binding = std::make_shared<XMLHttpRequestBinding>(Token{}, std::move(baseURL), std::move(userAgent));
    // `bodies_` is the page-side function the script calls to extract request bodies and make
    // response blobs.
    binding->bodies_ = std::move(bodies);
    // The natives capture a weak pointer, so the context holding them does not own the binding.
    // Once the binding is gone, they answer "", 0 or undefined.
    std::weak_ptr<XMLHttpRequestBinding> weak = binding;
    // `deliver_` is the function the script returns. It receives every result of a load started by
    // the page's XMLHttpRequest.
    binding->deliver_ = installPageObject(context, "XMLHttpRequest", kRequestScript, {
        {"resolve", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             auto self = weak.lock();
             return JSValue::fromString(context, self ? self->resolve(argumentText(arguments, 0)) : "");
         }},
        {"send", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             auto self = weak.lock();
             // An empty deliver value makes `finished` fall back to `deliver_`. The script passes
             // the method, the resolved URL, the headers as JSON and the bytes, in that order.
             return JSValue::fromNumber(context, self ? static_cast<double>(self->start(arguments, JSValue())) : 0);
         }},
        {"abort", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             if (auto self = weak.lock(); self && !arguments.empty())
                 self->abort(static_cast<int64_t>(arguments[0].toNumber()));
             return JSValue::undefined(context);
         }},
        {"text", [](JSContext& context, const JSContext::Arguments& arguments) {
             auto bytes = arguments.empty() ? std::nullopt : arguments[0].bytes();
             // Response text is decoded leniently, with any byte order mark dropped. Missing bytes
             // give "".
             return JSValue::fromString(context, decodeUTF8(bytes.value_or(""), false, false).value_or(""));
         }},
        {"bodies", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             auto self = weak.lock();
             if (!self || !self->bodies_.isFunction()) return JSValue::undefined(context);
             js::JSResult result = self->bodies_.call(arguments);
             // If the bodies function throws, the result is undefined. The script's extract then
             // falls back to `String(body)`.
             return result.threw() ? JSValue::undefined(context) : result.value();
         }},
    });
    return binding;
}

JSContext::NativeFunctions XMLHttpRequestBinding::windowNatives(
    std::function<std::shared_ptr<XMLHttpRequestBinding>()> binding) {
    return {
        {"resolveURL", [binding](JSContext& context, const JSContext::Arguments& arguments) {
             auto self = binding();
             return JSValue::fromString(context, self ? self->resolve(argumentText(arguments, 0)) : "");
         }},
        {"load", [binding](JSContext& context, const JSContext::Arguments& arguments) {
             auto self = binding();
             // The arguments are method, URL, headers JSON, body and the load's own delivery
             // function. With fewer than five, no load starts and the id returned is 0.
             if (!self || arguments.size() < 5) return JSValue::fromNumber(context, 0);
             return JSValue::fromNumber(context, static_cast<double>(self->start(arguments, arguments[4])));
         }},
        {"cancelLoad", [binding](JSContext& context, const JSContext::Arguments& arguments) {
             if (auto self = binding(); self && !arguments.empty())
                 self->abort(static_cast<int64_t>(arguments[0].toNumber()));
             return JSValue::undefined(context);
         }},
        {"decodeUTF8", [](JSContext& context, const JSContext::Arguments& arguments) {
             auto bytes = arguments.empty() ? std::nullopt : arguments[0].bytes();
             // With `fatal` set, broken bytes give null instead of replacement characters.
             bool fatal = arguments.size() > 1 && arguments[1].toBool();
             bool keepBOM = arguments.size() > 2 && arguments[2].toBool();
             auto text = decodeUTF8(bytes.value_or(""), fatal, keepBOM);
             return text ? JSValue::fromString(context, *text) : JSValue::null(context);
         }},
        {"encodeUTF8", [](JSContext& context, const JSContext::Arguments& arguments) {
             // The text argument goes into a new ArrayBuffer as its UTF-8 bytes.
             return JSValue::newArrayBuffer(context, argumentText(arguments, 0));
         }},
    };
}

std::string XMLHttpRequestBinding::resolve(const std::string& text) const {
    // The base URL is read at each call. An unresolvable text gives "", which the script's open
    // reports as a SyntaxError.
    auto url = URL::URLWithString(text, baseURL_());
    return url ? url->absoluteString() : "";
}

void XMLHttpRequestBinding::failLater(int64_t id, net::URLError error) {
    // Reported like every other failure: later, on the run loop.
    std::weak_ptr<XMLHttpRequestBinding> weak = weak_from_this();
    RunLoop::main().post([weak, id, error = std::move(error)] {
        if (auto self = weak.lock()) self->finished(id, nullptr, {}, error);
    });
}

int64_t XMLHttpRequestBinding::start(const JSContext::Arguments& arguments, JSValue deliver) {
    // An id is used up even when the binding is closed. In that case the load gets no entry, so
    // nothing is ever delivered for it.
    int64_t id = nextId_++;
    if (closed_) return id;
    // The entry is registered before any failure is posted, so `finished` can find it.
    loads_[id] = Load{nullptr, std::move(deliver)};
    // The URL is parsed with no base, so a relative URL fails as BadURL.
    auto url = URL::URLWithString(argumentText(arguments, 1));
    if (!url) {
        failLater(id, net::URLError(net::URLError::Code::BadURL, "bad URL"));
        return id;
    }
    // As in browsers: only a file page may read files; a web page never reaches the disk.
    if (url->scheme() == "file" && baseURL_().scheme() != "file") {
        Log::warning(str("A page's load of ", url->absoluteString(), " refused: only file pages may load files"));
        failLater(id, net::URLError(net::URLError::Code::BadURL, "file URLs are only for file pages"));
        return id;
    }

    net::URLRequest request(*url);
    request.setHTTPMethod(argumentText(arguments, 0));
    boost::system::error_code parseError;
    // The headers are a JSON array of [name, value] string pairs. Malformed JSON is ignored, as is
    // any entry that is not such a pair.
    boost::json::value headers = boost::json::parse(argumentText(arguments, 2), parseError);
    if (!parseError && headers.is_array()) {
        for (const auto& pair : headers.get_array()) {
            if (!pair.is_array() || pair.get_array().size() != 2) continue;
            const auto& name = pair.get_array()[0];
            const auto& value = pair.get_array()[1];
            if (name.is_string() && value.is_string())
                request.setValue(std::string_view(value.get_string()), std::string_view(name.get_string()));
        }
    }
    // The binding's User-Agent is set last, after the page's headers.
    request.setValue(userAgent_, "User-Agent");
    if (arguments.size() > 3) {
        auto body = bodyBytes(arguments[3]);
        // A body over the bound is refused before any connection opens, and the refusal is
        // reported later like other failures.
        if (body && body->size() > kMaximumBodyBytes) {
            Log::warning(str("A page's load of ", url->absoluteString(), " refused: its body passes the bound of ",
                             kMaximumBodyBytes, " bytes"));
            failLater(id, net::URLError(net::URLError::Code::DataLengthExceedsMaximum, "the body is too large"));
            return id;
        }
        if (body) request.setHTTPBody(std::move(*body));
    }

    auto connection = net::URLConnection::connectionWithRequest(
        std::move(request), std::make_shared<BoundedLoad>(weak_from_this(), id));
    // Storing the connection lets `abort` and `close` cancel it.
    loads_[id].connection = connection;
    connection->start();
    return id;
}

void XMLHttpRequestBinding::abort(int64_t id) {
    auto it = loads_.find(id);
    if (it == loads_.end()) return;
    // The entry is removed before cancelling, so a callback that the cancel triggers finds no
    // entry and delivers nothing.
    auto connection = std::move(it->second.connection);
    loads_.erase(it);
    if (connection) connection->cancel();
}

void XMLHttpRequestBinding::finished(int64_t id, const std::shared_ptr<const net::URLResponse>& response,
                                     const std::string& body, const std::optional<net::URLError>& error) {
    // After `close`, and for ids already aborted or delivered, results are dropped.
    if (closed_) return;
    auto it = loads_.find(id);
    if (it == loads_.end()) return;
    // A load started through the window natives goes to its own delivery function. A load started
    // by the page's XMLHttpRequest goes to the script's shared one.
    JSValue deliver = it->second.deliver.isEmpty() ? deliver_ : it->second.deliver;
    loads_.erase(it);
    JSContext& context = *deliver.context();
    auto text = [&](std::string_view value) { return JSValue::fromString(context, value); };
    auto number = [&](double value) { return JSValue::fromNumber(context, value); };
    if (error || !response) {
        std::string description = error ? error->localizedDescription() : std::string("no response");
        Log::info(str("A page's load failed: ", description));
        // A failure is delivered as id, status 0, "", "[]", a null body, "" and the description.
        // The defined last argument is what the script treats as an error.
        deliver.call({number(static_cast<double>(id)), number(0), text(""), text("[]"), JSValue::null(context), text(""),
                      text(description)});
        return;
    }
    // A response that is not HTTP is delivered as 200 "OK".
    int status = 200;
    std::string statusText = "OK";
    boost::json::array headers;
    if (auto http = std::dynamic_pointer_cast<const net::HTTPURLResponse>(response)) {
        status = http->statusCode();
        statusText = std::string(boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status)));
        // Beast's placeholder for codes it has no reason phrase for becomes an empty status text.
        if (statusText == "<unknown-status>") statusText.clear();
        // The headers become [name, value] pairs in the order the response lists them.
        for (const auto& [name, value] : http->allHeaderFields().fields()) headers.push_back({name, value});
    } else {
        // A file: no headers on the wire, so those a server would send for it.
        std::string type = response->MIMEType();
        // For example, a MIME type of "text/html" with encoding "utf-8" gives "text/html;
        // charset=utf-8". Content-Type is left out when the MIME type is empty.
        if (response->textEncodingName()) type += "; charset=" + *response->textEncodingName();
        if (!response->MIMEType().empty()) headers.push_back({"Content-Type", type});
        headers.push_back({"Content-Length", std::to_string(body.size())});
    }
    // A success is delivered as id, status, status text, the headers as JSON, the body as an
    // ArrayBuffer, the response URL and then undefined. That undefined last argument tells the
    // script the load succeeded.
    deliver.call({number(static_cast<double>(id)), number(status), text(statusText),
                  text(boost::json::serialize(headers)), JSValue::newArrayBuffer(context, body),
                  text(response->url().absoluteString()), JSValue::undefined(context)});
}

// Calling this twice is harmless. After the first call, `start` registers nothing and `finished`
// delivers nothing.
void XMLHttpRequestBinding::close() {
    if (closed_) return;
    closed_ = true;
    cancelLoads(loads_);
}

}  // namespace platform::web
