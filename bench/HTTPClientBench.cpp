// The HTTP client against curl on loopback: a GET into memory and a download to
// a file of 1 MB and 10 MB, beside the same URLs fetched by the curl program
// (`curl -s -o /dev/null URL`, timed as a whole process, and its own reported
// time) and by libcurl's easy interface in this process (a fresh handle per
// fetch, one kept, and one kept writing to a file). The curl process time holds
// a process start and curl's own set-up; the bare start (/bin/true) and curl
// fetching an empty body are measured too, so nothing is subtracted unseen. The
// ratios (client time over anchor time) are printed after the table.
//
//   cmake -S . -B build -G Ninja -DKESTRANE_BENCHMARKS=ON && ninja -C build bench_HTTPClientBench
//   build/bench/bench_HTTPClientBench

#include <arpa/inet.h>
#include <fcntl.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HTTPRequest.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;
using namespace platform::net;

constexpr int64_t kMB = 1024 * 1024;

// Answers "GET /<bytes>" with that many bytes, keep-alive, one thread per
// connection. The answers are built once, so the server copies nothing per
// request and costs every client the same.
class LoopbackServer {
public:
    explicit LoopbackServer(const std::vector<int64_t>& sizes) {
        for (int64_t size : sizes) {
            std::string body(static_cast<size_t>(size), '\0');
            for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
            answers_["/" + std::to_string(size)] =
                "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                std::to_string(size) + "\r\n\r\n" + body;
        }
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 64) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::perror("loopback server");
            std::abort();
        }
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~LoopbackServer() {
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        ::close(listener_);
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            for (int socket : sockets_) ::shutdown(socket, SHUT_RDWR);
            threads.swap(threads_);
        }
        for (auto& thread : threads) thread.join();
    }

    std::string url(int64_t size) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + std::to_string(size);
    }

private:
    void acceptLoop() {
        for (;;) {
            int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (socket < 0) return;
            std::lock_guard lock(mutex_);
            sockets_.push_back(socket);
            threads_.emplace_back([this, socket] { serve(socket); });
        }
    }

    void serve(int socket) {
        std::string pending;
        char buffer[4096];
        for (;;) {
            size_t end;
            while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
                ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
                if (got <= 0) return;  // closed; the destructor closes the descriptor
                pending.append(buffer, static_cast<size_t>(got));
            }
            std::string head = pending.substr(0, end);
            pending.erase(0, end + 4);
            size_t space = head.find(' ');
            std::string path = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
            auto it = answers_.find(path);
            static const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            const std::string& answer = it == answers_.end() ? notFound : it->second;
            for (size_t sent = 0; sent < answer.size();) {
                ssize_t wrote = ::send(socket, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (wrote <= 0) return;
                sent += static_cast<size_t>(wrote);
            }
        }
    }

    std::map<std::string, std::string> answers_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> sockets_;
    std::vector<std::thread> threads_;
};

struct Setup {
    fs::path folder;
    LoopbackServer server{{0, kMB, 10 * kMB}};

    Setup() {
        std::string pattern = (fs::temp_directory_path() / "kestrane-http-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        RunLoop::main().adoptCurrentThread();
        Log::setMinimumLevel(LogLevel::Warning);
        curl_global_init(CURL_GLOBAL_DEFAULT);
    }
    ~Setup() {
        Instances::reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// One request through the client, waited for on the main run loop.
int64_t fetchWithClient(const std::string& url, const std::optional<fs::path>& destination) {
    auto request = HTTPRequest::requestWithURL(*URL::URLWithString(url));
    if (destination) request->setDownloadDestinationPath(*destination);
    bool ended = false;
    request->setCompletionBlock([&] { ended = true; });
    request->setFailedBlock([&] {
        std::fprintf(stderr, "request failed: %s\n", request->error()->localizedDescription.c_str());
        std::abort();
    });
    request->startAsynchronous();
    RunLoop::main().runUntil([&] { return ended; }, std::chrono::seconds(60));
    if (request->responseStatusCode() != 200) std::abort();
    return destination ? static_cast<int64_t>(fs::file_size(*destination))
                       : static_cast<int64_t>(request->responseData().size());
}

void BM_ClientGet(benchmark::State& state) {
    std::string url = setup().server.url(state.range(0));
    int64_t bytes = 0;
    for (auto _ : state) bytes += fetchWithClient(url, std::nullopt);
    state.SetBytesProcessed(bytes);
}

void BM_ClientDownload(benchmark::State& state) {
    std::string url = setup().server.url(state.range(0));
    fs::path destination = setup().folder / "download.bin";
    int64_t bytes = 0;
    for (auto _ : state) bytes += fetchWithClient(url, destination);
    state.SetBytesProcessed(bytes);
}

// Runs a program and waits for it; aborts unless it exits with 0. Returns what it printed.
std::string runProcess(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) std::abort();
    std::string printed;
    char buffer[256];
    ssize_t got;
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) printed.append(buffer, static_cast<size_t>(got));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::abort();
    }
    return printed;
}

