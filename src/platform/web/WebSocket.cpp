/*
 * Exposes a page-facing WebSocket constructor backed by native WebSocketClient connections.
 * install runs a script that defines the JavaScript object and returns a delivery function, kept
 * in deliver_. The script calls back into the native resolve, open, send, close and originOf
 * functions. Each open hands out an id that keys both the script's socket table and sockets_,
 * which holds the client and its SocketDelegate. Client events reach the delegate on the main run
 * loop and pass to the page through deliver, which goes quiet once close has set closed_.
 */
#include "platform/web/WebSocket.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/web/PageObject.h"
#include "platform/web/WebSocketClient.h"

namespace platform::web {

using namespace platform::foundation;
using js::JSContext;
using js::JSValue;

namespace {

// A page object (PageObject.h); answers the delivery function.
constexpr const char* kScript = R"JS((function (native, global, page) {
  var CONNECTING = 0, OPEN = 1, CLOSING = 2, CLOSED = 3;
  var sockets = {};
  var domError = page.domError, fire = page.fire;

  function utf8Length(text) {
    return unescape(encodeURIComponent(text)).length;
  }

  function WebSocket(url) {
    if (!(this instanceof WebSocket)) throw new TypeError("Constructor WebSocket requires 'new'");
    if (arguments.length < 1) throw new TypeError('WebSocket needs a URL');
    var resolved = native.resolve(String(url));
    if (!resolved) throw domError('SyntaxError', "The URL '" + url + "' is invalid.");
    var state = {readyState: CONNECTING, listeners: {}, url: resolved, id: 0};
    Object.defineProperty(this, '_', {value: state});
    this.onopen = null;
    this.onmessage = null;
    this.onerror = null;
    this.onclose = null;
    this.binaryType = 'blob';
    state.id = native.open(resolved);
    sockets[state.id] = this;
  }
  var proto = WebSocket.prototype;
  [['CONNECTING', CONNECTING], ['OPEN', OPEN], ['CLOSING', CLOSING], ['CLOSED', CLOSED]].forEach(function (pair) {
    Object.defineProperty(WebSocket, pair[0], {value: pair[1], enumerable: true});
    Object.defineProperty(proto, pair[0], {value: pair[1], enumerable: true});
  });
  Object.defineProperty(proto, 'url', {get: function () { return this._.url; }, enumerable: true});
  Object.defineProperty(proto, 'readyState', {get: function () { return this._.readyState; }, enumerable: true});
  Object.defineProperty(proto, 'bufferedAmount', {get: function () { return 0; }, enumerable: true});
  Object.defineProperty(proto, 'protocol', {get: function () { return ''; }, enumerable: true});
  Object.defineProperty(proto, 'extensions', {get: function () { return ''; }, enumerable: true});

  proto.send = function (data) {
    var state = this._;
    if (state.readyState === CONNECTING) throw domError('InvalidStateError', 'Still in CONNECTING state.');
    if (state.readyState !== OPEN) return;
    native.send(state.id, String(data));
  };
  proto.close = function (code, reason) {
    var state = this._;
    if (code !== undefined) {
      code = Number(code);
      if (code !== 1000 && !(code >= 3000 && code <= 4999))
        throw domError('InvalidAccessError', 'The code must be either 1000, or between 3000 and 4999. ' + code +
                                             ' is neither.');
    }
    reason = reason === undefined ? '' : String(reason);
    if (utf8Length(reason) > 123) throw domError('SyntaxError', 'The close reason must not be longer than 123 bytes.');
    if (state.readyState === CLOSING || state.readyState === CLOSED) return;
    var connecting = state.readyState === CONNECTING;
    state.readyState = CLOSING;
    native.close(state.id, code === undefined ? 0 : code, reason, connecting);
  };
  page.addListenerMethods(proto);
  global.WebSocket = WebSocket;

  return function (id, kind, first, second, third) {
    var socket = sockets[id];
    if (!socket) return;
    var state = socket._;
    if (kind === 'open') {
      if (state.readyState !== CONNECTING) return;
      state.readyState = OPEN;
      fire(socket, 'open', {});
    } else if (kind === 'message') {
      if (state.readyState !== OPEN) return;
      fire(socket, 'message', {data: first, origin: native.originOf(state.url), lastEventId: ''});
    } else if (kind === 'error') {
      // A failure ends the connection: the close event follows.
      state.readyState = CLOSED;
      fire(socket, 'error', {});
    } else if (kind === 'close') {
      delete sockets[id];
      state.readyState = CLOSED;
      fire(socket, 'close', {code: first, reason: second, wasClean: third});
    }
  };
}))JS";

}  // namespace

