#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/foundation/Dictionary.h"

namespace kestrane {

class APICallContext;
class ContainerViewController;
class MyWebSocket;
class ScreenController;
class WebViewController;

// The native API's dispatcher: every text message a page sends over its
// WebSocket comes here on the main thread, and the answers go back as callback
// messages on the socket bound to the page's context.
//
// Bindings are keyed by the connection's id, never by an object address: an id
// is never reused, so a binding can never point at a later connection that
// happens to live where a closed one did.
class NVNativeAPI : public std::enable_shared_from_this<NVNativeAPI> {
public:
    using Dictionary = platform::foundation::Dictionary;
    using ContextIdsBlock = std::function<void(const std::shared_ptr<ScreenController>&,
                                               const std::shared_ptr<ContainerViewController>&,
                                               const std::shared_ptr<WebViewController>&)>;

    static std::shared_ptr<NVNativeAPI> instance();

    // One text message of a socket (main thread).
    void callWithMessage(const std::string& text, const std::shared_ptr<MyWebSocket>& socket);
    // Sends {"callback": name, "parameters": parameters} as one text message.
    void sendCallback(const std::string& name, const Dictionary& parameters, const std::shared_ptr<MyWebSocket>& socket);
    // A connection closed (main thread): both directions of its binding go.
    void socketDidClose(uint64_t connectionId);

    // The page-context string of a message: its udid (text) when it has one,
    // otherwise the "screen/layer/view" triple. None when neither is usable.
    static std::optional<std::string> contextStringFromMessage(const Dictionary& message);
    // The triple form alone: each of "screen", "layer" and "view" an integer
    // (a missing key reads 0); none when one of them is something else.
    static std::optional<std::string> legacyContextStringFromMessage(const Dictionary& message);

    // Finds the page the message comes from and calls `block` once with its
    // screen, layer and page (any may be none).
    void doWithContextIds(const ContextIdsBlock& block, const Dictionary& message) const;
    void legacyDoWithContextIds(const ContextIdsBlock& block, const Dictionary& message) const;

    // The one log line of a "log" message (the log escapes the page's text).
    static std::string logLineForMessage(const Dictionary& message);

    // --- bindings, for the transport and its tests ---
    // The connection a page context is bound to, if any.
    std::optional<uint64_t> connectionBoundToContext(const std::string& context) const;
    // The context a connection is bound to, if any.
    std::optional<std::string> contextOfConnection(uint64_t connectionId) const;
    size_t bindingCount() const { return contextToClientSocketMapping_.size() + clientSocketToContextMapping_.size(); }
    // The most connections bound to one page context at once; a further one
    // asking is closed (1008) with a log line.
    static constexpr size_t kMaxConnectionsPerContext = 16;

private:
    struct Binding {
        uint64_t connectionId = 0;
        std::weak_ptr<MyWebSocket> socket;
    };

    void mapConnectionToContext(const Dictionary& message, const std::shared_ptr<MyWebSocket>& socket);
    // Both directions of a connection's binding go.
    void unbind(uint64_t connectionId);
    bool isBindableContext(const Dictionary& message, const std::string& context) const;
    // The socket an answer goes to now: the one bound to `context` when the
    // sender was bound, else the sender.
    std::shared_ptr<MyWebSocket> replyTarget(const std::optional<std::string>& context,
                                             const std::shared_ptr<MyWebSocket>& sender) const;

    std::unordered_map<std::string, Binding> contextToClientSocketMapping_;
    std::unordered_map<uint64_t, std::string> clientSocketToContextMapping_;
    // Connections bound to each context (entries of the map above).
    std::unordered_map<std::string, size_t> connectionsPerContext_;
};

}  // namespace kestrane
