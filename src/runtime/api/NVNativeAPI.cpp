/*
 * Dispatches each JSON text message a page sends over a WebSocket. The noop, log and
 * binding-request methods are handled here. Any other method with a built entry in the APICalls
 * table runs with an APICallContext that holds the sender's screen, layer and page and three
 * default callbacks. Bindings tie a connection id to a page-context string in both directions,
 * with a count per context capped at kMaxConnectionsPerContext. Answers go to the connection bound
 * to the sender's context when there is one, otherwise back to the sender. A page context is
 * either a udid string or a "screen/layer/view" triple, and both forms are resolved against the
 * current root view controller.
 */
#include "runtime/api/NVNativeAPI.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "runtime/api/APICalls.h"
#include "runtime/api/WebSocketService.h"
#include "runtime/ui/APICallContext.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/ContainerViewController.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/ScreenController.h"
#include "runtime/ui/WebViewController.h"

namespace kestrane {

using namespace platform::foundation;

namespace {

constexpr const char* kMapMethod = "mapWebSocketConnectionToContext";

// The text of a JSON integer; none for anything else (fractions, texts, booleans).
std::optional<std::string> integerText(const Value* value) {
    if (!value) return std::nullopt;
    if (value->is_int64()) return std::to_string(value->get_int64());
    if (value->is_uint64()) return std::to_string(value->get_uint64());
    // A double counts only when it is finite, integral and below 2^53 in magnitude, which also
    // keeps the cast to int64_t in range: 3.0 gives "3", while 2.5 and NaN give none.
    if (value->is_double()) {
        double d = value->get_double();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9007199254740992.0) {
            return std::to_string(static_cast<int64_t>(d));
        }
    }
    return std::nullopt;
}

// Null when there is no root, no tab bar, or the selected tab is not a ScreenController.
std::shared_ptr<ScreenController> selectedScreen(const std::shared_ptr<ApplicationViewController>& root) {
    auto tabs = root ? root->tabBarController() : nullptr;
    return tabs ? std::dynamic_pointer_cast<ScreenController>(tabs->selectedViewController()) : nullptr;
}

}  // namespace

std::shared_ptr<NVNativeAPI> NVNativeAPI::instance() { return Instances::get<NVNativeAPI>(); }

// --- dispatch ----------------------------------------------------------------------------------

void NVNativeAPI::callWithMessage(const std::string& text, const std::shared_ptr<MyWebSocket>& socket) {
    // Anything that is not a JSON object with a string "method" is dropped without an answer.
    auto parsed = parseJSONObject(text);
    if (!parsed) return;
    auto method = stringAtKeyPath(*parsed, "method");
    if (!method) return;
    // noop, log and the binding request are handled before the APICalls lookup, so they work with
    // no table entry; log writes one line and sends no callback.
    if (*method == "noop") return;
    if (*method == "log") {
        Log::info(logLineForMessage(*parsed));
        return;
    }
    if (*method == kMapMethod) {
        mapConnectionToContext(*parsed, socket);
        return;
    }
    auto calls = APICalls::instance();
    // A method the table has not built is dropped silently, and no failure callback goes out.
    if (!calls->table().isBuilt(*method)) return;

    // The sender's context is read once here, but the socket an answer goes to is chosen later,
    // when a callback fires.
    std::optional<std::string> boundContext;
    if (socket) boundContext = contextOfConnection(socket->connectionId());
    // The message moves into a shared_ptr so the three callback closures share one copy that
    // outlives this call.
    auto message = std::make_shared<const Dictionary>(std::move(*parsed));
    auto self = shared_from_this();
    // reply makes one callback block per key path. The callback name is read from the message when
    // the block runs, and a message without that name gets nothing sent. replyTarget is also asked
    // at that moment, so a recurring callback follows its context to whichever connection holds it
    // then.
    auto reply = [self, socket, boundContext, message](const char* keyPath) {
        return [self, socket, boundContext, message, keyPath](const Dictionary& parameters) {
            auto name = stringAtKeyPath(*message, keyPath);
            if (!name) return;
            self->sendCallback(*name, parameters, self->replyTarget(boundContext, socket));
        };
    };

    auto context = APICallContext::create();
    // The block runs synchronously inside doWithContextIds, which is why capturing context by
    // reference is enough.
    doWithContextIds(
        [&](const std::shared_ptr<ScreenController>& screen, const std::shared_ptr<ContainerViewController>& layer,
            const std::shared_ptr<WebViewController>& page) {
            context->setScreenController(screen);
            context->setLayerController(layer);
            context->setWebViewController(page);
        },
        *message);
    context->setDefaultFailureCallbackBlock(reply("callbacks.failure"));
    context->setDefaultRecurringCallbackBlock(reply("callbacks.recurring"));
    context->setDefaultSuccessCallbackBlock(reply("callbacks.success"));
    context->setMessage(*message);
    calls->callMethod(*method, context);
}

