#include "platform/js/JSVirtualMachine.h"

#include <utility>

// Exported by the engine, though absent from its public headers.
extern "C" bool JSConfigureSignalForGC(int signal);

namespace platform::js {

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

JSVirtualMachine::JSVirtualMachine() : group_(JSContextGroupCreate()) {}

JSVirtualMachine::~JSVirtualMachine() {
    // Every context holds its machine, so this is the last reference to the
    // group: releasing it tears the heap down and finalizes the remaining
    // native closures, which land in the queue and are destroyed right after.
    JSContextGroupRelease(group_);
    releases_->drain();
}

}  // namespace platform::js
