/*
 * Runs the common-runtime JavaScript module in a Node context and forwards work and app life-cycle
 * events to it. `start` creates the context rooted at the bundle folder and evaluates the start
 * script. It keeps the module's execute, notify and stop functions in the shared `Script`, then
 * subscribes to life-cycle notifications. `execute` and `lifeCycleChanged` post tasks that call
 * those functions on the context's thread, and callback answers come back on the main run loop.
 * `stop` unsubscribes, runs the module's stop and tears the context down; `stopped_` makes it run
 * once.
 */
#include "runtime/api/CommonRuntime.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/js/JSContext.h"
#include "platform/node/NodeContext.h"
#include "runtime/api/JSCoreBridge.h"
#include "runtime/core/NotificationNames.h"

namespace kestrane {

using platform::foundation::Bundle;
using platform::foundation::Log;
using platform::foundation::Notification;
using platform::foundation::NotificationCenter;
using platform::foundation::RunLoop;
using platform::foundation::str;
using platform::js::JSContext;
using platform::js::JSException;
using platform::js::JSValue;
using platform::node::NodeContext;

namespace {

// This life-cycle type, besides being passed to notify, makes the module stop and the loop drain
// before returning.
constexpr const char* kWillTerminate = "applicationWillTerminate";

}  // namespace

// With no main bundle the folder is empty, which leaves the context with no root (see `start`).
std::shared_ptr<CommonRuntime> CommonRuntime::init() {
    auto bundle = Bundle::main();
    return initWithBundleFolder(bundle ? bundle->bundlePath().string() : std::string());
}

// `start` must run only after the shared_ptr owns the object, because it calls `weak_from_this`,
// which is empty before that.
std::shared_ptr<CommonRuntime> CommonRuntime::initWithBundleFolder(const std::string& bundleFolder) {
    std::shared_ptr<CommonRuntime> runtime(new CommonRuntime());
    runtime->start(bundleFolder);
    return runtime;
}

// Does nothing beyond what was done if `stop` already ran.
CommonRuntime::~CommonRuntime() { stop(); }

// For example, exception "TypeError: x" with stack "at f" gives "CommonRuntime - Exception
// handler: TypeError: x -> stack: at f".
std::string CommonRuntime::exceptionLogLine(const std::string& exception, const std::string& stack) {
    return str("CommonRuntime - Exception handler: ", exception, " -> stack: ", stack);
}

void CommonRuntime::start(const std::string& bundleFolder) {
    // Without a bundle folder the context has no root, and no module resolves.
    context_ = NodeContext::create(
        {bundleFolder, bundleFolder.empty() ? std::string() : bundleFolder + "/" + kMainDirectory});

    // The task holds the node context weakly. If that context is gone when the task runs, nothing
    // is evaluated.
    std::weak_ptr<NodeContext> weakNode = context_;
    auto started = context_->call([script = script_, weakNode](JSContext& context) {
        auto node = weakNode.lock();
        if (!node) return;
        // Until the module has started, exceptions are logged at once, from here.
        context.setExceptionHandler([](JSContext&, const JSException& exception) {
            Log::error(exceptionLogLine(exception.message(), exception.stack()));
        });
        // On a failed evaluation `commonRuntimeObj` stays empty. Then none of execute, notify or
        // stop is read, and every later call finds no valid function.
        auto result = context.evaluate(kStartScript, "CommonRuntime-start.js");
        if (result.ok()) script->commonRuntimeObj = result.value();
        // The process's queued async work runs here, before execute, notify and stop are read off
        // the module object.
        node->runProcessAsyncQueue();
        if (isValidJSValue(script->commonRuntimeObj)) {
            script->executeFn = script->commonRuntimeObj.get("execute");
            script->notifyFn = script->commonRuntimeObj.get("notify");
            script->stopFn = script->commonRuntimeObj.get("stop");
        }
        // From now on the lines are written from the main run loop.
        context.setExceptionHandler([](JSContext&, const JSException& exception) {
            RunLoop::main().post(
                [line = exceptionLogLine(exception.message(), exception.stack())] { Log::error(line); });
        });
        script->jsCoreBridge = JSCoreBridge::initWithJSContext(node->context());
        script->jsCoreBridge->attachToJsContext();
    });
    // The caller waits at most `kDrainBound`. On a timeout it logs and goes on anyway, so the
    // module's functions may not be set yet.
    if (started.wait_for(kDrainBound) != std::future_status::ready)
        Log::error("CommonRuntime - the module's start did not return in time");

    // The observer holds the runtime weakly so the subscription does not keep it alive. A
    // notification without a string "name" is ignored.
    std::weak_ptr<CommonRuntime> weak = weak_from_this();
    subscribeToNotification(NVAppLifeCycleNotification, [weak](const Notification& notification) {
        auto self = weak.lock();
        if (!self) return;
        auto name = notification.userInfo.if_contains("name");
        if (name && name->is_string()) self->lifeCycleChanged(std::string(name->as_string()));
    });
}

// Ignored after stop. For example, type "resume" calls notify with {name: "appLifeCycle", type:
// "resume"} on the context's thread.
void CommonRuntime::lifeCycleChanged(const std::string& type) {
    if (stopped_.load()) return;
    context_->post([script = script_, type](JSContext& context) {
        if (!isValidJSValue(script->notifyFn)) return;
        Dictionary event{{"name", "appLifeCycle"}, {"type", type}};
        script->notifyFn.call({JSValue::fromJSON(context, event)});
    });
    runEventLoopAsync();
    if (type == kWillTerminate) {
        context_->post([script = script_](JSContext&) {
            if (isValidJSValue(script->stopFn)) script->stopFn.call();
        });
        // The module finishes its work before the process ends.
        if (!runEventLoopSync()) Log::error("CommonRuntime - the event loop did not finish before termination");
    }
}

// The future answers nullopt when stopped, when there is no context, when there is no execute
// function, or when the call fails. Otherwise it answers the JSON of what execute returned.
std::future<std::optional<CommonRuntime::Value>> CommonRuntime::execute(ExecuteRequest request) {
    if (stopped_.load() || !context_) {
        std::promise<std::optional<Value>> nothing;
        nothing.set_value(std::nullopt);
        return nothing.get_future();
    }
    std::weak_ptr<CommonRuntime> weak = weak_from_this();
    auto future = context_->call([script = script_, weak, request = std::move(request)](JSContext& context) {
        std::optional<Value> answer;
        if (!isValidJSValue(script->executeFn)) {
            Log::warning("CommonRuntime - no module to execute the request");
            return answer;
        }
        // Each callback turns its first argument into a `Dictionary` only if that argument's JSON
        // is an object; otherwise the reply gets an empty one.
        auto closure = [&](const char* name, const Reply& reply) {
            // Called on the context's thread; answered on the main run loop, unless stopped by then.
            return context.makeFunction(name, [weak, reply](JSContext& ctx, const JSContext::Arguments& arguments) {
                Dictionary result;
                if (!arguments.empty()) {
                    if (auto json = arguments[0].toJSON(); json && json->is_object()) result = json->as_object();
                }
                RunLoop::main().post([weak, reply, result = std::move(result)] {
                    auto self = weak.lock();
                    // An answer is dropped if the runtime is gone, stopped, or the reply is empty.
                    if (!self || self->isStopped() || !reply) return;
                    reply(result);
                });
                return JSValue::undefined(ctx);
            });
        };
        // The module receives one object holding the parameters and the three callbacks.
        JSValue object = JSValue::newObject(context);
        object.set("parameters", JSValue::fromJSON(context, request.parameters));
        object.set("successCallbacks", closure("successCallbacks", request.success));
        object.set("failureCallbacks", closure("failureCallbacks", request.failure));
        object.set("recurringCallbacks", closure("recurringCallbacks", request.recurring));
        auto result = script->executeFn.call({object});
        if (result.ok()) answer = result.value().toJSON();
        return answer;
    });
    runEventLoopAsync();
    return future;
}

// `exchange` lets only the first call go past this line; the destructor's later call returns here.
void CommonRuntime::stop() {
    if (stopped_.exchange(true)) return;
    unsubscribeToNotifications();
    if (!context_) return;
    // The script's values go with this task, on the context's thread. The
    // loop is not let finish its work: an interval would hold the stop up.
    auto stopScript = [script = std::move(script_), weakNode = std::weak_ptr<NodeContext>(context_)](JSContext&) {
        Log::info("Stoping the JSCore context. -> will call the CommonRuntime stop function.");
        if (isValidJSValue(script->stopFn)) script->stopFn.call();
        if (script->jsCoreBridge) {
            script->jsCoreBridge->detachFromJSContext();
            script->jsCoreBridge.reset();
        }
        Log::info("Stoping the JSCore context. -> will call context emitExit()");
        if (auto node = weakNode.lock()) node->emitExit();
        *script = Script();
    };
    if (context_->isContextThread()) {
        // Released by a task on the context's own thread: it runs there now.
        if (auto& context = context_->context()) stopScript(*context);
    } else {
        context_->post(std::move(stopScript));
    }
    stopContext();
}

// Resetting `context_` makes later calls see no context: `execute` answers nullopt, and the
// event-loop helpers do nothing or answer false.
void CommonRuntime::stopContext() {
    if (!context_) return;
    context_->stop();
    context_.reset();
}

void CommonRuntime::runEventLoopAsync() {
    // The loop runs on its own thread whenever it has work; posting wakes it.
    if (context_) context_->post([](JSContext&) {});
}

// False when there is no context, or when the loop is not idle within `kDrainBound`.
bool CommonRuntime::runEventLoopSync() { return context_ && context_->waitUntilIdle(kDrainBound); }

// Each token is kept so `unsubscribeToNotifications` can remove every observer added here.
CommonRuntime::Token CommonRuntime::subscribeToNotification(const std::string& name,
                                                            NotificationCenter::Observer block) {
    auto token = NotificationCenter::defaultCenter().addObserver(name, std::move(block));
    notificationObservers_.push_back(token);
    return token;
}

void CommonRuntime::unsubscribeToNotifications() {
    for (auto& token : notificationObservers_) NotificationCenter::defaultCenter().removeObserver(token);
    notificationObservers_.clear();
}

// An empty value (never set, or reset by `stop`) counts as missing, the same as null and
// undefined.
bool CommonRuntime::isValidJSValue(const JSValue& value) { return !value.isEmpty() && !value.isNullOrUndefined(); }

}  // namespace kestrane
