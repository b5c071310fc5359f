// How long stopping the headless JavaScript runtime takes, by what its module
// left running: nothing (the anchor), an interval, and a timer whose script
// never returns (timed once it spins). Creation is not timed. The ratios to
// the anchor are printed after the table.
//
//   cmake -S . -B build -G Ninja -DKESTRANE_BENCHMARKS=ON && ninja -C build bench_CommonRuntimeStopBench
//   build/bench/bench_CommonRuntimeStopBench

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "MedianReporter.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "runtime/api/CommonRuntime.h"

namespace {

namespace fs = std::filesystem;

// Every stop logs its steps; the table is what is read here.
class QuietLog : public platform::foundation::LogSink {
public:
    void write(platform::foundation::LogLevel, std::string_view) override {}
};

// One bundle per module, each holding CommonRuntime/index.js.
struct Bundles {
    fs::path root;
    std::map<std::string, std::string> folders;
    Bundles() {
        std::string pattern = (fs::temp_directory_path() / "stop-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        root = pattern;
        add("idle", "");
        add("interval", "setInterval(function () {}, 10);");
        add("runaway", "setTimeout(function () { require('fs').writeFileSync('spinning', ''); for (;;) {} }, 0);");
    }
    ~Bundles() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    void add(const std::string& name, const std::string& started) {
        fs::path folder = root / name;
        fs::create_directories(folder / "CommonRuntime");
        fs::create_directories(folder / "www");
        std::ofstream(folder / "CommonRuntime/index.js")
            << "module.exports = { start: function () { " << started
            << " }, execute: function () {}, notify: function () {}, stop: function () {} };\n";
        folders[name] = folder.string();
    }
};

Bundles& bundles() {
    static Bundles shared;
    return shared;
}

void stopWith(benchmark::State& state, const std::string& module) {
    for (auto _ : state) {
        state.PauseTiming();
        fs::path folder = bundles().folders.at(module);
        auto runtime = kestrane::CommonRuntime::initWithBundleFolder(folder.string());
        // The runaway script is timed from when it spins, not from before it started.
        if (module == "runaway") {
            while (!fs::exists(folder / "spinning")) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            fs::remove(folder / "spinning");
        }
        state.ResumeTiming();
        runtime->stop();
        state.PauseTiming();
        runtime.reset();
        platform::foundation::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
    }
}

void BM_StopIdle(benchmark::State& state) { stopWith(state, "idle"); }
void BM_StopWithInterval(benchmark::State& state) { stopWith(state, "interval"); }
void BM_StopWithRunawayScript(benchmark::State& state) { stopWith(state, "runaway"); }

BENCHMARK(BM_StopIdle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StopWithInterval)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StopWithRunawayScript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    platform::foundation::Log::setSink(std::make_shared<QuietLog>());
    platform::foundation::RunLoop::main();
    bundles();
    return kestrane::bench::runWithMedians(argc, argv, [](const kestrane::bench::MedianReporter& reporter) {
        double idle = reporter.median("BM_StopIdle");
        double interval = reporter.median("BM_StopWithInterval");
        double runaway = reporter.median("BM_StopWithRunawayScript");
        if (idle > 0 && interval > 0) std::printf("stop with an interval / idle stop: %.2f\n", interval / idle);
        if (idle > 0 && runaway > 0) std::printf("stop with a runaway script / idle stop: %.2f\n", runaway / idle);
    });
}
