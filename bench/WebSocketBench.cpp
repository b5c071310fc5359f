// API round trips over the native API's WebSocket server ("ping" with a success
// name, answered by the dispatcher on the main run loop) beside a bare Beast
// echo server on one thread, driven by the same client in the same run: 1, 8
// and 64 clients, each sending its next message when its answer came. The
// repetitions are interleaved and the medians compared; the ratios (round trips
// per second of the server over those of the echo server) are printed at the
// end, with the CPU time the process spent per round trip (every thread's: the
// clients', the server's and the main run loop's) beside the echo server's.
//
//   cmake -S . -B build -G Ninja -DKESTRANE_BENCHMARKS=ON && ninja -C build bench_WebSocketBench
//   build/bench/bench_WebSocketBench [--benchmark_repetitions=N] [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "runtime/api/WebSocketService.h"
#include "MedianReporter.h"

using kestrane::bench::MedianReporter;

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using namespace platform::foundation;

// These same bytes go to both servers; the echo server sends them back unchanged, so each of its
// answers is exactly as long as the request.
constexpr const char* kPing = R"({"method": "ping", "callbacks": {"success": "bench_ping_1"}})";
// Round trips per benchmark iteration, shared among the clients.
constexpr int kRoundTripsPerIteration = 256;
// 256 divides evenly by each count, so every count makes the same 256 round trips per iteration:
// 256 for one client, 32 each for 8, 4 each for 64.
const int kClientCounts[] = {1, 8, 64};

// The values 0 and 1 are the benchmark's first argument and appear in the names printRatios
// rebuilds, and kTargetNames is indexed by them, so the two must keep the same order.
enum Target { NativeAPI, Echo };
const char* const kTargetNames[] = {"native API server", "bare echo server"};

// --- the anchor: a bare Beast echo server on one thread --------------------------------------

class EchoSession : public std::enable_shared_from_this<EchoSession> {
public:
    // start relies on shared_from_this, so a session must already be owned by a shared_ptr when it
    // is started, as accept does.
    explicit EchoSession(tcp::socket socket) : ws_(std::move(socket)) {}
    void start() {
        // Each handler holds a shared pointer to the session, which keeps it alive between
        // asynchronous steps; when a step fails and starts nothing further, the last reference
        // goes and the session is destroyed.
        ws_.async_accept([self = shared_from_this()](const error_code& ec) {
            if (!ec) self->read();
        });
    }

private:
    // One message is in flight per connection: read it whole, write it back, and read the next
    // only after the write has finished.
    void read() {
        ws_.async_read(buffer_, [self = shared_from_this()](const error_code& ec, size_t) {
            if (ec) return;
            // got_text reports the type of the message just read; setting it before the write
            // sends a text message back as text and a binary one as binary.
            self->ws_.text(self->ws_.got_text());
            self->ws_.async_write(self->buffer_.data(), [self](const error_code& ec, size_t) {
                if (ec) return;
                // The buffer is cleared only once the write has completed, because the write sends
                // straight from its bytes.
                self->buffer_.consume(self->buffer_.size());
                self->read();
            });
        });
    }
    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
};

