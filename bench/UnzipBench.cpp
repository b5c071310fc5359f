// Extracting an archive of about 100 MB in 2,000 files with `ZipService`
// against Info-ZIP's `unzip -q` on the same archive in the same run, each into
// a fresh folder (the removal of the previous folder is not timed). The
// archive is made once with minizip: text-like data from a small vocabulary,
// so it compresses about as real application files do. The ratio (service
// time over unzip time) is printed after the table.
//
//   cmake -S . -B build -G Ninja -DKESTRANE_BENCHMARKS=ON && ninja -C build bench_UnzipBench
//   build/bench/bench_UnzipBench

#include <benchmark/benchmark.h>
#include <minizip/zip.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "MedianReporter.h"
#include "runtime/core/ZipService.h"

// The process environment, handed on to the spawned unzip.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// 2,000 files of 50 KB each, about 100 MB expanded.
constexpr int kFiles = 2000;
constexpr size_t kFileSize = 50 * 1024;

struct Workspace {
    fs::path root;
    fs::path archive;
    Workspace() {
        std::string pattern = (fs::temp_directory_path() / "unzip-bench-XXXXXX").string();
        // mkdtemp fills in the X's of `pattern` in place, so `pattern` is the folder's path from
        // here on.
        if (!::mkdtemp(pattern.data())) std::abort();
        root = pattern;
        archive = root / "app.zip";
        makeArchive();
    }
    ~Workspace() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    void makeArchive() const {
        static const char* words[] = {"var ", "function ", "return ", "if (", ") {\n", "}\n", "this.", "value",
                                      " = ", "document", ".style", "width", "; ", "height", "<div class=\"",
                                      "\">", "</div>\n", "0", "1", "2", "px", "color: #", "ff", "00", "\n"};
        // A fixed seed makes the same archive on every run.
        std::mt19937 random(7);
        std::uniform_int_distribution<size_t> pick(0, sizeof words / sizeof *words - 1);
        zipFile zip = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
        if (!zip) std::abort();
        for (int i = 0; i < kFiles; ++i) {
            std::string content;
            while (content.size() < kFileSize) content += words[pick(random)];
            content.resize(kFileSize);
            // Spreads the files over 20 folders, about 100 in each, as "www/partN/fileM.js".
            std::string name = "www/part" + std::to_string(i % 20) + "/file" + std::to_string(i) + ".js";
            zip_fileinfo info{};
            // Each entry is deflated at the default level; the return values are not checked.
            zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION, 0);
            zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size()));
            zipCloseFileInZip(zip);
        }
        zipClose(zip, nullptr);
    }
};

Workspace& workspace() {
    // Built on first use, so the archive is made once and shared by both benchmarks, and removed
    // when the process ends.
    static Workspace shared;
    return shared;
}

int run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Searches PATH for the program; a failure to start reports -1.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that did not exit normally, for example one killed by a signal, also reports -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void freshFolder(benchmark::State& state, const fs::path& folder) {
    // The removal, the new folder and the sync happen outside the timed part.
    state.PauseTiming();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
    ::sync();
    state.ResumeTiming();
}

void BM_ZipService(benchmark::State& state) {
    auto& w = workspace();
    fs::path out = w.root / "service-out";
    for (auto _ : state) {
        freshFolder(state, out);
        // A returned error ends the benchmark with that text instead of timing a failed run.
        if (auto error = kestrane::ZipService::extract(w.archive.string(), out.string())) {
            state.SkipWithError(error->c_str());
            return;
        }
    }
}

void BM_UnzipProgram(benchmark::State& state) {
    auto& w = workspace();
    fs::path out = w.root / "unzip-out";
    for (auto _ : state) {
        freshFolder(state, out);
        // -o overwrites without asking, -q keeps the output quiet and -d names the target folder.
        if (run({"unzip", "-q", "-o", w.archive.string(), "-d", out.string()}) != 0) {
            state.SkipWithError("unzip failed");
            return;
        }
    }
}

BENCHMARK(BM_ZipService)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Makes the archive before any timing starts and before its size is printed.
    workspace();
    std::printf("archive: %d files, %.1f MB expanded, %.1f MB compressed\n", kFiles,
                kFiles * double(kFileSize) / 1e6, double(fs::file_size(workspace().archive)) / 1e6);
    return kestrane::bench::runWithMedians(argc, argv, [](const kestrane::bench::MedianReporter& reporter) {
        double service = reporter.median("BM_ZipService");
        double unzip = reporter.median("BM_UnzipProgram");
        // The ratio is printed only when both medians are positive.
        if (service > 0 && unzip > 0) std::printf("ZipService / unzip -q: %.2f (target <= 0.6)\n", service / unzip);
    });
}
