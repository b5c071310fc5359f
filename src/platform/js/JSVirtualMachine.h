#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::js {

class JSContext;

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

    // Where native code enters script. `JSContext::evaluate`, `JSValue::call` and
    // the conversions and property accesses that may run a script's getters each
    // open one; only the outermost run of the machine counts. Native code that runs
    // script for another context (a shared library's function working on a
    // document) opens one naming that context first. The caller keeps the context
    // alive meanwhile.
    class Run {
    public:
        explicit Run(const JSContext& context);
        ~Run();
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

    private:
        JSVirtualMachine& machine_;
    };
    // The outermost run in progress: for whom, and since when.
    struct RunInfo {
        // Null for script the engine entered on its own (no run of ours open).
        const JSContext* context = nullptr;
        std::chrono::steady_clock::time_point started;
    };
    bool isRunning() const { return runDepth_ > 0; }

    // A watcher of the machine's scripts. While script runs, `shouldEnd` is asked
    // every `interval` seconds of the running thread's processor time (later when
    // the script is inside one long operation of the engine, such as copying a
    // large array): true ends the script with an exception it cannot catch, up to
    // the outermost run. `afterRun` hears the end of each outermost run. Both are
    // called on the thread that runs the script and must not run script.
    struct Watchdog {
        double interval = 0.05;
        std::function<bool(const RunInfo&)> shouldEnd;
        std::function<void(const RunInfo&)> afterRun;
    };
    void setWatchdog(Watchdog watchdog);
    void clearWatchdog();

    // Gives the memory that the engine's allocator holds free back to the
    // system: after a collection has freed a large heap, the process shrinks.
    static void releaseFreeMemory();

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
    static bool checkScript(JSContextRef ctx, void* data);
    void armWatchdog();

    std::shared_ptr<ReleaseQueue> releases_ = std::make_shared<ReleaseQueue>();
    JSContextGroupRef group_ = nullptr;
    // The thread that runs the machine's script only.
    int runDepth_ = 0;
    RunInfo run_;
    // When a check first found script running outside any run of ours.
    std::chrono::steady_clock::time_point unnamedSince_{};
    Watchdog watchdog_;
};

}  // namespace platform::js
