#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace JSC {
class VM;
}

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
    // open one; only the outermost run of the machine counts, and the runs of
    // contexts that run apart (`JSContext::setRunsApart`: a page's code that native
    // code calls from inside another page's script) nested in it. Native code that
    // runs script for another context (a shared library's function working on a
    // document) opens one naming that context first. The caller keeps the context
    // alive meanwhile.
    //
    // The microtasks (promise jobs) queued meanwhile run at the end of the
    // outermost run, inside it and watched as the rest of it: the engine would run
    // each as an entry of its own, after the run, and restart its check of running
    // time for each, so a chain of short jobs that queue each other would never be
    // checked.
    class Run {
    public:
        explicit Run(const JSContext& context);
        ~Run();
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

    private:
        JSVirtualMachine& machine_;
        const JSContext& context_;
        bool apart_ = false;
    };
    // A run that counts: for whom, and since when.
    struct RunInfo {
        // Null for script the engine entered on its own (no run of ours open).
        const JSContext* context = nullptr;
        std::chrono::steady_clock::time_point started;
        // Of its time, what runs apart nested in it took: theirs, not its own.
        double nestedSeconds = 0;
    };
    bool isRunning() const { return runDepth_ > 0; }
    // The innermost run that counts now: a run apart nested in the outermost run,
    // or the outermost run itself. Only while running.
    RunInfo innermostRun() const;

    // A watcher of the machine's scripts. While script runs, `shouldEnd` is asked
    // every `interval` seconds of the running thread's processor time (later when
    // the script is inside one long operation of the engine, such as copying a
    // large array): true ends the script with an exception it cannot catch, up to
    // the outermost run; it gets the outermost run (`innermostRun` tells whose code
    // runs inside it). `afterRun` hears the end of each run that counts, nested
    // runs apart first. Both are called on the thread that runs the script and
    // must not run script.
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
    friend class JSContext;
    JSVirtualMachine();
    static JSC::VM* vmOf(JSContextGroupRef group);
    // The function a context calls at the end of an outermost run: it runs the
    // queued microtasks.
    static JSValueRef runMicrotasks(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                    size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
    static bool checkScript(JSContextRef ctx, void* data);
    void armWatchdog();

    std::shared_ptr<ReleaseQueue> releases_ = std::make_shared<ReleaseQueue>();
    JSContextGroupRef group_ = nullptr;
    // The thread that runs the machine's script only.
    int runDepth_ = 0;
    // The runs that count, outermost first.
    std::vector<RunInfo> runs_;
    // When a check first found script running outside any run of ours.
    std::chrono::steady_clock::time_point unnamedSince_{};
    Watchdog watchdog_;
};

}  // namespace platform::js
