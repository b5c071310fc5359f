// What many WebSocket clients changing the UI at once leave behind: each client
// selects a tab, opens a layer and closes one, over and over, each call sent
// when the last one is answered, on the real clock. The sample application
// runs in this process (without its initial view). Afterwards every tab is
// taken back to its first layer and the run loop left to settle; the line
// prints the rounds done, the live pages, web views and screens, and the
// resident memory at rest before and after (the anchor is the same process
// before the calls).
//
//   cmake -S . -B build -G Ninja -DKESTRANE_BENCHMARKS=ON && ninja -C build bench_NavigationMemoryBench
//   build/bench/bench_NavigationMemoryBench [clients] [seconds]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIViewAnimator.h"
#include "platform/uikit/UIViewController.h"
#include "platform/web/UIWebView.h"
#include "runtime/api/WebSocketService.h"
#include "runtime/app/AppDelegate.h"
#include "runtime/core/NVURLProtocol.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/ApplicationViewController.h"
#include "runtime/ui/NVTabBarController.h"
#include "runtime/ui/ScreenController.h"
#include "runtime/ui/WebViewController.h"
#include "support/TempDir.h"
#include "support/WebSocketTestClient.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::foundation;
using kestrane::test::WebSocketClientPool;
using kestrane::test::WebSocketTestClient;

// Reads the VmRSS line of /proc/self/status, skipping the six characters of its label, and turns
// kilobytes into megabytes; answers -1 when the line is absent.
double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return -1;
}

// One snapshot of what is alive: controllers by kind, web views, requests queued on screens, and
// the resident size when it was taken.
struct Live {
    size_t pages = 0, layers = 0, screens = 0, controllers = 0, webViews = 0, queued = 0;
    double megabytes = 0;
};

// Walks every live controller once: each one counts toward `controllers`, and those whose class
// name is one of three counts toward pages, layers or screens as well.
Live countLive() {
    Live live;
    platform::uikit::UIViewController::forEachLiveController([&](platform::uikit::UIViewController& c) {
        ++live.controllers;
        auto name = c.className();
        if (name == "WebViewController") ++live.pages;
        if (name == "ContainerViewController") ++live.layers;
        if (name == "ScreenController") ++live.screens;
    });
    live.webViews = platform::web::UIWebView::liveCount();
    // Only screens that are tabs of the current root's tab bar add queued requests; without a root
    // or a tab bar `queued` stays 0.
    if (auto root = kestrane::ApplicationManager::instance()->currentRootViewController())
        if (auto tabs = root->tabBarController())
            for (const auto& c : tabs->viewControllers())
                if (auto screen = std::dynamic_pointer_cast<kestrane::ScreenController>(c))
                    live.queued += screen->queuedRequestCount();
    live.megabytes = residentMegabytes();
    return live;
}

void print(const char* when, const Live& l) {
    std::printf("%-34s pages %4zu  layers %4zu  screens %3zu  controllers %5zu  web views %4zu  queued %5zu  RSS %7.1f MB\n",
                when, l.pages, l.layers, l.screens, l.controllers, l.webViews, l.queued, l.megabytes);
    std::fflush(stdout);
}

// The sample bundle without its initial view, on a port of the system's choosing.
fs::path assemble(const fs::path& into) {
    fs::path bundle = into / "Sample.app";
    fs::copy(KESTRANE_SAMPLE_BUNDLE, bundle, fs::copy_options::recursive);
    auto info = PropertyList::readDictionaryFile(bundle / "Info.plist");
    (*info)["NVWebsocketPortRandomized"] = true;
    PropertyList::writeFile(*info, bundle / "Info.plist");
    fs::path json = bundle / "Application" / "application.json";
    std::ifstream in(json);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto application = parseJSONObject(text);
    // Without `initialView` the launch opens no initial view, so the at-rest counts start without
    // it.
    application->erase("initialView");
    std::ofstream(json) << writeJSON(*application);
    return bundle;
}

// Every call carries the same udid and the same pair of callback names; `parameters` is taken by
// value, so the default is an empty dictionary.
std::string message(const std::string& method, Dictionary parameters = {}) {
    parameters["udid"] = "a client of no page";
    return writeJSON(Dictionary{{"method", method},
                                {"parameters", std::move(parameters)},
                                {"callbacks", Dictionary{{"success", "ok"}, {"failure", "bad"}}}});
}

// Quiet means a root exists, no page's web view is loading, and no tab screen is navigating,
// transitioning or holding queued requests.
bool quiet() {
    auto root = kestrane::ApplicationManager::instance()->currentRootViewController();
    if (!root) return false;
    for (const auto& [id, page] : root->allWebViewControllers())
        if (page->webView() && page->webView()->isLoading()) return false;
    for (const auto& c : root->tabBarController()->viewControllers()) {
        auto screen = std::dynamic_pointer_cast<kestrane::ScreenController>(c);
        if (screen && (screen->navigationInProgress() || screen->transitioning() || screen->queuedRequestCount()))
            return false;
    }
    return true;
}

