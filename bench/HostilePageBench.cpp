// The native API's answer time while a hostile page runs in the same process,
// against the same without it (the anchor, measured in the same run, first and
// last). A client outside the main thread pings over the WebSocket server, one
// ping when the last was answered, while the main run loop runs on the real
// clock with a quiet page (a heartbeat every 10 ms) and, in each case but the
// anchor, one hostile page beside it:
//   flood      each timer callback sets two more (setTimeout 0)
//   busy       a 20 ms interval whose callback computes for 20 ms
//   spin       a script that never returns, ended by the watchdog (limit 0.25 s
//              here) each time its interval runs it again
//   chain      a chain of promise jobs that queue each other, started again by
//              an interval each time the watchdog ends it (limit 0.25 s)
//   slices     an interval whose every callback computes for 0.2 s, under the
//              limit of 0.25 s: ended once its scripts took its budget (1 s of 30
//              here)
//   grow       arrays of 64 Ki numbers added without end from a timer, ended at the
//              memory limit (the process's private memory when the case starts
//              plus 256 MiB)
//   push       one array grown a number at a time without end, the same way
//   double     a string doubled without end (and read, so each one is made whole)
// Each line: pings answered, median, 99th percentile and longest answer time,
// the median over the anchor's, the main thread's processor time, the quiet
// page's heartbeats against the 100 a second it asks for, and for the growing
// pages the largest private memory seen (sampled every millisecond) against the limit.
//
//   cmake -S . -B build -G Ninja -DKESTRANE_BENCHMARKS=ON && ninja -C build bench_HostilePageBench
//   build/bench/bench_HostilePageBench [pings]

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessResources.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/web/DOMLibrary.h"
#include "platform/web/PageWatchdog.h"
#include "platform/web/UIWebView.h"
#include "runtime/api/WebSocketService.h"
#include "support/TempDir.h"
#include "support/WebSocketTestClient.h"

