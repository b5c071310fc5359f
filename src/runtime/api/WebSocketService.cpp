#include "runtime/api/WebSocketService.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

namespace kestrane {

using namespace platform::foundation;

namespace {
constexpr int kHardcodedPort = 31337;
}

std::shared_ptr<WebSocketService> WebSocketService::instance() { return Instances::get<WebSocketService>(); }

void WebSocketService::runService() {
    const Value* randomized = Bundle::main()->objectForInfoDictionaryKey("NVWebsocketPortRandomized");
    if (!randomized || !boolValue(*randomized)) {
        Log::info("Using hardcoded websocket port!");
        port_ = kHardcodedPort;
    } else {
        port_ = 0;
    }
    running_ = true;
    ++runCount_;
    Log::info(str("WebSocketService running in port ", port_));
    NotificationCenter::defaultCenter().postValue(WebSocketPortNotification, listeningPortString());
}

void WebSocketService::stopService() { running_ = false; }

std::string WebSocketService::listeningPortString() const { return std::to_string(running_ ? port_ : 0); }

}  // namespace kestrane
