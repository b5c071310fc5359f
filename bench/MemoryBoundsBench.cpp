// Resident memory of the process under what outside input can send it: an
// oversized answer to the older flow's requests (a remote collection, an asset
// and the application document, 400 MB each, from a loopback server that makes the body
// as it sends it) and one WebSocket client sending 100 messages of 4 MB while
// the main run loop is busy (until the client has sent them all, or 10 s). The anchor is the process at rest in the same
// run: each line prints the resident size before and the peak during the case
// (VmHWM, reset through /proc/self/clear_refs before each case).
//
//   cmake -S . -B build -G Ninja -DKESTRANE_BENCHMARKS=ON && ninja -C build bench_MemoryBoundsBench
//   build/bench/bench_MemoryBoundsBench [answer MB] [messages] [message MB]

#include <unistd.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "runtime/api/WebSocketService.h"
#include "runtime/legacy/AssetService.h"
#include "runtime/legacy/FeatureService.h"

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace platform::foundation;

// --- the process's resident memory ---------------------------------------------------------------

double statusMegabytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::strtod(line.c_str() + std::strlen(field), nullptr) / 1024.0;
    }
    return -1;
}

double residentMegabytes() { return statusMegabytes("VmRSS:"); }
double peakMegabytes() { return statusMegabytes("VmHWM:"); }

// The peak starts again from the resident size now.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// --- a loopback server whose every answer is `bytes` of body, made as it is sent ------------------

class StreamingServer {
public:
    explicit StreamingServer(size_t bytes) : bytes_(bytes), acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
        thread_ = std::thread([this] { serve(); });
    }
    ~StreamingServer() {
        stopping_ = true;
        // A blocked accept is not woken by closing the listener: a last connection ends it.
        boost::system::error_code ignored;
        asio::io_context io;
        tcp::socket wake(io);
        wake.connect({asio::ip::make_address("127.0.0.1"), port()}, ignored);
        thread_.join();
    }
    uint16_t port() const { return acceptor_.local_endpoint().port(); }

