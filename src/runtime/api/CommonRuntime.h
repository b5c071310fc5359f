#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/js/JSValue.h"

namespace platform::node {
class NodeContext;
}

namespace kestrane {

class JSCoreBridge;

// A JavaScript runtime without a web view: a node-style context on a virtual
// machine of its own, running one application module. Pages reach the module
// through "executeOnCommonRuntime"; it hears the app's life-cycle changes and
// may call the native API itself through `__JSCoreBridgeImpl`.
//
// The module is "../CommonRuntime/index.js" seen from the bundle's "www"
// folder, i.e. <bundle>/CommonRuntime/index.js; every module it requires must
// lie inside the bundle's folder. It exports `start`, `execute(request)`,
// `notify(event)` and `stop`.
//
// Threads: the machine, the context and the event loop live on the context's
// own thread. The public operations run on the main thread and post there;
// the closures the module calls are posted back to the main run loop. A
// missing or throwing module is logged and leaves a runtime that answers
// nothing.
class CommonRuntime : public std::enable_shared_from_this<CommonRuntime> {
public:
    using Dictionary = platform::foundation::Dictionary;
    using Value = platform::foundation::Value;
    using Reply = std::function<void(const Dictionary&)>;
    using Token = platform::foundation::NotificationCenter::Token;

    static constexpr const char* kStartScript =
        "(function () { var commonRuntime = require('../CommonRuntime/index.js'); commonRuntime.start(); return "
        "commonRuntime;})();";
    // The folder of the bundle the start script's `require` resolves from.
    static constexpr const char* kMainDirectory = "www";
    // How long the app's termination lets the loop finish its work, and how
    // long creation waits for the module's `start`.
    static constexpr std::chrono::milliseconds kDrainBound{5000};

    // The execute request: the page's "parameters" and the call's three closures.
    struct ExecuteRequest {
        Value parameters;
        Reply success;
        Reply failure;
        Reply recurring;
    };

    // Creates and starts a runtime on the main bundle's folder.
    static std::shared_ptr<CommonRuntime> init();
    // The same on another folder (tests: a fixture bundle).
    static std::shared_ptr<CommonRuntime> initWithBundleFolder(const std::string& bundleFolder);
    ~CommonRuntime();
    CommonRuntime(const CommonRuntime&) = delete;
    CommonRuntime& operator=(const CommonRuntime&) = delete;

    // Calls the module's `execute` with the request on the context's thread,
    // then lets the loop run. The future answers the JSON form of what it
    // returned (nothing for undefined, a function, or no module).
    std::future<std::optional<Value>> execute(ExecuteRequest request);
    // Unsubscribes, calls the module's `stop`, removes the bridge, emits the
    // process's "exit", then stops the loop without letting it finish its work
    // (timers run no more) and drops the context. A script still running a
    // moment after the stop is ended (NodeContext::kStopBound), so the stop
    // returns whatever the module does. Closures the module calls after this
    // deliver nothing. Once. Released on the context's own thread (a task held
    // the last reference), it stops there and the thread ends on its own.
    void stop();
    // Stops the context's event loop and drops the context.
    void stopContext();
    // Lets the loop run on its thread; returns at once.
    void runEventLoopAsync();
    // Waits until the loop has no more work (bounded by `kDrainBound`).
    bool runEventLoopSync();

    Token subscribeToNotification(const std::string& name, platform::foundation::NotificationCenter::Observer block);
    void unsubscribeToNotifications();
    static bool isValidJSValue(const platform::js::JSValue& value);

    bool isStopped() const { return stopped_.load(); }
    const std::shared_ptr<platform::node::NodeContext>& context() const { return context_; }
    const std::vector<Token>& notificationObservers() const { return notificationObservers_; }

    // The exception log line.
    static std::string exceptionLogLine(const std::string& exception, const std::string& stack);

private:
    // What lives in the context: used on the context's thread only. Posted
    // tasks share it, so that its values are released on that thread.
    struct Script {
        platform::js::JSValue commonRuntimeObj;
        platform::js::JSValue executeFn;
        platform::js::JSValue notifyFn;
        platform::js::JSValue stopFn;
        std::shared_ptr<JSCoreBridge> jsCoreBridge;
    };

    CommonRuntime() = default;
    void start(const std::string& bundleFolder);
    void lifeCycleChanged(const std::string& type);

    std::shared_ptr<platform::node::NodeContext> context_;
    std::shared_ptr<Script> script_ = std::make_shared<Script>();
    std::vector<Token> notificationObservers_;
    std::atomic<bool> stopped_{false};
};

}  // namespace kestrane
