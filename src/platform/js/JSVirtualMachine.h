#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <memory>
#include <mutex>
#include <vector>

namespace platform::js {

// One JavaScript virtual machine: a heap and a collector shared by the contexts
// created on it. Values may pass between contexts of the same machine, never
// between machines. `JSContext::create()` makes a machine of its own for each
// context; share one through `JSContext::create(machine)`.
//
// Threads: JavaScriptCore locks the machine around each call, so no two threads
// run its JavaScript at once, but a sequence of calls is not atomic. Use all
// contexts of one machine from one thread at a time; separate machines may run
// on separate threads freely.
class JSVirtualMachine {
public:
    // The signal the engine suspends its threads with (SIGUSR1 unless told
    // otherwise). Only before the engine's first use; false when refused.
    static bool useSuspendSignal(int signal);

    // Native closures that the collector finalizes must not be destroyed there:
    // their captures may hold values whose release calls back into the engine.
    // The finalizer parks them here; contexts release them at the next call that
    // returns to native code.
    class ReleaseQueue {
    public:
        void add(std::shared_ptr<void> garbage);
        void drain();

    private:
        std::mutex mutex_;
        std::vector<std::shared_ptr<void>> garbage_;
    };

    static std::shared_ptr<JSVirtualMachine> create();
    ~JSVirtualMachine();
    JSVirtualMachine(const JSVirtualMachine&) = delete;
    JSVirtualMachine& operator=(const JSVirtualMachine&) = delete;

    JSContextGroupRef raw() const { return group_; }

    const std::shared_ptr<ReleaseQueue>& releaseQueue() const { return releases_; }
    // Destroys the closures the collector has finalized so far.
    void drainReleases() {
        auto queue = releases_;  // a released closure may hold the last reference to this machine
        queue->drain();
    }

private:
    JSVirtualMachine();

    std::shared_ptr<ReleaseQueue> releases_ = std::make_shared<ReleaseQueue>();
    JSContextGroupRef group_ = nullptr;
};

}  // namespace platform::js
