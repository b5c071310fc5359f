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
}

JSVirtualMachine::~JSVirtualMachine() {
    if (watchdog_.shouldEnd) JSContextGroupClearExecutionTimeLimit(group_);
    // Every context holds its machine, so this is the last reference to the
    // group: releasing it tears the heap down and finalizes the remaining
    // native closures, which land in the queue and are destroyed right after.
    JSContextGroupRelease(group_);
    releases_->drain();
}

JSVirtualMachine::Run::Run(const JSContext& context) : machine_(*context.virtualMachine()) {
    if (machine_.runDepth_++ > 0) return;
    machine_.run_ = RunInfo{&context, std::chrono::steady_clock::now()};
    machine_.unnamedSince_ = {};
}

JSVirtualMachine::Run::~Run() {
    if (--machine_.runDepth_ > 0) return;
    RunInfo ended = machine_.run_;
    machine_.run_ = RunInfo{};
    machine_.unnamedSince_ = {};
    if (!machine_.watchdog_.afterRun) return;
    try {
        machine_.watchdog_.afterRun(ended);
    } catch (...) {
        foundation::Log::error("The script watchdog failed");
    }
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
    RunInfo info = machine.run_;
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