// Listens on a free loopback port, with its own io_context run on one thread, and gives each
// accepted connection an EchoSession.
class EchoServer {
public:
    EchoServer() {
        // Port 0 lets the system choose a free port; port_ reads back the chosen one after the
        // bind.
        tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
        acceptor_.open(endpoint.protocol());
        acceptor_.bind(endpoint);
        acceptor_.listen();
        port_ = acceptor_.local_endpoint().port();
        // The first accept is queued before the thread starts, so io_.run has work and does not
        // return at once.
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    // stop makes run return even while sessions are open; the join ensures the thread no longer
    // touches io_ when the members are destroyed.
    ~EchoServer() {
        io_.stop();
        thread_.join();
    }
    uint16_t port() const { return port_; }

private:
    void accept() {
        // The handler re-arms the accept after each connection; after an error it stops accepting
        // for good.
        acceptor_.async_accept([this](const error_code& ec, tcp::socket socket) {
            if (ec) return;
            // no_delay turns off Nagle's algorithm, so each small frame leaves at once instead of
            // waiting on the previous one's acknowledgement.
            socket.set_option(tcp::no_delay(true));
            std::make_shared<EchoSession>(std::move(socket))->start();
            accept();
        });
    }
    asio::io_context io_{1};
    tcp::acceptor acceptor_{io_};
    uint16_t port_ = 0;
    std::thread thread_;
};

// --- the client: one thread, any number of connections ---------------------------------------

class BenchClients {
public:
    // Connecting and the handshakes are synchronous, on the constructing thread, before io_ has a
    // thread, so connection setup never falls inside a timed iteration.
    BenchClients(uint16_t port, int count) {
        for (int i = 0; i < count; ++i) {
            auto ws = std::make_unique<websocket::stream<beast::tcp_stream>>(io_);
            beast::get_lowest_layer(*ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
            beast::get_lowest_layer(*ws).socket().set_option(tcp::no_delay(true));
            ws->set_option(websocket::stream_base::decorator(
                [](websocket::request_type& request) { request.set(http::field::origin, "http://localhost"); }));
            ws->handshake("127.0.0.1:" + std::to_string(port), "/");
            ws->text(true);
            connections_.push_back(Connection{std::move(ws), {}, 0});
        }
        // The work guard keeps io_.run from returning while no round trips are pending, between
        // iterations.
        work_.emplace(io_.get_executor());
        thread_ = std::thread([this] { io_.run(); });
    }
    // The guard goes first, then stop abandons any pending operation and the join waits for the
    // thread.
    ~BenchClients() {
        work_.reset();
        io_.stop();
        thread_.join();
    }

    // Every connection makes `each` round trips, one after the other; returns when all are done.
    void roundTrips(int each) {
        {
            // running_ is counted before the start is posted, so it is already in place when any
            // connection finishes.
            std::lock_guard lock(mutex_);
            running_ = static_cast<int>(connections_.size());
        }
        // Sending starts on the client thread, the only thread that uses the streams once io_
        // runs.
        asio::post(io_, [this, each] {
            for (auto& connection : connections_) {
                connection.remaining = each;
                send(connection);
            }
        });
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wakeups and a notify that comes before the wait begins.
        done_.wait(lock, [&] { return running_ == 0; });
    }

    int count() const { return static_cast<int>(connections_.size()); }

private:
    // remaining counts the round trips left in the current call. connections_ is filled only in
    // the constructor, so the references that pending handlers hold to its elements stay valid.
    struct Connection {
        std::unique_ptr<websocket::stream<beast::tcp_stream>> ws;
        beast::flat_buffer buffer;
        int remaining;
    };

    // A round trip writes the ping, reads one whole message as its answer and discards it, then
    // either sends again or counts the connection done. Any error aborts the process, so no figure
    // comes from a broken connection.
    void send(Connection& connection) {
        connection.ws->async_write(asio::buffer(kPing, std::strlen(kPing)), [this, &connection](const error_code& ec, size_t) {
            if (ec) std::abort();
            connection.ws->async_read(connection.buffer, [this, &connection](const error_code& ec, size_t) {
                if (ec) std::abort();
                connection.buffer.consume(connection.buffer.size());
                // With each = 4: the fourth answer takes remaining from 1 to 0, and the connection
                // stops and counts itself done.
                if (--connection.remaining > 0) {
                    send(connection);
                    return;
                }
                // running_ is read by the thread waiting in roundTrips, hence the lock.
                std::lock_guard lock(mutex_);
                if (--running_ == 0) done_.notify_one();
            });
        });
    }

    asio::io_context io_{1};
    std::vector<Connection> connections_;
    // Optional, so that the destructor can drop the guard before stopping io_.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable done_;
    int running_ = 0;
};

// --- process state: the main run loop on a thread of its own, both servers --------------------

struct Setup {
    // A temporary folder made the Home path for the run; removed in the destructor.
    fs::path home;
    std::thread mainThread;
    std::shared_ptr<kestrane::HTTPServer> server;
    std::unique_ptr<EchoServer> echo;
    std::map<std::pair<int, int>, std::unique_ptr<BenchClients>> clients;

