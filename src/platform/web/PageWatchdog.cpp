/*
 * Guards the shared JavaScript machine by installing a watchdog: shouldEnd is polled during a run
 * and afterRun follows each run. A run is ended after stopScripts(), after scriptSeconds, when its
 * page's script time in budgetWindow exceeds budgetSeconds, or when private resident memory
 * exceeds the threshold. Page ends are posted to a later run-loop turn through the EndHandler
 * given to watch() or to the innermost Making scope. While a memory end is pending, no other is
 * started. Afterwards collectAfterEnd raises floor_ if memory stays high.
 */
#include "platform/web/PageWatchdog.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessResources.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StringUtils.h"
#include "platform/web/DOMLibrary.h"
#include "platform/web/WebDocument.h"

namespace platform::web {

using namespace platform::foundation;
using js::JSVirtualMachine;

namespace {

std::atomic<bool> scriptsStopping{false};
// Main thread only.
PageWatchdog::Making* innermostMaking = nullptr;

constexpr uint64_t kMiB = 1024 * 1024;
// The most memory a page may be allowed unless the settings say otherwise.
constexpr uint64_t kDefaultMemoryCap = 1ULL << 30;
// After each run the memory is read at most this often.
constexpr auto kMemoryCheckSpacing = std::chrono::milliseconds(10);

// Rounds to the nearest MiB: 1572864 bytes (1.5 MiB) prints as "2 MiB".
std::string mebibytes(uint64_t bytes) { return str((bytes + kMiB / 2) / kMiB, " MiB"); }

// A missing bundle or key, zero, a negative or a non-finite value gives NaN, which callers take as
// "keep the default".
double numberSetting(const char* key) {
    auto bundle = Bundle::main();
    const Value* value = bundle ? bundle->objectForInfoDictionaryKey(key) : nullptr;
    if (!value) return NAN;
    double number = doubleValue(*value);
    return std::isfinite(number) && number > 0 ? number : NAN;
}

}  // namespace

PageWatchdog::Limits PageWatchdog::defaultLimits() {
    Limits limits;
    double seconds = numberSetting(kScriptTimeLimitKey);
    if (!std::isnan(seconds)) limits.scriptSeconds = seconds;
    double budget = numberSetting(kScriptBudgetKey);
    if (!std::isnan(budget)) limits.budgetSeconds = budget;
    uint64_t physical = ProcessResources::physicalMemoryBytes();
    // A quarter of physical memory, capped at 1 GiB: 2 GiB of RAM gives 512 MiB, 16 GiB gives 1
    // GiB, and an unreadable size (0) gives the cap.
    limits.memoryBytes = physical ? std::min(kDefaultMemoryCap, physical / 4) : kDefaultMemoryCap;
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's shadow and quarantine count in the process's
    // size: its builds would end every page after a few.
    limits.memoryBytes *= 16;
#endif
    double mebibytes = numberSetting(kMemoryLimitKey);
    // The setting is in MiB and replaces the computed limit; it is capped at 1e9 MiB so the
    // product fits in uint64_t. For example, 256 gives 268435456 bytes.
    if (!std::isnan(mebibytes)) limits.memoryBytes = static_cast<uint64_t>(std::min(mebibytes, 1.0e9) * kMiB);
    return limits;
}

std::shared_ptr<PageWatchdog> PageWatchdog::instance() {
    static const bool hooked = [] {
        // A test's stop is not the next test's.
        Instances::addResetHook([] { scriptsStopping = false; });
        return true;
    }();
    (void)hooked;
    return Instances::get<PageWatchdog>(
        [] { return std::make_shared<PageWatchdog>(DOMLibrary::shared()->machine()); });
}

PageWatchdog::PageWatchdog(std::shared_ptr<js::JSVirtualMachine> machine)
    : machine_(std::move(machine)), limits_(defaultLimits()) {
    setLimits(limits_);
}

PageWatchdog::~PageWatchdog() {
    *alive_ = false;
    machine_->clearWatchdog();
}

void PageWatchdog::setLimits(Limits limits) {
    limits_ = limits;
    // New limits drop any raised memory floor.
    floor_ = 0;
    JSVirtualMachine::Watchdog watchdog;
    watchdog.interval = limits.checkInterval;
    watchdog.shouldEnd = [this](const JSVirtualMachine::RunInfo& run) { return shouldEnd(run); };
    watchdog.afterRun = [this](const JSVirtualMachine::RunInfo& run) { afterRun(run); };
    machine_->setWatchdog(std::move(watchdog));
}

void PageWatchdog::watch(const std::shared_ptr<WebDocument>& document, EndHandler end) {
    if (!document || document->context()->virtualMachine() != machine_) return;
    for (auto it = pages_.begin(); it != pages_.end();) {
        if (it->second.context.expired())
            it = pages_.erase(it);
        else
            ++it;
    }
    document->context()->setRunsApart(true);
    Page& page = pages_[document->context().get()];
    // The key is a raw pointer that a new context can reuse once the old one is freed. A page
    // whose weak context no longer matches is reset instead of inheriting the old page's budget
    // state.
    if (page.context.lock() != document->context()) {
        page = Page{};
        page.document = document;
        page.context = document->context();
    }
    page.end = std::move(end);
}

void PageWatchdog::watchMade(const std::shared_ptr<WebDocument>& document) {
    auto watchdog = Instances::existing<PageWatchdog>();
    // Documents made outside every Making scope, or before the watchdog exists, are not watched.
    if (watchdog && innermostMaking) watchdog->watch(document, innermostMaking->end_);
}

PageWatchdog::Making::Making(std::string url, EndHandler end)
    : url_(std::move(url)), end_(std::move(end)), outer_(innermostMaking) {
    innermostMaking = this;
}

PageWatchdog::Making::~Making() { innermostMaking = outer_; }

void PageWatchdog::stopScripts() { scriptsStopping = true; }

bool PageWatchdog::scriptsStopped() { return scriptsStopping.load(); }

PageWatchdog::Named PageWatchdog::name(const js::JSContext* context) const {
    if (context) {
        auto it = pages_.find(context);
        if (it != pages_.end() && it->second.context.lock().get() == context) {
            auto document = it->second.document.lock();
            if (document) return Named{document->url().absoluteString(), it->second.end, true};
        }
    }
    // Code of no watched page is charged to the page being made, if any; known=false means there
    // is no page to end for it.
    if (innermostMaking) return Named{innermostMaking->url_, innermostMaking->end_, true};
    return Named{"(no page)", nullptr, false};
}

PageWatchdog::Page* PageWatchdog::watched(const js::JSContext* context) {
    auto it = context ? pages_.find(context) : pages_.end();
    return it != pages_.end() && it->second.context.lock().get() == context ? &it->second : nullptr;
}

bool PageWatchdog::checkBudget(const js::JSContext* context, double running) {
    Page* page = watched(context);
    if (!page) return false;
    // Once over budget, a page stays so: each later check ends its runs without logging or posting
    // again.
    if (page->overBudget) return true;
    // Example: 2 s recorded in the window plus 0.6 s of the current run gives 2.6 s. Against a 2.5
    // s budget the page is ended, and the log says 2.6 s.
    double used = page->scriptTime.total(RunLoop::main().now(), limits_.budgetWindow) + running;
    if (used <= limits_.budgetSeconds) return false;
    page->overBudget = true;
    ++endedPages_;
    std::string reason = str("its scripts ran for ", std::round(used * 10) / 10, " s in the last ", limits_.budgetWindow,
                             " s, more than its budget of ", limits_.budgetSeconds, " s");
    Log::error(str("The page ", name(context).url, " was ended: ", reason));
    // Ended on a later turn, outside every script and native caller.
    RunLoop::main().post([alive = alive_, weak = page->context, end = page->end, reason] {
        if (!*alive) return;
        if (auto ended = weak.lock(); ended && end) end(ended.get(), reason);
    });
    return true;
}

uint64_t PageWatchdog::memoryThreshold() const { return std::max(limits_.memoryBytes, floor_); }

bool PageWatchdog::shouldEnd(const JSVirtualMachine::RunInfo& run) {
    // Whose code runs now: a page's run nested in another's is its own.
    JSVirtualMachine::RunInfo running = machine_->innermostRun();
    if (!running.context) running = run;
    if (scriptsStopping) {
        if (!stopLogged_) {
            stopLogged_ = true;
            Log::info(str("Stopping: the script running in ", name(running.context).url, " was ended"));
        }
        return true;
    }
    auto now = std::chrono::steady_clock::now();
    // The single-run limit counts from the outer run's start, nested runs included, while the
    // budget charges the innermost run only its own time without its nested runs.
    double seconds = std::chrono::duration<double>(now - run.started).count();
    if (seconds >= limits_.scriptSeconds) {
        ++endedScripts_;
        Log::error(str("A script of ", name(running.context).url, " ran for more than ", limits_.scriptSeconds,
                       " s and was ended"));
        return true;
    }
    double runningSeconds = std::chrono::duration<double>(now - running.started).count() - running.nestedSeconds;
    if (checkBudget(running.context, runningSeconds)) return true;
    // Until the page being ended is gone and collected, its memory is nobody else's;
    // its own scripts stop at once.
    if (ending_) return run.context && run.context == endingContext_;
    uint64_t memory = ProcessResources::privateResidentBytes();
    lastMemoryCheck_ = std::chrono::steady_clock::now();
    // Falling below the configured limit clears a raised floor; between the limit and the floor
    // nothing is ended.
    if (memory < limits_.memoryBytes) floor_ = 0;
    if (memory <= memoryThreshold()) return false;
    endForMemory(run.context, memory);
    return true;
}

void PageWatchdog::afterRun(const JSVirtualMachine::RunInfo& run) {
    auto now = std::chrono::steady_clock::now();
    if (Page* page = watched(run.context)) {
        double seconds = std::chrono::duration<double>(now - run.started).count() - run.nestedSeconds;
        page->scriptTime.add(seconds, RunLoop::main().now(), limits_.budgetWindow);
        checkBudget(run.context, 0);
    }
    // After a run, memory is read at most once per 10 ms and not while an end is pending.
    if (ending_ || now - lastMemoryCheck_ < kMemoryCheckSpacing) return;
    lastMemoryCheck_ = now;
    uint64_t memory = ProcessResources::privateResidentBytes();
    if (memory < limits_.memoryBytes) floor_ = 0;
    if (memory > memoryThreshold()) endForMemory(run.context, memory);
}

void PageWatchdog::endForMemory(const js::JSContext* context, uint64_t memory) {
    Named named = name(context);
    // With no page to blame only a warning is logged; the run goes on and later checks may warn
    // again.
    if (!named.known) {
        Log::warning(str("The process holds ", mebibytes(memory), ", more than the limit of ",
                         mebibytes(limits_.memoryBytes), ", while a script of no page runs"));
        return;
    }
    if (ending_) return;
    ending_ = true;
    endingContext_ = context;
    ++endedPages_;
    std::string reason = str("it held the process at ", mebibytes(memory), ", more than the limit of ",
                             mebibytes(limits_.memoryBytes));
    Log::error(str("The page ", named.url, " was ended: ", reason));
    // Ended on a later turn, outside every script and native caller.
    std::weak_ptr<js::JSContext> weak;
    if (context) weak = const_cast<js::JSContext*>(context)->weak_from_this();
    RunLoop::main().post([this, alive = alive_, weak, end = std::move(named.end), reason] {
        if (!*alive) return;
        // The error page's own runs come before the collection: no page is ended meanwhile.
        if (auto context = weak.lock(); context && end) end(context.get(), reason);
        collectAfterEnd();
        ending_ = false;
        endingContext_ = nullptr;
    });
}

void PageWatchdog::collectAfterEnd() {
    if (auto library = Instances::existing<DOMLibrary>()) library->collectGarbage();
    JSVirtualMachine::releaseFreeMemory();
    uint64_t memory = ProcessResources::privateResidentBytes();
    if (memory <= limits_.memoryBytes) {
        floor_ = 0;
        return;
    }
    // Example: with a 1 GiB limit and 1.2 GiB still held after collection, floor_ becomes 1.2 GiB
    // plus 64 MiB, so only growth past that ends another page.
    floor_ = memory + limits_.memoryBytes / 16;
    Log::warning(str("The process still holds ", mebibytes(memory), " after a page was ended; pages are ended past ",
                     mebibytes(floor_), " until it is back under ", mebibytes(limits_.memoryBytes)));
}

}  // namespace platform::web
