#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Dictionary.h"

namespace kestrane {

class MyWebSocket;

// The native API's dispatcher: every text message a page sends over its
// WebSocket comes here on the main thread, and the answers go back as callback
// messages on the socket bound to the page's context.
class NVNativeAPI {
public:
    using Dictionary = platform::foundation::Dictionary;

    static std::shared_ptr<NVNativeAPI> instance();

    // One text message of a socket (main thread).
    void callWithMessage(const std::string& text, const std::shared_ptr<MyWebSocket>& socket);
    // Sends {"callback": name, "parameters": parameters} as one text message.
    void sendCallback(const std::string& name, const Dictionary& parameters, const std::shared_ptr<MyWebSocket>& socket);
    // A connection closed (main thread): both directions of its binding go.
    void socketDidClose(uint64_t connectionId);
};

}  // namespace kestrane