    // Waits until the thread has adopted the main run loop before the server starts, so the loop
    // is bound to its thread by then.
    Setup() {
        std::string pattern = (fs::temp_directory_path() / "kestrane-bench-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer it is given, which is why the pattern's own
        // buffer is passed.
        home = ::mkdtemp(pattern.data());
        Home::setPath(home);
        Log::setMinimumLevel(LogLevel::Warning);
        std::mutex mutex;
        std::condition_variable adopted;
        bool ready = false;
        // The lambda uses the constructor's locals only until it sets ready; after that it only
        // runs the loop, which the destructor stops.
        mainThread = std::thread([&] {
            RunLoop::main().adoptCurrentThread();
            {
                std::lock_guard lock(mutex);
                ready = true;
            }
            adopted.notify_one();
            RunLoop::main().run();
        });
        {
            std::unique_lock lock(mutex);
            adopted.wait(lock, [&] { return ready; });
        }
        server = std::make_shared<kestrane::HTTPServer>();
        server->setInterface("127.0.0.1");
        // Port 0 lets the system choose; clientsFor reads the chosen port through listeningPort.
        server->setPort(0);
        std::string error;
        if (!server->start(&error)) {
            std::fprintf(stderr, "cannot start the server: %s\n", error.c_str());
            std::abort();
        }
        echo = std::make_unique<EchoServer>();
    }
    // Clients are closed while both servers still run, then the servers go, then the main run loop
    // is stopped and its thread joined, and the folder is removed last.
    ~Setup() {
        clients.clear();
        server->stop();
        echo.reset();
        RunLoop::main().stop();
        mainThread.join();
        std::error_code ec;
        fs::remove_all(home, ec);
    }

    // One set of clients per (target, count) pair, made on first use and kept across repetitions,
    // so later repetitions reuse open connections.
    BenchClients& clientsFor(int target, int count) {
        auto& entry = clients[{target, count}];
        if (!entry)
            entry = std::make_unique<BenchClients>(
                static_cast<uint16_t>(target == NativeAPI ? server->listeningPort() : echo->port()), count);
        return *entry;
    }
};

std::unique_ptr<Setup> sharedSetup;

// Made on the first benchmark run, so a filter that matches nothing starts no servers.
Setup& setup() {
    if (!sharedSetup) sharedSetup = std::make_unique<Setup>();
    return *sharedSetup;
}

void BM_RoundTrips(benchmark::State& state) {
    auto& clients = setup().clientsFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // Round trips per connection, e.g. 256 / 8 = 32.
    int each = kRoundTripsPerIteration / clients.count();
    for (auto _ : state) clients.roundTrips(each);
    // Items are round trips: with 64 clients, 4 × 64 = 256 per iteration.
    state.SetItemsProcessed(state.iterations() * each * clients.count());
}

// Six cases, all native API counts first, each pair named "BM_RoundTrips/target/count".
void arguments(benchmark::internal::Benchmark* b) {
    for (int target : {NativeAPI, Echo})
        for (int count : kClientCounts) b->Args({target, count});
}

// The work runs on other threads, so CPU time is the whole process's and the timing is wall-clock;
// microseconds is the unit printRatios converts from.
BENCHMARK(BM_RoundTrips)
    ->Apply(arguments)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// A case with no median (a value of 0 or less) is skipped. A median of 2560 us gives 256 / 2560 ×
// 1e6 = 100000 round trips per second; the CPU median divided by 256 gives microseconds per round
// trip.
void printRatios(const MedianReporter& reporter) {
    std::printf("\nRound trips per second (medians); the bare echo server is the anchor.\n"
                "CPU: the process's CPU time per round trip, clients included, beside the echo server's.\n");
    for (int count : kClientCounts) {
        std::string ours = "BM_RoundTrips/" + std::to_string(NativeAPI) + "/" + std::to_string(count);
        std::string echo = "BM_RoundTrips/" + std::to_string(Echo) + "/" + std::to_string(count);
        double oursTime = reporter.median(ours), echoTime = reporter.median(echo);
        if (oursTime <= 0 || echoTime <= 0) continue;
        double oursPerSecond = kRoundTripsPerIteration / oursTime * 1e6;
        double echoPerSecond = kRoundTripsPerIteration / echoTime * 1e6;
        double oursCPU = reporter.cpuMedian(ours) / kRoundTripsPerIteration;
        double echoCPU = reporter.cpuMedian(echo) / kRoundTripsPerIteration;
        // A ratio above 1 means the native API server made more round trips per second than the
        // echo server; the space after "client" keeps the columns aligned.
        std::printf("  %2d client%s  %s %9.0f/s  %s %9.0f/s  ratio %5.2f  CPU %5.1f us vs %5.1f us (%4.2f)\n",
                    count, count == 1 ? " " : "s", kTargetNames[NativeAPI], oursPerSecond, kTargetNames[Echo],
                    echoPerSecond, oursPerSecond / echoPerSecond, oursCPU, echoCPU, oursCPU / echoCPU);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int status = kestrane::bench::runWithMedians(argc, argv, printRatios);
    // The servers and the main run loop's thread go before the process state does.
    sharedSetup.reset();
    Instances::reset();
    return status;
}
