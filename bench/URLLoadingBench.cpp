// Page files through the URL loading system (the application file protocol on
// "localhost", and file URLs) beside reading the same files straight from disk
// in the same run: 2 KB, 1 MB and 10 MB, one request at a time and 16 in flight.
// A bare round trip to another thread and back shows the floor of the fixed
// cost on this machine. Repetitions are interleaved at random and the medians
// compared; the ratios are printed at the end, with the CPU time the whole
// process spent per request (every thread's, the loading thread's included)
// beside that of the direct read.
//
//   cmake -S . -B build -G Ninja -DKESTRANE_BENCHMARKS=ON && ninja -C build bench_URLLoadingBench
//   build/bench/bench_URLLoadingBench [--benchmark_repetitions=N] [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "runtime/core/Application.h"
#include "runtime/core/NVURLProtocol.h"
#include "runtime/ui/ApplicationManager.h"
#include "MedianReporter.h"

using kestrane::bench::MedianReporter;

namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;
using namespace platform::net;

struct File {
    const char* name;
    const char* label;
    size_t size;
};
const File kFiles[] = {
    {"small.html", "2 KB", 2 * 1024},
    {"medium.js", "1 MB", 1024 * 1024},
    {"large.js", "10 MB", 10 * 1024 * 1024},
};
constexpr int kFileCount = 3;
constexpr int kInFlight = 16;

enum Route { ApplicationProtocol, FileURL };
const char* const kRouteNames[] = {"application protocol", "file URL"};

struct Setup {
    fs::path home;
    fs::path paths[kFileCount];

    Setup() {
        std::string pattern = (fs::temp_directory_path() / "kestrane-bench-XXXXXX").string();
        home = ::mkdtemp(pattern.data());
        Home::setPath(home);
        RunLoop::main().adoptCurrentThread();
        Log::setMinimumLevel(LogLevel::Warning);
        kestrane::NVURLProtocol::registerToReceiveRequests();
        Dictionary application{{"path", "Application"}};
        kestrane::ApplicationManager::instance()->setCurrentApplication(
            kestrane::Application::applicationFromDictionary(application));
        for (int i = 0; i < kFileCount; ++i) {
            paths[i] = Home::documents() / "Application" / kFiles[i].name;
            fs::create_directories(paths[i].parent_path());
            std::ofstream(paths[i], std::ios::binary) << std::string(kFiles[i].size, 'k');
        }
    }
    ~Setup() {
        Instances::reset();
        std::error_code ec;
        fs::remove_all(home, ec);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

std::string urlFor(Route route, int file) {
    if (route == ApplicationProtocol) return std::string("http://localhost/") + kFiles[file].name;
    return URL::fileURLWithPath(setup().paths[file].string()).absoluteString();
}

// Loads `count` requests at once through the loading system and waits for all.
size_t loadThroughProtocol(const URL& url, int count) {
    int remaining = count;
    size_t bytes = 0;
    for (int i = 0; i < count; ++i) {
        URLConnection::sendAsynchronousRequest(
            URLRequest(url), [&](std::shared_ptr<const URLResponse>, std::string data, std::optional<URLError> error) {
                if (error) std::abort();
                bytes += data.size();
                --remaining;
            });
    }
    if (!RunLoop::main().runUntil([&] { return remaining == 0; })) std::abort();
    return bytes;
}

void BM_Protocol(benchmark::State& state) {
    auto route = static_cast<Route>(state.range(0));
    int file = static_cast<int>(state.range(1));
    int inFlight = static_cast<int>(state.range(2));
    setup();
    URL url = *URL::URLWithString(urlFor(route, file));
    size_t bytes = 0;
    for (auto _ : state) bytes += loadThroughProtocol(url, inFlight);
    if (bytes != static_cast<size_t>(state.iterations()) * inFlight * kFiles[file].size) std::abort();
    state.SetItemsProcessed(state.iterations() * inFlight);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// The anchor: what a caller would do without the loading system.
void BM_DirectRead(benchmark::State& state) {
    int file = static_cast<int>(state.range(0));
    const fs::path& path = setup().paths[file];
    size_t bytes = 0;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        std::string data(static_cast<size_t>(in.tellg()), '\0');
        in.seekg(0);
        in.read(data.data(), static_cast<std::streamsize>(data.size()));
        benchmark::DoNotOptimize(data);
        bytes += data.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// What any hand-over costs on this machine: a wake-up of another thread and
// one back (a request crosses to the loading thread and its answer back).
void BM_ThreadRoundTrip(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable wake;
    int turn = 0;
    bool stop = false;
    std::thread other([&] {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return turn == 1 || stop; });
            if (stop) return;
            turn = 0;
            wake.notify_all();
        }
    });
    for (auto _ : state) {
        std::unique_lock lock(mutex);
        turn = 1;
        wake.notify_all();
        wake.wait(lock, [&] { return turn == 0; });
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    wake.notify_all();
    other.join();
}

void protocolArguments(benchmark::internal::Benchmark* b) {
    for (int route : {ApplicationProtocol, FileURL})
        for (int file = 0; file < kFileCount; ++file)
            for (int inFlight : {1, kInFlight}) b->Args({route, file, inFlight});
}

// CPU time of the whole process: a load's work is spread over threads.
BENCHMARK(BM_Protocol)
    ->Apply(protocolArguments)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectRead)
    ->DenseRange(0, kFileCount - 1)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThreadRoundTrip)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

void printRatios(const MedianReporter& reporter) {
    std::printf("\nMedian real time per request; the direct read of the same file is the anchor.\n"
                "CPU: the process's CPU time per request, every thread's, beside the direct read's.\n");
    if (double roundTrip = reporter.median("BM_ThreadRoundTrip"); roundTrip > 0)
        std::printf("A bare round trip to another thread and back costs %.1f us here (CPU %.1f us).\n", roundTrip,
                    reporter.cpuMedian("BM_ThreadRoundTrip"));
    for (int route : {ApplicationProtocol, FileURL}) {
        std::printf("\n%s:\n", kRouteNames[route]);
        for (int file = 0; file < kFileCount; ++file) {
            std::string anchor = "BM_DirectRead/" + std::to_string(file);
            double direct = reporter.median(anchor);
            double directCPU = reporter.cpuMedian(anchor);
            std::string base = "BM_Protocol/" + std::to_string(route) + "/" + std::to_string(file) + "/";
            double one = reporter.median(base + "1");
            double oneCPU = reporter.cpuMedian(base + "1");
            double many = reporter.median(base + std::to_string(kInFlight));
            double manyCPU = reporter.cpuMedian(base + std::to_string(kInFlight));
            if (direct <= 0 || one <= 0) continue;
            std::printf("  %-5s  direct %9.1f us  one request %9.1f us  ratio %5.2f  (fixed cost %6.1f us)"
                        "  CPU %8.1f us vs %8.1f us (%4.2f)\n",
                        kFiles[file].label, direct, one, one / direct, one - direct, oneCPU, directCPU,
                        oneCPU / directCPU);
            if (many > 0) {
                double each = many / kInFlight;
                double eachCPU = manyCPU / kInFlight;
                std::printf("         %d in flight: %9.1f us each, %5.2f times one at a time, ratio to direct %5.2f"
                            "  CPU %8.1f us each (%4.2f)\n",
                            kInFlight, each, one / each, each / direct, eachCPU, eachCPU / directCPU);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    int status = kestrane::bench::runWithMedians(argc, argv, printRatios);
    return status;
}
