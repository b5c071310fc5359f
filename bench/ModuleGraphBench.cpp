// A module graph's load against the same code as one classic script, in the
// same run: a file page whose entry module imports a tree of modules (each
// a function and a class, the way a bundler's chunks look), and a file page
// whose one classic script holds the same functions. Each load is timed
// from `loadRequest` to did-finish, on a web view of its own; the first load
// of each kind (the compiler's and the engine's warm-up) is printed apart.
//
//   cmake -S . -B build -G Ninja -DKESTRANE_BENCHMARKS=ON && ninja -C build bench_ModuleGraphBench
//   build/bench/bench_ModuleGraphBench [modules]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Instances.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/web/UIWebView.h"

namespace {

using namespace platform::foundation;
using platform::web::UIWebView;

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// The body of module i: a function, a class and a little work at the top.
std::string body(int i) {
    std::string n = std::to_string(i);
    return "function f" + n + "(x) { let s = 0; for (let k = 0; k < 50; k++) s += (x * k + " + n +
           ") % 7; return s; }\n"
           "class C" + n + " { constructor(v) { this.v = v; } get doubled() { return this.v * 2; } }\n"
           "const made" + n + " = new C" + n + "(f" + n + "(" + n + ")).doubled;\n";
}

// modules/m<i>.js imports its two children in a binary tree; the classic
// script holds every body, children first, as one script.
void writePages(const fs::path& folder, int count) {
    std::string classic;
    for (int i = count - 1; i >= 0; --i) {
        std::string module;
        for (int child : {2 * i + 1, 2 * i + 2}) {
            if (child < count) module += "import {total as t" + std::to_string(child) + "} from './m" + std::to_string(child) + ".js';\n";
        }
        module += body(i);
        std::string sum = "made" + std::to_string(i);
        for (int child : {2 * i + 1, 2 * i + 2}) {
            if (child < count) sum += " + t" + std::to_string(child);
        }
        module += "export const total = " + sum + ";\n";
        write(folder / "modules" / ("m" + std::to_string(i) + ".js"), module);
        classic += body(i);
    }
    classic += "var total = 0;\n";
    for (int i = 0; i < count; ++i) classic += "total += made" + std::to_string(i) + ";\n";
    classic += "document.title = 'total ' + total;\n";
    write(folder / "classic.js", classic);
    write(folder / "classic.html", "<title>classic</title><script src='classic.js'></script>");
    write(folder / "modules.html",
          "<title>modules</title><script type=module>import {total} from './modules/m0.js';"
          " document.title = 'total ' + total;</script>");
}

struct Waiter : platform::web::UIWebViewDelegate {
    bool ended = false;
    void webViewDidFinishLoad(UIWebView&) override { ended = true; }
    void webViewDidFailLoadWithError(UIWebView&, const platform::net::URLError&) override { ended = true; }
};

// Milliseconds from the request to did-finish, and the title the page left.
std::pair<double, std::string> load(const fs::path& page) {
    auto view = UIWebView::create({0, 0, 320, 480});
    auto waiter = std::make_shared<Waiter>();
    view->setDelegate(waiter);
    auto started = std::chrono::steady_clock::now();
    view->loadRequest(platform::net::URLRequest(*URL::URLWithString("file://" + page.string())));
    RunLoop::main().runUntil([&] { return waiter->ended; }, std::chrono::seconds(60));
    auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    return {elapsed, view->documentTitle()};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    RunLoop::main().adoptCurrentThread();
    fs::path folder = fs::temp_directory_path() / ("kestrane-module-bench-" + std::to_string(::getpid()));
    writePages(folder, count);
    constexpr int kRuns = 9;
    auto [firstModules, modulesTitle] = load(folder / "modules.html");
    auto [firstClassic, classicTitle] = load(folder / "classic.html");
    std::vector<double> modules, classic;
    for (int run = 0; run < kRuns; ++run) {
        modules.push_back(load(folder / "modules.html").first);
        classic.push_back(load(folder / "classic.html").first);
    }
    std::printf("%d modules: the graph's page says \"%s\", the classic page \"%s\"\n", count, modulesTitle.c_str(),
                classicTitle.c_str());
    std::printf("first load: module graph %.1f ms, one classic script %.1f ms\n", firstModules, firstClassic);
    double m = median(modules), c = median(classic);
    std::printf("median of %d loads: module graph %.1f ms, one classic script %.1f ms, ratio %.2f\n", kRuns, m, c, m / c);
    fs::remove_all(folder);
    Instances::reset();
    return 0;
}
