// Requests per second through the URL loading system and the application file
// protocol, for a small and a large file, beside reading the same files
// straight from disk (what a caller would otherwise do).
//
//   cmake -S . -B build -G Ninja -DKESTRANE_BENCHMARKS=ON && ninja -C build bench_URLLoadingBench
//   build/bench/bench_URLLoadingBench

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "runtime/core/Application.h"
#include "runtime/core/ApplicationManager.h"
#include "runtime/core/NVURLProtocol.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;
using namespace platform::net;

constexpr size_t kSmallSize = 2 * 1024;
constexpr size_t kLargeSize = 2 * 1024 * 1024;
const char* const kNames[] = {"small.html", "large.js"};

struct Setup {
    fs::path home;
    fs::path files[2];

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
        size_t sizes[] = {kSmallSize, kLargeSize};
        for (int i = 0; i < 2; ++i) {
            files[i] = Home::documents() / "Application" / kNames[i];
            fs::create_directories(files[i].parent_path());
            std::ofstream(files[i], std::ios::binary) << std::string(sizes[i], 'k');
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

// Loads `count` requests at once through the loading system and waits for all.
size_t loadThroughProtocol(const std::string& url, int count) {
    int remaining = count;
    size_t bytes = 0;
    for (int i = 0; i < count; ++i) {
        URLConnection::sendAsynchronousRequest(
            URLRequest(*URL::URLWithString(url)),
            [&](std::shared_ptr<const URLResponse>, std::string data, std::optional<URLError> error) {
                if (error) std::abort();
                bytes += data.size();
                --remaining;
            });
    }
    RunLoop::main().runUntil([&] { return remaining == 0; });
    return bytes;
}

void BM_FileProtocol(benchmark::State& state) {
    int file = static_cast<int>(state.range(0));
    int inFlight = static_cast<int>(state.range(1));
    setup();
    std::string url = std::string("http://localhost/") + kNames[file];
    size_t bytes = 0;
    for (auto _ : state) bytes += loadThroughProtocol(url, inFlight);
    state.SetItemsProcessed(state.iterations() * inFlight);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.SetLabel(std::string(kNames[file]) + ", " + std::to_string(inFlight) + " in flight");
}

void BM_ReadFromDisk(benchmark::State& state) {
    int file = static_cast<int>(state.range(0));
    const fs::path& path = setup().files[file];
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
    state.SetLabel(kNames[file]);
}

BENCHMARK(BM_FileProtocol)->Args({0, 1})->Args({0, 16})->Args({1, 1})->Args({1, 16})->UseRealTime();
BENCHMARK(BM_ReadFromDisk)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