void NVNativeAPI::sendCallback(const std::string& name, const Dictionary& parameters,
                               const std::shared_ptr<MyWebSocket>& socket) {
    // A null socket drops the callback.
    if (!socket) return;
    Dictionary callback{{"callback", name}, {"parameters", parameters}};
    socket->sendMessage(writeJSONPretty(callback));
}

std::shared_ptr<MyWebSocket> NVNativeAPI::replyTarget(const std::optional<std::string>& context,
                                                      const std::shared_ptr<MyWebSocket>& sender) const {
    // Only a context still in the forward map whose socket has not expired overrides the sender; a
    // sender with no bound context is answered directly.
    if (context) {
        auto it = contextToClientSocketMapping_.find(*context);
        if (it != contextToClientSocketMapping_.end()) {
            if (auto bound = it->second.socket.lock()) return bound;
        }
    }
    return sender;
}

// --- bindings ----------------------------------------------------------------------------------

void NVNativeAPI::mapConnectionToContext(const Dictionary& message, const std::shared_ptr<MyWebSocket>& socket) {
    // A binding needs a socket to hold, so the request is ignored without one.
    if (!socket) return;
    auto context = contextStringFromMessage(message);
    // Refused when the message names no usable context, or names a udid the current root does not
    // list.
    if (!context || !isBindableContext(message, *context)) {
        // Only the asked context goes into the log, cut short: the rest of the message is the page's.
        std::string asked = context ? *context : "(none)";
        if (asked.size() > 200) asked = asked.substr(0, 200) + "...";
        Log::warning(str("A WebSocket connection asked to be bound to an unknown page context; not bound: ",
                         asked));
        return;
    }
    uint64_t id = socket->connectionId();
    auto old = clientSocketToContextMapping_.find(id);
    // Rebinding means the same connection asks again for the context it already holds: it skips
    // the cap and the count and only refreshes the forward entry. Example: connection 7 bound to
    // "1/0/2" asking for "1/0/2" again leaves the count at 1.
    bool rebinding = old != clientSocketToContextMapping_.end() && old->second == *context;
    // The cap counts every connection whose reverse entry names this context, not just the one in
    // the forward map, so with 16 of them the 17th distinct connection is closed. The check comes
    // before any unbind, so the refused connection's old binding is left as is.
    if (!rebinding && connectionsPerContext_[*context] >= kMaxConnectionsPerContext) {
        std::string shown = context->size() > 200 ? context->substr(0, 200) + "..." : *context;
        Log::warning(str("WebSocket connection ", id, " closed: ", kMaxConnectionsPerContext,
                         " connections are bound to the page context ", shown, " already"));
        socket->close();
        return;
    }
    // A connection bound elsewhere before leaves that context, when it still holds it.
    if (old != clientSocketToContextMapping_.end() && !rebinding) unbind(id);
    // The forward map holds one connection per context, the latest to ask; earlier ones stay
    // counted and keep their reverse entries.
    contextToClientSocketMapping_[*context] = Binding{id, socket};
    if (!rebinding) {
        clientSocketToContextMapping_[id] = *context;
        ++connectionsPerContext_[*context];
    }
}

void NVNativeAPI::unbind(uint64_t connectionId) {
    auto it = clientSocketToContextMapping_.find(connectionId);
    if (it == clientSocketToContextMapping_.end()) return;
    auto forward = contextToClientSocketMapping_.find(it->second);
    // The forward entry goes only while it still names this connection, so another connection that
    // bound the same context later keeps it.
    if (forward != contextToClientSocketMapping_.end() && forward->second.connectionId == connectionId) {
        contextToClientSocketMapping_.erase(forward);
    }
    auto count = connectionsPerContext_.find(it->second);
    // A count reaching zero is erased, so contexts nobody holds leave no entry behind.
    if (count != connectionsPerContext_.end() && --count->second == 0) connectionsPerContext_.erase(count);
    clientSocketToContextMapping_.erase(it);
}

bool NVNativeAPI::isBindableContext(const Dictionary& message, const std::string& context) const {
    // The udid form must name a page the current root lists right now; the triple form is not
    // looked up.
    if (!valueAtKeyPath(message, "parameters.udid")) return true;  // a well-formed triple
    auto root = ApplicationManager::instance()->currentRootViewController();
    return root && root->allWebViewControllers().contains(context);
}