void BM_CurlProcess(benchmark::State& state) {
    std::string url = setup().server.url(state.range(0));
    for (auto _ : state) runProcess({"curl", "-s", "-o", "/dev/null", url});
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The same into a file, the anchor of a download.
void BM_CurlProcessToFile(benchmark::State& state) {
    std::string url = setup().server.url(state.range(0));
    std::string destination = (setup().folder / "curl.bin").string();
    for (auto _ : state) runProcess({"curl", "-s", "-o", destination, url});
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// curl's own figure for the same fetch (its "time_total": from the start of the
// transfer to its end, without the process start and curl's set-up), into
// /dev/null or into a file as a download.
void BM_CurlOwnTime(benchmark::State& state) {
    std::string url = setup().server.url(state.range(0));
    std::string destination = state.range(1) ? (setup().folder / "curl.bin").string() : "/dev/null";
    for (auto _ : state) {
        std::string total = runProcess({"curl", "-s", "-o", destination, "-w", "%{time_total}", url});
        state.SetIterationTime(std::strtod(total.c_str(), nullptr));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_ProcessStart(benchmark::State& state) {
    setup();
    for (auto _ : state) runProcess({"/bin/true"});
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// libcurl in this process, the body discarded; with a fresh handle (and
// connection) per fetch, or with one handle kept as the client keeps its connections.
void BM_LibcurlEasy(benchmark::State& state) {
    std::string url = setup().server.url(state.range(0));
    bool keep = state.range(1) != 0;
    CURL* kept = keep ? curl_easy_init() : nullptr;
    for (auto _ : state) {
        CURL* easy = keep ? kept : curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
        if (curl_easy_perform(easy) != CURLE_OK) std::abort();
        if (!keep) curl_easy_cleanup(easy);
    }
    if (kept) curl_easy_cleanup(kept);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

size_t writeToFile(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

// libcurl in this process with one handle kept, the body written to a file as
// the curl program writes it (the file opened, truncated, written and closed
// within the timing), the anchor of a download.
void BM_LibcurlEasyToFile(benchmark::State& state) {
    std::string url = setup().server.url(state.range(0));
    std::string destination = (setup().folder / "libcurl.bin").string();
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeToFile);
    for (auto _ : state) {
        std::FILE* file = std::fopen(destination.c_str(), "wb");
        if (!file) std::abort();
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, file);
        if (curl_easy_perform(easy) != CURLE_OK || std::fclose(file) != 0) std::abort();
    }
    curl_easy_cleanup(easy);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ClientGet)->Arg(kMB)->Arg(10 * kMB)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientDownload)->Arg(kMB)->Arg(10 * kMB)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlProcess)->Arg(0)->Arg(kMB)->Arg(10 * kMB)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlProcessToFile)->Arg(10 * kMB)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessStart)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlOwnTime)
    ->ArgsProduct({{kMB, 10 * kMB}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibcurlEasy)
    ->ArgsProduct({{kMB, 10 * kMB}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibcurlEasyToFile)->Arg(kMB)->Arg(10 * kMB)->UseRealTime()->Unit(benchmark::kMillisecond);

// The table as usual, then each client figure over its anchors.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            times_[run.run_name.function_name + "/" + run.run_name.args].push_back(
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit));
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() {
        std::printf("\nOne fetch, median seconds: process start %s, curl of an empty body %s\n",
                    shown("BM_ProcessStart/").c_str(), shown("BM_CurlProcess/0").c_str());
        for (int64_t size : {kMB, 10 * kMB}) {
            std::string arg = std::to_string(size);
            std::string label = std::to_string(size / kMB) + " MB";
            ratio("GET " + label + " / curl process", "BM_ClientGet/" + arg, "BM_CurlProcess/" + arg);
            ratio("GET " + label + " / curl's own time", "BM_ClientGet/" + arg, "BM_CurlOwnTime/" + arg + "/0");
            ratio("GET " + label + " / libcurl easy", "BM_ClientGet/" + arg, "BM_LibcurlEasy/" + arg + "/0");
            ratio("GET " + label + " / libcurl easy, kept", "BM_ClientGet/" + arg, "BM_LibcurlEasy/" + arg + "/1");
            ratio("download " + label + " / curl process", "BM_ClientDownload/" + arg, "BM_CurlProcess/" + arg);
            ratio("download " + label + " / curl's own time", "BM_ClientDownload/" + arg, "BM_CurlOwnTime/" + arg + "/0");
            ratio("download " + label + " / curl's own time to a file", "BM_ClientDownload/" + arg,
                  "BM_CurlOwnTime/" + arg + "/1");
            ratio("download " + label + " / libcurl easy to a file", "BM_ClientDownload/" + arg,
                  "BM_LibcurlEasyToFile/" + arg);
        }
        ratio("download 10 MB / curl process to a file", "BM_ClientDownload/" + std::to_string(10 * kMB),
              "BM_CurlProcessToFile/" + std::to_string(10 * kMB));
    }

private:
    std::optional<double> median(const std::string& name) {
        auto it = times_.find(name);
        if (it == times_.end() || it->second.empty()) return std::nullopt;
        auto values = it->second;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    std::string shown(const std::string& name) {
        auto value = median(name);
        return value ? std::to_string(*value) : "(not run)";
    }

    void ratio(const std::string& label, const std::string& measured, const std::string& anchor) {
        auto a = median(measured);
        auto b = median(anchor);
        if (!a || !b) return;
        std::printf("%-46s %.3f  (%.2f ms / %.2f ms)\n", label.c_str(), *a / *b, *a * 1e3, *b * 1e3);
    }

    std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
