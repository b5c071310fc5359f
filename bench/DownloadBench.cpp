// A download of 50 MB from the loopback test server with `DownloadService`
// (into the documents folder of a temporary home, the run loop turning until
// the page's success closure runs) against the curl program fetching the same
// URL into a file (`curl -s -o FILE URL`, timed as a whole process) in the
// same run. The ratio (service time over curl time) is printed after the table.
//
//   cmake -S . -B build -G Ninja -DKESTRANE_BENCHMARKS=ON && ninja -C build bench_DownloadBench
//   build/bench/bench_DownloadBench

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "MedianReporter.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "runtime/core/DownloadService.h"
#include "support/TestHTTPServer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;

constexpr size_t kSize = 50 * 1024 * 1024;

struct Setting {
    fs::path home;
    kestrane::test::TestHTTPServer server;
    Setting() {
        std::string pattern = (fs::temp_directory_path() / "download-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        home = pattern;
        Home::setPath(home);
        std::string body(kSize, '\0');
        for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
        server.route("/big", kestrane::test::TestHTTPServer::Response::text(std::move(body), "application/octet-stream"));
    }
    ~Setting() {
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
};

Setting& setting() {
    static Setting shared;
    return shared;
}

void BM_DownloadService(benchmark::State& state) {
    auto& s = setting();
    auto& loop = RunLoop::main();
    std::string url = s.server.url("/big");
    for (auto _ : state) {
        bool done = false;
        bool succeeded = false;
        kestrane::DownloadService::downloadWithString(
            url, "bench/big.bin", nullptr, [&](const Dictionary&) { done = succeeded = true; },
            [&](const Dictionary&) { done = true; }, nullptr);
        loop.runUntil([&] { return done; }, std::chrono::seconds(60));
        if (!succeeded || fs::file_size(s.home / "Documents/bench/big.bin") != kSize) {
            state.SkipWithError("the download failed");
            return;
        }
    }
}

void BM_CurlProgram(benchmark::State& state) {
    auto& s = setting();
    std::string url = s.server.url("/big");
    std::string out = (s.home / "curl.bin").string();
    std::vector<std::string> arguments = {"curl", "-s", "-o", out, url};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0 || ::waitpid(pid, &status, 0) < 0 ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    if (fs::file_size(out) != kSize) state.SkipWithError("curl wrote a short file");
}

BENCHMARK(BM_DownloadService)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    Log::setMinimumLevel(LogLevel::Error);
    setting();
    return kestrane::bench::runWithMedians(argc, argv, [](const kestrane::bench::MedianReporter& reporter) {
        double service = reporter.median("BM_DownloadService");
        double curl = reporter.median("BM_CurlProgram");
        if (service > 0 && curl > 0) std::printf("DownloadService / curl -s -o: %.2f (target <= 1.15)\n", service / curl);
    });
}
