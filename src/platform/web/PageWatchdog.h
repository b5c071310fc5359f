#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/js/JSContext.h"
#include "platform/js/JSVirtualMachine.h"
#include "platform/web/ScriptTimeWindow.h"

namespace platform::web {

class WebDocument;

// Keeps one page from freezing or exhausting the runtime. Every web view's
// scripts run on one machine on the main thread, so a script that never
// returns would stop every page, the native UI and the API, and one page's
// heap is every page's. The watchdog of that machine, as a phone's web view
// has one:
// - a script that runs longer than `Limits::scriptSeconds` is ended (an
//   exception the page cannot catch) and logged with the page's URL; the page
//   stays and goes on with its next event;
// - a page whose scripts took more than `Limits::budgetSeconds` of the last
//   `Limits::budgetWindow` seconds (each script under the limit, one after
//   another) is ended as a page past the memory limit is, below: a page that
//   keeps the main thread in slices is as frozen to the others as one that spins;
// - while a page's script runs, and after each run, the process's private
//   memory is read (`ProcessResources`); past `Limits::memoryBytes` the page
//   whose script it was is ended: its running script stops, the page goes and
//   its web view shows an error page (as a phone's web view does when its
//   content process died), logged with the page's URL; the engine's heap is
//   then collected and its free memory given back. One allocation of the
//   engine between two checks (the copy of a growing array, a string doubled)
//   may still pass the limit before the page is ended;
// - once `stopScripts` was called (SIGINT, SIGTERM), every running script is
//   ended at its next check, so the main thread gets to stopping at once.
// A running script is checked every `Limits::checkInterval` of the main
// thread's processor time. Main thread, except `stopScripts`.
class PageWatchdog {
public:
    struct Limits {
        double scriptSeconds = 10;
        uint64_t memoryBytes = 1ULL << 30;
        double checkInterval = 0.05;
        double budgetSeconds = 15;
        double budgetWindow = 30;
    };
    // Ends a page that passed the memory limit or its script budget: the context
    // whose document it is (the handler ends it if it still shows that
    // document), and why.
    using EndHandler = std::function<void(const js::JSContext* context, const std::string& reason)>;

    // Settings (Info.plist): "KestraneScriptTimeLimit", seconds (default 10);
    // "KestranePageScriptBudget", seconds of script a page may take in any 30 s
    // (default 15); "KestranePageMemoryLimit", MiB (default a quarter of the
    // machine's memory, at most 1 GiB).
    static constexpr const char* kScriptTimeLimitKey = "KestraneScriptTimeLimit";
    static constexpr const char* kScriptBudgetKey = "KestranePageScriptBudget";
    static constexpr const char* kMemoryLimitKey = "KestranePageMemoryLimit";
    static Limits defaultLimits();

    // The watchdog of the web views' shared machine (DOMLibrary::shared()).
    static std::shared_ptr<PageWatchdog> instance();
    explicit PageWatchdog(std::shared_ptr<js::JSVirtualMachine> machine);
    ~PageWatchdog();
    PageWatchdog(const PageWatchdog&) = delete;
    PageWatchdog& operator=(const PageWatchdog&) = delete;

    const Limits& limits() const { return limits_; }
    void setLimits(Limits limits);

    // A document on the machine: its URL names it in the log, `end` takes it
    // off. Documents of other machines are not watched. Watched again, a
    // document keeps the script time it took.
    void watch(const std::shared_ptr<WebDocument>& document, EndHandler end);
    // A document just made, before its parse, while a web view makes it
    // (Making): watched from then on, so that its parse is its own run even
    // inside another page's.
    static void watchMade(const std::shared_ptr<WebDocument>& document);

    // While a web view makes a document (its parse runs before the document
    // can be watched), that document's runs are named after it.
    class Making {
    public:
        Making(std::string url, EndHandler end);
        ~Making();
        Making(const Making&) = delete;
        Making& operator=(const Making&) = delete;

    private:
        std::string url_;
        EndHandler end_;
        Making* outer_;
        friend class PageWatchdog;
    };

    // Any thread: every page script running now or later is ended at its next check.
    static void stopScripts();
    static bool scriptsStopped();

    // What it did so far.
    size_t endedScriptCount() const { return endedScripts_; }
    size_t endedPageCount() const { return endedPages_; }

private:
    struct Page {
        std::weak_ptr<WebDocument> document;
        std::weak_ptr<js::JSContext> context;
        EndHandler end;
        ScriptTimeWindow scriptTime;
        // Past its budget: its end is on its way, its scripts stop at their next check.
        bool overBudget = false;
    };
    struct Named {
        std::string url;
        EndHandler end;
        bool known = false;
    };

    bool shouldEnd(const js::JSVirtualMachine::RunInfo& run);
    void afterRun(const js::JSVirtualMachine::RunInfo& run);
    Named name(const js::JSContext* context) const;
    Page* watched(const js::JSContext* context);
    // Ends the page if its scripts took more than its budget, counting `running`
    // seconds of a run still going.
    bool checkBudget(const js::JSContext* context, double running);
    uint64_t memoryThreshold() const;
    void endForMemory(const js::JSContext* context, uint64_t memory);
    void collectAfterEnd();

    std::shared_ptr<js::JSVirtualMachine> machine_;
    Limits limits_;
    std::unordered_map<const js::JSContext*, Page> pages_;
    // While set, memory over the limit ends no further page: what an ended page
    // left behind is not the next page's fault.
    uint64_t floor_ = 0;
    std::chrono::steady_clock::time_point lastMemoryCheck_{};
    // A page's end is on its way: memory checks wait for its collection.
    bool ending_ = false;
    const js::JSContext* endingContext_ = nullptr;
    bool stopLogged_ = false;
    size_t endedScripts_ = 0;
    size_t endedPages_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform::web