void NVNativeAPI::socketDidClose(uint64_t connectionId) { unbind(connectionId); }

std::optional<uint64_t> NVNativeAPI::connectionBoundToContext(const std::string& context) const {
    auto it = contextToClientSocketMapping_.find(context);
    if (it == contextToClientSocketMapping_.end()) return std::nullopt;
    return it->second.connectionId;
}

std::optional<std::string> NVNativeAPI::contextOfConnection(uint64_t connectionId) const {
    auto it = clientSocketToContextMapping_.find(connectionId);
    if (it == clientSocketToContextMapping_.end()) return std::nullopt;
    return it->second;
}

// --- page context ------------------------------------------------------------------------------

std::optional<std::string> NVNativeAPI::contextStringFromMessage(const Dictionary& message) {
    // Once a udid key is present it decides alone: a number or empty text yields none without
    // falling back to the triple. Example: udid 5 with screen 1, layer 0 and view 2 gives none.
    if (const Value* udid = valueAtKeyPath(message, "parameters.udid")) {
        if (!udid->is_string() || udid->get_string().empty()) return std::nullopt;
        return std::string(udid->get_string());
    }
    return legacyContextStringFromMessage(message);
}

std::optional<std::string> NVNativeAPI::legacyContextStringFromMessage(const Dictionary& message) {
    // All three must be integers, and a missing key yields none here. Example: screen 1, layer 0,
    // view 2.0 gives "1/0/2"; view 2.5 gives none.
    auto screen = integerText(valueAtKeyPath(message, "parameters.screen"));
    auto layer = integerText(valueAtKeyPath(message, "parameters.layer"));
    auto view = integerText(valueAtKeyPath(message, "parameters.view"));
    if (!screen || !layer || !view) return std::nullopt;
    return str(*screen, "/", *layer, "/", *view);
}

void NVNativeAPI::doWithContextIds(const ContextIdsBlock& block, const Dictionary& message) const {
    const Value* udid = valueAtKeyPath(message, "parameters.udid");
    if (!udid) {
        legacyDoWithContextIds(block, message);
        return;
    }
    auto root = ApplicationManager::instance()->currentRootViewController();
    std::shared_ptr<WebViewController> page;
    // A non-string udid, or one the root does not list, leaves the page null.
    if (root && udid->is_string()) {
        const auto& pages = root->allWebViewControllers();
        if (auto it = pages.find(std::string(udid->get_string())); it != pages.end()) page = it->second;
    }
    std::shared_ptr<ContainerViewController> layer = page ? page->containerViewController() : nullptr;
    std::shared_ptr<ScreenController> screen;
    // With a page whose layer is known, the screen comes from that layer. Otherwise the selected
    // tab's screen and its current layer are used, and the page found, if any, is still passed.
    if (layer) {
        screen = layer->screenController();  // none for a drawer's layer
    } else {
        screen = selectedScreen(root);
        layer = screen ? screen->currentLayer() : nullptr;
    }
    block(screen, layer, page);
}

void NVNativeAPI::legacyDoWithContextIds(const ContextIdsBlock& block, const Dictionary& message) const {
    auto root = ApplicationManager::instance()->currentRootViewController();
    // Missing keys read 0. Values outside int map to INT32_MIN rather than being truncated, so a
    // huge index cannot wrap onto a valid one.
    auto index = [&](const char* keyPath) {
        int64_t value = integerAtKeyPath(message, keyPath, 0);
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return INT32_MIN;
        return static_cast<int>(value);
    };
    // -1 and -2 at the root are the start-preview and background pages: no screens.
    auto screen = root ? std::dynamic_pointer_cast<ScreenController>(root->viewControllerAtIndex(index("parameters.screen")))
                       : nullptr;
    auto layer = screen ? std::dynamic_pointer_cast<ContainerViewController>(
                              screen->viewControllerAtIndex(index("parameters.layer")))
                        : nullptr;
    auto page = layer ? std::dynamic_pointer_cast<WebViewController>(layer->viewControllerAtIndex(index("parameters.view")))
                      : nullptr;
    block(screen, layer, page);
}

// --- log text ----------------------------------------------------------------------------------

std::string NVNativeAPI::logLineForMessage(const Dictionary& message) {
    std::string text;
    // A string is logged as is and any other value as its JSON text; a missing text leaves the
    // line with an empty tail.
    if (const Value* value = valueAtKeyPath(message, "parameters.text")) {
        text = value->is_string() ? std::string(value->get_string()) : writeJSON(*value);
    }
    return str("API: logging: ", text);
}

}  // namespace kestrane