namespace {

using namespace platform::foundation;
using platform::web::PageWatchdog;
using platform::web::UIWebView;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kMiB = 1024 * 1024;

struct Case {
    const char* name;
    const char* page;  // nothing for the anchor
    double scriptSeconds = 10;
    double budgetSeconds = 15;
};

const Case kCases[] = {
    {"anchor", nullptr},
    {"flood", "function f() { setTimeout(f, 0); setTimeout(f, 0); } f();"},
    {"busy", "setInterval(function () { var t = Date.now(); while (Date.now() - t < 20) {} }, 20);"},
    {"spin", "setInterval(function () { for (;;) {} }, 0);", 0.25},
    {"chain", "setInterval(function () { (function f() { Promise.resolve().then(f); })(); }, 0);", 0.25},
    {"slices", "setInterval(function () { var t = Date.now(); while (Date.now() - t < 200) {} }, 0);", 0.25, 1},
    {"grow", "setTimeout(function () { var kept = []; for (var i = 0; ; i++) kept.push(new Array(1 << 16).fill(i)); }, 10);", 120},
    {"push", "setTimeout(function () { var a = []; for (;;) a.push(a.length); }, 10);", 120},
    {"double", "setTimeout(function () { var s = 'abcdefgh'; for (;;) { s = s + s; s.charCodeAt(s.length - 1); } }, 10);",
     120},
    {"anchor", nullptr},
};

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::shared_ptr<UIWebView> show(const std::string& script, const std::string& name) {
    auto view = UIWebView::create({0, 0, 320, 480});
    view->loadHTMLString("<title>" + name + "</title><script>" + script + "</script>",
                         URL::URLWithString("http://localhost/" + name + ".html"));
    return view;
}

struct Result {
    size_t answered = 0;
    double median = 0, p99 = 0, longest = 0, cpu = 0, beatsPerSecond = 0;
    uint64_t peak = 0, limit = 0;
};

Result measure(const Case& c, int pings, kestrane::test::WebSocketTestClient& client,
               const std::shared_ptr<PageWatchdog>& watchdog) {
    auto& loop = RunLoop::main();
    Result result;
    result.limit = ProcessResources::privateResidentBytes() + 256 * kMiB;
    watchdog->setLimits({.scriptSeconds = c.scriptSeconds, .memoryBytes = result.limit, .checkInterval = 0.02,
                         .budgetSeconds = c.budgetSeconds});
    auto quiet = show("var beats = 0; setInterval(function () { beats++; }, 10);", "quiet");
    loop.runUntil([&] { return !quiet->isLoading(); });
    std::shared_ptr<UIWebView> hostile;
    if (c.page) hostile = show(c.page, c.name);

    std::vector<double> times;
    std::atomic<uint64_t> peak{0};
    std::atomic<bool> done{false};
    // The client's side, off the main thread: one ping when the last was answered.
    std::thread pinger([&] {
        for (int i = 0; i < pings; ++i) {
            size_t before = client.messageCount();
            auto sent = Clock::now();
            client.sendText(R"({"method": "ping", "callbacks": {"success": "pong"}})");
            while (client.messageCount() == before && Clock::now() - sent < std::chrono::seconds(120))
                std::this_thread::yield();
            if (client.messageCount() == before) break;
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        }
        done = true;
        loop.post([&loop] { loop.stop(); });
    });
    std::thread sampler([&] {
        while (!done) {
            uint64_t now = ProcessResources::privateResidentBytes();
            uint64_t seen = peak.load();
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    int beatsBefore = std::atoi(quiet->stringByEvaluatingJavaScriptFromString("beats").c_str());
    auto started = Clock::now();
    double cpuBefore = threadSeconds();
    loop.run();
    result.cpu = threadSeconds() - cpuBefore;
    double wall = std::chrono::duration<double>(Clock::now() - started).count();
    int beats = std::atoi(quiet->stringByEvaluatingJavaScriptFromString("beats").c_str()) - beatsBefore;
    result.beatsPerSecond = wall > 0 ? beats / wall : 0;
    pinger.join();
    sampler.join();
    result.peak = peak.load();

    if (hostile) hostile->stopLoading();
    hostile.reset();
    quiet.reset();
    platform::web::DOMLibrary::shared()->collectGarbage();
    platform::js::JSVirtualMachine::releaseFreeMemory();
    loop.runUntil([] { return false; }, std::chrono::milliseconds(200));

    result.answered = times.size();
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        result.median = times[times.size() / 2];
        result.p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
        result.longest = times.back();
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const int pings = argc > 1 ? std::atoi(argv[1]) : 200;
    kestrane::test::TempDir folder("kestrane-bench");
    Home::setPath(folder / "home");
    folder.write("Bench.app/Info.plist", "");
    PropertyList::writeFile(Dictionary{{"NVWebsocketPortRandomized", true}}, folder / "Bench.app/Info.plist");
    Bundle::setMain(std::make_shared<Bundle>(folder / "Bench.app"));
    // The ends are counted below; their lines would only fill the screen.
    auto lines = std::make_shared<CapturingLogSink>();
    Log::setSink(lines);
    auto& loop = RunLoop::main();
    loop.adoptCurrentThread();
    auto service = kestrane::WebSocketService::instance();
    service->runService();
    auto watchdog = PageWatchdog::instance();

    kestrane::test::WebSocketClientPool pool;
    auto client = pool.open(static_cast<uint16_t>(std::stoi(service->listeningPortString())), "http://localhost");
    loop.runUntil([&] { return client->isSettled(); });
    if (!client->isOpen()) {
        std::fprintf(stderr, "the client did not connect\n");
        return 1;
    }

    std::printf("%-8s %7s %10s %10s %10s %9s %9s %11s %s\n", "page", "pings", "median ms", "p99 ms", "longest ms",
                "x anchor", "CPU s", "beats/s", "memory");
    double anchor = 0;
    for (const auto& c : kCases) {
        std::string name = c.name;
        int count = name == "spin" || name == "chain" || name == "slices" ? std::max(1, pings / 5) : pings;
        Result r = measure(c, count, *client, watchdog);
        if (!c.page && anchor == 0) anchor = r.median;
        std::string memory = c.scriptSeconds > 10
                                 ? std::to_string(r.peak / kMiB) + " MiB peak, limit " + std::to_string(r.limit / kMiB) +
                                       " MiB"
                                 : "";
        std::printf("%-8s %7zu %10.3f %10.3f %10.3f %9.1f %9.2f %11.1f %s\n", c.name, r.answered, r.median, r.p99,
                    r.longest, anchor > 0 ? r.median / anchor : 0, r.cpu, r.beatsPerSecond, memory.c_str());
        std::fflush(stdout);
    }
    std::printf("pages ended (memory, budget): %zu, scripts ended for time: %zu\n", watchdog->endedPageCount(),
                watchdog->endedScriptCount());
    pool.stop();
    Instances::reset();
    return 0;
}
