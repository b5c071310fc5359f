#include "platform/js/JSVirtualMachine.h"

#include <jsc/jsc.h>

#include <utility>

#include "platform/foundation/Log.h"
#include "platform/js/JSContext.h"

// Exported by the engine, though absent from its public headers.
extern "C" {
bool JSConfigureSignalForGC(int signal);
// Once a script has run `limit` seconds of processor time, the callback decides
// whether it ends; the engine asks once unless the limit is set anew.
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void* context);
void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit, JSShouldTerminateCallback callback,
                                         void* context);
void JSContextGroupClearExecutionTimeLimit(JSContextGroupRef group);
}
namespace WTF {
void releaseFastMallocFreeMemory();
}
namespace JSC {
class VM {
public:
    // While its count is above zero, the engine leaves queued microtasks alone
    // when a call into it returns; the decrement to zero runs them. Its one member
    // is the engine's reference to the machine (a single pointer); only the two
    // operations below are used, which read nothing else.
    class DrainMicrotaskDelayScope {
    public:
        void increment();
        void decrement();
        VM* vm;
    };
};
}  // namespace JSC

namespace platform::js {

namespace {

// Before the first machine. The engine's checks of a running script (the
// execution time limit's) are polled by the script itself: delivered by a
// signal instead, a check that came while the script sat in the engine's own
// code (growing a large array, say) waited for a later signal, and the first
// check of a growing array came seconds after its limit.
bool configureEngine() {
    if (!jsc_options_set_boolean("usePollingTraps", TRUE))
        foundation::Log::warning("The JavaScript engine refused polled checks of running scripts");
    return true;
}

}  // namespace

bool JSVirtualMachine::useSuspendSignal(int signal) { return JSConfigureSignalForGC(signal); }

void JSVirtualMachine::ReleaseQueue::add(std::shared_ptr<void> garbage) {
    std::lock_guard lock(mutex_);
    garbage_.push_back(std::move(garbage));
}

void JSVirtualMachine::ReleaseQueue::drain() {
    // Destroying one closure may finalize or park others; loop until quiet, and
    // never destroy while holding the lock.
    for (;;) {
        std::vector<std::shared_ptr<void>> batch;
        {
            std::lock_guard lock(mutex_);
            if (garbage_.empty()) return;
            batch.swap(garbage_);
        }
        batch.clear();
    }
}

std::shared_ptr<JSVirtualMachine> JSVirtualMachine::create() {
    return std::shared_ptr<JSVirtualMachine>(new JSVirtualMachine());
}

JSVirtualMachine::JSVirtualMachine() {
    static const bool configured = configureEngine();
    (void)configured;
    group_ = JSContextGroupCreate();
    // Microtasks run only at the end of an outermost run (runMicrotasks), never
    // at the engine's own return from a call.
    JSC::VM::DrainMicrotaskDelayScope{vmOf(group_)}.increment();
}

JSC::VM* JSVirtualMachine::vmOf(JSContextGroupRef group) {
    // A context group is the engine's machine itself.
    return reinterpret_cast<JSC::VM*>(const_cast<OpaqueJSContextGroup*>(group));
}

JSValueRef JSVirtualMachine::runMicrotasks(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[],
                                           JSValueRef*) {
    // Called from an outermost run, as a function: the engine runs the jobs inside
    // this call, so its check of the running script goes on across all of them.
    // Ended by the watchdog, the engine drops the jobs still queued.
    JSC::VM::DrainMicrotaskDelayScope scope{vmOf(JSContextGetGroup(ctx))};
    scope.decrement();
    scope.increment();
    return JSValueMakeUndefined(ctx);
}

JSVirtualMachine::~JSVirtualMachine() {
    if (watchdog_.shouldEnd) JSContextGroupClearExecutionTimeLimit(group_);
    // Every context holds its machine, so this is the last reference to the
    // group: releasing it tears the heap down and finalizes the remaining
    // native closures, which land in the queue and are destroyed right after.
    JSContextGroupRelease(group_);
    releases_->drain();
}

JSVirtualMachine::Run::Run(const JSContext& context) : machine_(*context.virtualMachine()), context_(context) {
    auto& runs = machine_.runs_;
    if (machine_.runDepth_++ == 0) {
        runs.push_back(RunInfo{&context, std::chrono::steady_clock::now()});
        machine_.unnamedSince_ = {};
        return;
    }
    if (context.runsApart() && runs.back().context != &context) {
        apart_ = true;
        runs.push_back(RunInfo{&context, std::chrono::steady_clock::now()});
    }
}

JSVirtualMachine::Run::~Run() {
    if (machine_.runDepth_ == 1) context_.runMicrotasks();
    if (--machine_.runDepth_ > 0 && !apart_) return;
    RunInfo ended = machine_.runs_.back();
    machine_.runs_.pop_back();
    if (!machine_.runs_.empty()) {
        machine_.runs_.back().nestedSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - ended.started).count();
    }
    if (machine_.runDepth_ == 0) machine_.unnamedSince_ = {};
    if (!machine_.watchdog_.afterRun) return;
    try {
        machine_.watchdog_.afterRun(ended);
    } catch (...) {
        foundation::Log::error("The script watchdog failed");
    }
}

JSVirtualMachine::RunInfo JSVirtualMachine::innermostRun() const {
    return runDepth_ > 0 && !runs_.empty() ? runs_.back() : RunInfo{};
}

void JSVirtualMachine::setWatchdog(Watchdog watchdog) {
    watchdog_ = std::move(watchdog);
    if (!watchdog_.shouldEnd) {
        clearWatchdog();
        return;
    }
    armWatchdog();
}

void JSVirtualMachine::clearWatchdog() {
    if (watchdog_.shouldEnd) JSContextGroupClearExecutionTimeLimit(group_);
    watchdog_ = Watchdog{};
}

void JSVirtualMachine::armWatchdog() {
    JSContextGroupSetExecutionTimeLimit(group_, watchdog_.interval > 0 ? watchdog_.interval : 0.05,
                                        &JSVirtualMachine::checkScript, this);
}

bool JSVirtualMachine::checkScript(JSContextRef, void* data) {
    auto& machine = *static_cast<JSVirtualMachine*>(data);
    if (!machine.watchdog_.shouldEnd) return false;
    RunInfo info = machine.runDepth_ > 0 ? machine.runs_.front() : RunInfo{};
    if (machine.runDepth_ == 0) {
        // Script the engine entered by itself: counted from the first check that saw it.
        auto now = std::chrono::steady_clock::now();
        if (machine.unnamedSince_ == std::chrono::steady_clock::time_point{}) machine.unnamedSince_ = now;
        info = RunInfo{nullptr, machine.unnamedSince_};
    }
    bool end = false;
    try {
        end = machine.watchdog_.shouldEnd(info);
    } catch (...) {
        foundation::Log::error("The script watchdog failed");
    }
    // The engine asks once per limit: set again, it asks again an interval later.
    if (!end) machine.armWatchdog();
    return end;
}

void JSVirtualMachine::releaseFreeMemory() { WTF::releaseFastMallocFreeMemory(); }

}  // namespace platform::js
