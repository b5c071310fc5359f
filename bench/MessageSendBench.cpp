// Cost of sending a message through the object run time (a lookup up the
// class chain, a copy of the body under its shared lock, the receiver's
// conversion), beside calling the same body directly, on one thread and on
// several sending at once. Prints the ratio of each send to the direct call.
//
//   cmake -S . -B build -G Ninja -DKESTRANE_BENCHMARKS=ON && ninja -C build bench_MessageSendBench
//   build/bench/bench_MessageSendBench

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "platform/objrt/MessageSend.h"

namespace {

using namespace platform::objrt;

struct Counter {
    virtual ~Counter() = default;
    long count = 0;
};

// A root class with the operation and a subclass that inherits it, so a send
// walks one step up the chain as the toolkit's sends do.
struct Classes {
    ClassRef base = std::make_shared<Class>("BenchBase", nullptr, Class::CppBinding::of<Counter>(), false);
    ClassRef derived = std::make_shared<Class>("BenchDerived", base, Class::CppBinding::of<Counter, Counter>(), false);
    std::function<long(Counter&, long)> body = [](Counter& c, long by) { return c.count += by; };

    Classes() { base->addMethod("increment:", implementation<Counter, long, long>(body), "l@:l"); }
};

Classes& classes() {
    static Classes c;
    return c;
}

void BM_DirectCall(benchmark::State& state) {
    Counter counter;
    auto& body = classes().body;
    for (auto _ : state) benchmark::DoNotOptimize(body(counter, 1));
    state.SetItemsProcessed(state.iterations());
}

void BM_Send(benchmark::State& state) {
    Counter counter;
    const Class& cls = *classes().derived;
    for (auto _ : state) benchmark::DoNotOptimize(send<long, long>(cls, counter, "increment:", 1));
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DirectCall);
BENCHMARK(BM_Send)->Threads(1)->Threads(4);

// Keeps each run's time per call, then prints every send against the direct call.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) nanoseconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto anchor = nanoseconds_.find("BM_DirectCall");
        if (anchor == nanoseconds_.end() || anchor->second <= 0) return;
        for (const auto& [name, ns] : nanoseconds_) {
            if (name == anchor->first) continue;
            char line[160];
            std::snprintf(line, sizeof line, "%s: %.1f ns a call, %.1fx the direct call (%.1f ns)\n", name.c_str(), ns,
                          ns / anchor->second, anchor->second);
            GetOutputStream() << line;
        }
    }

private:
    std::map<std::string, double> nanoseconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