// Turns one client's events into calls of the page's delivery function, tagged with this socket's
// id. Any event is dropped once the binding is gone or closed.
class WebSocketBinding::SocketDelegate : public WebSocketClientDelegate {
public:
    SocketDelegate(std::weak_ptr<WebSocketBinding> binding, int64_t id) : binding_(std::move(binding)), id_(id) {}

    // No details are passed; the script moves readyState to OPEN and fires open only while the
    // socket is still CONNECTING.
    void webSocketDidOpen() override { deliver("open", {}); }
    void webSocketDidReceiveMessage(const std::string& text) override {
        auto binding = binding_.lock();
        if (!binding || binding->closed_) return;
        // The text becomes a JavaScript string in the delivery function's own context; the script
        // fires it only while OPEN.
        binding->deliver(id_, "message", {JSValue::fromString(*binding->deliver_.context(), text)});
    }
    void webSocketDidFail(const std::string& reason) override {
        // Only the log keeps the reason; the page gets a bare error event, and the client's close
        // event follows with the code.
        Log::info(str("WebSocket error: ", reason));
        deliver("error", {});
    }
    void webSocketDidClose(uint16_t code, const std::string& reason, bool wasClean) override {
        auto binding = binding_.lock();
        if (!binding || binding->closed_) return;
        // This method fetches the context itself instead of using deliver(), because it needs the
        // context to build the close details.
        JSContext& context = *binding->deliver_.context();
        // The socket is done: the page's object is the last to hold anything of it.
        auto keep = binding->sockets_.find(id_);
        // The entry's client and delegate move into this local before delivery. Erasing the entry
        // in place would destroy this delegate, and the client whose destructor cancels it, while
        // this method still runs. They are released only after deliver returns.
        Socket socket;
        if (keep != binding->sockets_.end()) {
            socket = std::move(keep->second);
            binding->sockets_.erase(keep);
        }
        // The script receives these as first, second and third, deletes its own entry for the id,
        // and fires close with them.
        binding->deliver(id_, "close", {JSValue::fromNumber(context, code), JSValue::fromString(context, reason),
                                        JSValue::fromBool(context, wasClean)});
    }

private:
    // Shared path for events with no payload or with details already built.
    void deliver(const std::string& kind, const std::vector<JSValue>& details) {
        auto binding = binding_.lock();
        if (binding && !binding->closed_) binding->deliver(id_, kind, details);
    }

    // Weak, because the binding's sockets_ owns this delegate, so a strong pointer would form a
    // cycle.
    std::weak_ptr<WebSocketBinding> binding_;
    int64_t id_;
};

// Only WebSocketBinding can make a Token, so outside code reaches this constructor only through
// install.
WebSocketBinding::WebSocketBinding(Token, BaseURL baseURL, std::string userAgent)
    : baseURL_(std::move(baseURL)), userAgent_(std::move(userAgent)) {}

// Dropping the binding closes every remaining socket, as the document going away would.
WebSocketBinding::~WebSocketBinding() { close(); }

std::string WebSocketBinding::originOf(const URL& url) {
    std::string scheme = url.scheme();
    if (scheme == "http" || scheme == "https") return scheme + "://" + url.hostAndPort();
    if (scheme == "file") return "file://";
    return "null";
}