void settle(RunLoop& loop) {
    // The predicate never holds, so this runs the loop for the full 500 ms; the last step does the
    // same, so work posted just after the UI goes quiet is still run.
    loop.runUntil([] { return false; }, std::chrono::milliseconds(500));
    loop.runUntil(quiet, std::chrono::seconds(120));
    loop.runUntil([] { return false; }, std::chrono::milliseconds(500));
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults are 20 clients for 8 seconds.
    const size_t clients = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
    const double seconds = argc > 2 ? std::strtod(argv[2], nullptr) : 8;

    kestrane::test::TempDir folder("kestrane-bench");
    Home::setPath(folder / "home");
    Bundle::setMain(std::make_shared<Bundle>(assemble(folder.path())));
    auto& loop = RunLoop::main();
    loop.adoptCurrentThread();
    // As the entry function does before the launch.
    kestrane::WebSocketService::instance()->runService();
    kestrane::NVURLProtocol::registerToReceiveRequests();
    auto app = platform::uikit::UIApplication::sharedApplication();
    app->setDelegate(kestrane::AppDelegate::create());
    if (!app->launch()) {
        std::fprintf(stderr, "the application did not launch\n");
        return 1;
    }
    auto service = kestrane::WebSocketService::instance();
    // Waits with no time limit until the service is listening.
    loop.runUntil([&] { return service->serviceRunning(); });
    settle(loop);
    const int port = std::stoi(service->listeningPortString());
    // The tab count bounds the random index each selectTab sends.
    const size_t tabs = kestrane::ApplicationManager::instance()->currentRootViewController()
                            ->tabBarController()->viewControllers().size();
    Live before = countLive();
    print("at rest before", before);

    WebSocketClientPool pool;
    struct Client {
        std::shared_ptr<WebSocketTestClient> socket;
        size_t sent = 0;
    };
    std::vector<Client> all;
    for (size_t i = 0; i < clients; ++i) all.push_back({pool.open(uint16_t(port), std::string("http://localhost"))});
    // Waits until every client has either opened or failed, so a short count of open clients below
    // is final.
    loop.runUntil([&] {
        for (auto& c : all)
            if (!c.socket->isSettled()) return false;
        return true;
    });
    size_t open = 0;
    for (auto& c : all) open += c.socket->isOpen();
    if (open < clients) {
        std::fprintf(stderr, "only %zu of %zu clients connected to port %d\n", open, clients, port);
        return 1;
    }
    // A fixed seed repeats the same tab sequence from run to run.
    std::mt19937 random(37);
    auto sendNext = [&](Client& c) {
        // Each client cycles selectTab, openLayer, popLayer: with sent at 0, 1, 2, 3 it sends
        // selectTab, openLayer, popLayer, selectTab; `sent` is raised before the call goes out.
        switch (c.sent++ % 3) {
            case 0: c.socket->sendText(message("selectTab", Dictionary{{"index", int(random() % tabs)}})); break;
            case 1: c.socket->sendText(message("openLayer", Dictionary{{"url", "layers/index.html"}})); break;
            default: c.socket->sendText(message("popLayer")); break;
        }
    };
    // One call per client starts the cycle; the loop below sends the rest.
    for (auto& c : all) sendNext(c);
    Live peak = before;
    auto start = std::chrono::steady_clock::now();
    auto end = start + std::chrono::duration<double>(seconds);
    auto nextSample = start;
    loop.runUntil(
        [&] {
            for (auto& c : all)
                if (c.socket->messageCount() >= c.sent && std::chrono::steady_clock::now() < end) sendNext(c);
            // Sampling once a second keeps countLive off the hot path; only resident size, pages
            // and queued are tracked as peaks.
            if (std::chrono::steady_clock::now() >= nextSample) {
                nextSample += std::chrono::seconds(1);
                Live now = countLive();
                if (now.megabytes > peak.megabytes) peak.megabytes = now.megabytes;
                peak.pages = std::max(peak.pages, now.pages);
                peak.queued = std::max(peak.queued, now.queued);
            }
            return std::chrono::steady_clock::now() >= end;
        },
        std::chrono::milliseconds(long(seconds * 1000) + 1000));
    // Counts calls sent, including any still unanswered when the run ended; rounds are these
    // divided by three.
    size_t calls = 0;
    for (auto& c : all) calls += c.sent;
    Live during = countLive();
    print("when the calls stop", during);
    std::printf("%-34s pages %4zu  queued %5zu  RSS %7.1f MB\n", "peak (sampled each second)", peak.pages, peak.queued,
                peak.megabytes);

    // Every tab back to its first layer, through the API.
    settle(loop);
    // One client is enough to put the UI back, one tab at a time.
    auto& closer = all.front();
    for (size_t i = 0; i < tabs; ++i) {
        for (const char* step : {"selectTab", "popAllLayers"}) {
            // Remembers the message count so the wait below ends on this call's answer; that wait
            // has no time limit.
            size_t answered = closer.socket->messageCount();
            closer.socket->sendText(std::string(step) == "selectTab" ? message(step, Dictionary{{"index", int(i)}})
                                                                     : message(step));
            loop.runUntil([&] { return closer.socket->messageCount() > answered; });
        }
        settle(loop);
    }
    settle(loop);
    Live after = countLive();
    print("at rest after", after);
    // Differences go through long so a drop prints as negative rather than wrapping as size_t.
    std::printf("%zu clients, %.0f s: %zu calls, %zu rounds; animation records kept %zu; RSS %+.1f MB at rest, %+ld pages, "
                "%+ld web views, %+ld screens\n",
                clients, seconds, calls, calls / 3, platform::uikit::UIViewAnimator::shared().records().size(),
                after.megabytes - before.megabytes, long(after.pages) - long(before.pages),
                long(after.webViews) - long(before.webViews), long(after.screens) - long(before.screens));
    // Clients close first, then the application ends, then the shared instances are reset.
    pool.stop();
    app->terminate();
    Instances::reset();
    return 0;
}