private:
    void serve() {
        while (!stopping_) {
            boost::system::error_code ec;
            tcp::socket socket(io_);
            acceptor_.accept(socket, ec);
            if (ec || stopping_) return;
            answer(socket);
        }
    }

    void answer(tcp::socket& socket) {
        boost::system::error_code ec;
        asio::streambuf request;
        asio::read_until(socket, request, "\r\n\r\n", ec);
        if (ec) return;
        asio::write(socket,
                    asio::buffer(std::string("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                                             "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n")),
                    ec);
        const std::string chunk(64 * 1024, 'x');
        std::ostringstream head;
        head << std::hex << chunk.size() << "\r\n";
        const std::string framed = head.str() + chunk + "\r\n";
        for (size_t sent = 0; sent < bytes_ && !ec; sent += chunk.size()) asio::write(socket, asio::buffer(framed), ec);
        if (!ec) asio::write(socket, asio::buffer(std::string("0\r\n\r\n")), ec);
        socket.shutdown(tcp::socket::shutdown_both, ec);
    }

    size_t bytes_;
    std::atomic<bool> stopping_{false};
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
};

void report(const char* what, double before, double peak, const char* outcome) {
    std::printf("%-52s before %7.1f MB  peak %7.1f MB  (+%.1f MB)  %s\n", what, before, peak, peak - before, outcome);
    std::fflush(stdout);
}

// --- oversized answers ---------------------------------------------------------------------------

void oversizedAnswers(size_t bytes) {
    StreamingServer server(bytes);
    auto& loop = RunLoop::main();
    std::string base = "http://127.0.0.1:" + std::to_string(server.port());

    double before = residentMegabytes();
    resetPeak();
    std::optional<bool> collected;
    kestrane::AssetService::instance()->getRemoteCollection(
        base + "/docs", std::string("items"), {}, false, "", "", [&](const std::string&) { collected = true; },
        [&](const std::optional<std::string>&) { collected = false; });
    loop.runUntil([&] { return collected.has_value(); }, std::chrono::minutes(5));
    report("remote collection, oversized answer", before, peakMegabytes(),
           !collected ? "no answer" : *collected ? "answered" : "failed");

    before = residentMegabytes();
    resetPeak();
    std::optional<bool> fetched;
    kestrane::AssetService::instance()->fetchAssetWithURL(
        base + "/asset.bin", [&](const std::string&) { fetched = true; },
        [&](const std::optional<std::string>&) { fetched = false; });
    loop.runUntil([&] { return fetched.has_value(); }, std::chrono::minutes(5));
    report("asset (kept as a file), same answer", before, peakMegabytes(),
           !fetched ? "no answer" : *fetched ? "answered" : "failed");

    before = residentMegabytes();
    resetPeak();
    std::optional<bool> loaded;
    auto features = kestrane::FeatureService::instance();
    features->setServerHost("http://127.0.0.1");
    features->setServerPort(std::to_string(server.port()));
    features->loadApplicationAndFeaturesForAppId(
        "1", [&](const std::string&) { loaded = true; }, [&](const std::string&) { loaded = false; });
    loop.runUntil([&] { return loaded.has_value(); }, std::chrono::minutes(5));
    report("application document, oversized answer", before, peakMegabytes(),
           !loaded ? "no answer" : *loaded ? "answered" : "failed");
}

// --- a WebSocket flood while the main run loop is busy --------------------------------------------

void webSocketFlood(int messages, size_t messageBytes) {
    auto server = std::make_shared<kestrane::HTTPServer>();
    server->setInterface("127.0.0.1");
    server->setPort(0);
    std::string error;
    if (!server->start(&error)) {
        std::fprintf(stderr, "cannot start the server: %s\n", error.c_str());
        std::exit(1);
    }
    const std::string padding(messageBytes, 'p');
    const std::string noop = R"({"method": "noop", "parameters": {"padding": ")" + padding + R"("}})";

    std::atomic<int> sent{0};
    std::atomic<bool> done{false};
    std::thread client([&] {
        try {
            asio::io_context io;
            websocket::stream<tcp::socket> ws(io);
            ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(server->listeningPort())});
            ws.set_option(websocket::stream_base::decorator(
                [](websocket::request_type& request) { request.set(beast::http::field::origin, "http://localhost"); }));
            ws.handshake("127.0.0.1", "/");
            ws.text(true);
            for (int i = 0; i < messages; ++i) {
                ws.write(asio::buffer(noop));
                ++sent;
            }
            ws.close(websocket::close_code::normal);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "flooding client: %s\n", e.what());
        }
        done = true;
    });

    double before = residentMegabytes();
    resetPeak();
    // Busy: the main run loop takes nothing until the client has sent everything, or for 10 s.
    auto busyUntil = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sent.load() < messages && std::chrono::steady_clock::now() < busyUntil)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    double busyPeak = peakMegabytes();
    char outcome[96];
    std::snprintf(outcome, sizeof outcome, "%d of %d messages sent meanwhile", sent.load(), messages);
    report("WebSocket flood, main run loop busy", before, busyPeak, outcome);

    RunLoop::main().runUntil([&] { return done.load(); }, std::chrono::minutes(5));
    client.join();
    RunLoop::main().runUntil([&] { return server->connectionCount() == 0; }, std::chrono::seconds(10));
    RunLoop::main().runUntilIdle();
    std::snprintf(outcome, sizeof outcome, "%d of %d messages sent", sent.load(), messages);
    report("WebSocket flood, then the loop runs until the end", before, peakMegabytes(), outcome);
    server->stop();
}

}  // namespace

int main(int argc, char** argv) {
    size_t answerMegabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 400;
    int messages = argc > 2 ? std::atoi(argv[2]) : 100;
    size_t messageMegabytes = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 4;

    std::string pattern = (fs::temp_directory_path() / "kestrane-memory-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    fs::path home = pattern;
    Home::setPath(home);
    Log::setMinimumLevel(LogLevel::Error);
    RunLoop::main().adoptCurrentThread();
    std::printf("at rest: %.1f MB resident\n", residentMegabytes());

    oversizedAnswers(answerMegabytes * 1024 * 1024);
    webSocketFlood(messages, messageMegabytes * 1024 * 1024);

    Instances::reset();
    std::error_code ec;
    fs::remove_all(home, ec);
    return 0;
}