std::shared_ptr<WebSocketBinding> WebSocketBinding::install(JSContext& context, BaseURL baseURL,
                                                           std::string userAgent) {
    // Each native function captures only a weak pointer, so the page's script never keeps the
    // binding alive. When the binding is gone, each function returns a value the script treats as
    // a failure or a no-op.
    auto binding = std::make_shared<WebSocketBinding>(Token{}, std::move(baseURL), std::move(userAgent));
    std::weak_ptr<WebSocketBinding> weak = binding;
    binding->deliver_ = installPageObject(context, "WebSocket", kScript, {
        {"resolve", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             auto self = weak.lock();
             if (!self) return JSValue::fromString(context, "");
             // baseURL_ is called on each use, so relative URLs resolve against the document's URL
             // at the time of the call. An empty result makes the script throw SyntaxError.
             auto url = URL::URLWithString(argumentText(arguments, 0), self->baseURL_());
             if (!url || url->fragment()) return JSValue::fromString(context, "");
             std::string text = url->absoluteString();
             std::string scheme = url->scheme();
             // As browsers do: an http(s) URL names the same place over ws(s).
             if (scheme == "http" || scheme == "https") {
                 text = (scheme == "http" ? "ws" : "wss") + text.substr(scheme.size());
             } else if (scheme != "ws" && scheme != "wss") {
                 return JSValue::fromString(context, "");
             }
             return JSValue::fromString(context, text);
         }},
        {"open", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             // The script stores the socket under the returned id. When the binding is gone, 0
             // comes back.
             if (auto self = weak.lock()) return self->open(context, argumentText(arguments, 0));
             return JSValue::fromNumber(context, 0);
         }},
        {"send", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             auto self = weak.lock();
             if (self && arguments.size() >= 2) {
                 // Ids come back as JavaScript numbers and are cast back. An id with no entry,
                 // from a closed or refused socket, is ignored.
                 auto it = self->sockets_.find(static_cast<int64_t>(arguments[0].toNumber()));
                 if (it != self->sockets_.end()) it->second.client->send(arguments[1].toString());
             }
             return JSValue::undefined(context);
         }},
        {"close", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             auto self = weak.lock();
             // Arguments are id, code, reason and a flag set while CONNECTING. A code of 0 means
             // the page gave none.
             if (self && arguments.size() >= 3) {
                 auto it = self->sockets_.find(static_cast<int64_t>(arguments[0].toNumber()));
                 if (it == self->sockets_.end()) return JSValue::undefined(context);
                 // Closed while the page has not seen it open: the attempt fails.
                 if (arguments.size() >= 4 && arguments[3].toBool())
                     it->second.client->closeBeforeOpen();
                 else
                     it->second.client->close(static_cast<uint16_t>(arguments[1].toNumber()), arguments[2].toString());
             }
             return JSValue::undefined(context);
         }},
        {"originOf", [](JSContext& context, const JSContext::Arguments& arguments) {
             auto url = URL::URLWithString(argumentText(arguments, 0));
             if (!url) return JSValue::fromString(context, "null");
             std::string scheme = url->scheme();
             return JSValue::fromString(context, (scheme == "wss" ? "wss://" : "ws://") + url->hostAndPort());
         }},
    });
    return binding;
}

JSValue WebSocketBinding::open(JSContext& context, const std::string& text) {
    auto url = URL::URLWithString(text);
    // Returns 0 when the binding is closed or the text does not parse. Real ids start at 1 from
    // nextId_.
    if (closed_ || !url) return JSValue::fromNumber(context, 0);
    int64_t id = nextId_++;
    // Only sockets with a client count toward the limit, because refused ones never enter
    // sockets_. With 32 entries, a 33rd open gets an id but no client.
    if (sockets_.size() >= kMaxOpenSockets) {
        // As a browser out of connections: the socket fails, on a later turn.
        if (!refusalLogged_) {
            // Logged once per binding, however many sockets are refused afterwards.
            refusalLogged_ = true;
            Log::warning(str("The page ", baseURL_(), " has ", kMaxOpenSockets,
                             " WebSockets open; further ones fail until some have closed"));
        }
        std::weak_ptr<WebSocketBinding> weak = weak_from_this();
        // Delivery must wait until later, because the script records sockets[id] only after
        // native.open returns. Delivering now would find no socket to fire on.
        RunLoop::main().post([weak, id] {
            auto self = weak.lock();
            if (!self || self->closed_) return;
            JSContext& context = *self->deliver_.context();
            self->deliver(id, "error", {});
            // The page's error handler runs inside deliver and may lead to close(). Checking again
            // keeps close from being delivered after that.
            if (self->closed_) return;
            self->deliver(id, "close", {JSValue::fromNumber(context, 1006), JSValue::fromString(context, ""),
                                        JSValue::fromBool(context, false)});
        });
        return JSValue::fromNumber(context, static_cast<double>(id));
    }
    // The client gets the delegate only weakly, so the Socket entry is what keeps the delegate
    // alive.
    auto delegate = std::make_shared<SocketDelegate>(weak_from_this(), id);
    // The Origin header carries the origin of the document's base URL, not of the socket URL.
    auto client = WebSocketClient::create(*url, originOf(baseURL_()), userAgent_, delegate);
    sockets_[id] = Socket{client, delegate};
    client->connect();
    return JSValue::fromNumber(context, static_cast<double>(id));
}

// Calls the script's function as (id, kind, ...details). This is a no-op after close().
void WebSocketBinding::deliver(int64_t id, const std::string& kind, const std::vector<JSValue>& details) {
    if (closed_) return;
    std::vector<JSValue> arguments{JSValue::fromNumber(*deliver_.context(), static_cast<double>(id)),
                                   JSValue::fromString(*deliver_.context(), kind)};
    arguments.insert(arguments.end(), details.begin(), details.end());
    deliver_.call(arguments);
}

void WebSocketBinding::close() {
    if (closed_) return;
    // Set first, so any delegate that runs during or after the loop drops its event.
    closed_ = true;
    // Moving the map out leaves sockets_ empty, so openCount() reads 0. The clients and delegates
    // are released when the local map ends, after every client is cancelled.
    auto sockets = std::move(sockets_);
    sockets_.clear();
    for (auto& [id, socket] : sockets) socket.client->cancel();
}

}  // namespace platform::web
