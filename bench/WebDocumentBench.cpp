// What a document with a DOM costs the web view: making the document (its
// realm, the DOM parsed from a 50 KB page) and running the page's scripts,
// against two anchors in the same run: the same DOM library run by node on
// the same page (parse, then the page's scripts against the document), and
// the document the web view made before it had a DOM (a context on a virtual
// machine of its own, a small shim with a title, the networking objects, no
// tree). Prints the medians, their ratios, and the memory 200 documents kept
// open cost each way.
//
// The anchor leaves out the HTML parse the web view did before (the page's
// title, scripts and text read by a C parser, well under a millisecond for
// this page), so the difference it prints is, if anything, too large.
//
//   cmake -S . -B build -G Ninja -DKESTRANE_BENCHMARKS=ON && ninja -C build bench_WebDocumentBench
//   build/bench/bench_WebDocumentBench

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MedianReporter.h"
#include "platform/foundation/URL.h"
#include "platform/js/JSContext.h"
#include "platform/web/DOMLibrary.h"
#include "platform/web/WebDocument.h"
#include "platform/web/WebSocket.h"
#include "platform/web/XMLHttpRequest.h"

namespace {

using platform::foundation::URL;
using platform::js::JSContext;
using platform::js::JSValue;
using platform::web::DOMLibrary;
using platform::web::WebDocument;

// The page's scripts do what both documents can: plain JavaScript and the title.
constexpr const char* kHeadScript =
    "var rows = []; for (var i = 0; i < 500; i++) rows.push({id: i, name: 'row ' + i});"
    "function total() { return rows.reduce(function (sum, row) { return sum + row.id; }, 0); }";
constexpr const char* kBodyScript = "document.title = 'Bench ' + total();";

const std::string& page() {
    static const std::string html = [] {
        std::string text = "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Bench</title><script>";
        text += kHeadScript;
        text += "</script></head><body><h1>A page of fifty kilobytes</h1>";
        for (int i = 0; text.size() < 50 * 1024 - 200; ++i) {
            text += "<div class='row' id='row" + std::to_string(i) + "'><a href='detail.html?id=" + std::to_string(i) +
                    "'>Item " + std::to_string(i) + "</a> <span class='note'>with a few words of text</span></div>\n";
        }
        text += "<script>";
        text += kBodyScript;
        text += "</script></body></html>";
        return text;
    }();
    return html;
}

const URL& pageURL() {
    static const URL url = *URL::URLWithString("http://localhost/bench.html");
    return url;
}

// The document as the web view made it before: its own machine, a shim, no tree.
struct ShimDocument {
    std::shared_ptr<JSContext> context;
    std::shared_ptr<platform::web::XMLHttpRequestBinding> requests;
    std::shared_ptr<platform::web::WebSocketBinding> sockets;
};

ShimDocument makeShimDocument() {
    ShimDocument document;
    document.context = JSContext::create();
    JSContext& context = *document.context;
    JSValue native = context.makeObject({
        {"console", [](JSContext& c, const JSContext::Arguments&) { return JSValue::undefined(c); }},
        {"addTimer", [](JSContext& c, const JSContext::Arguments&) { return JSValue::fromNumber(c, 0); }},
    });
    JSValue shim = context
                       .evaluate("(function (native, global, title) {"
                                 "  Object.defineProperty(global, 'window', {get: function () { return global; }});"
                                 "  global.navigator = {userAgent: 'bench'};"
                                 "  global.document = {title: title, readyState: 'loading', text: ''};"
                                 "  var console = {};"
                                 "  ['log', 'info', 'debug', 'warn', 'error'].forEach(function (level) {"
                                 "    console[level] = function () { native.console(level, '') }; });"
                                 "  global.console = console;"
                                 "  global.setTimeout = function (f, d) { return native.addTimer(f, d); };"
                                 "  global.clearTimeout = function () {};"
                                 "})")
                       .value();
    shim.call({native, context.globalObject(), JSValue::fromString(context, "Bench")});
    auto base = [] { return pageURL(); };
    document.requests = platform::web::XMLHttpRequestBinding::install(context, base, "bench", JSValue::undefined(context));
    document.sockets = platform::web::WebSocketBinding::install(context, base, "bench");
    context.evaluate(kHeadScript);
    context.evaluate(kBodyScript);
    context.globalObject().get("document").set("readyState", JSValue::fromString(context, "complete"));
    return document;
}

std::shared_ptr<WebDocument> makeDOMDocument(const std::shared_ptr<DOMLibrary>& library) {
    auto document = WebDocument::create(pageURL(), page(), true, "bench", library, {});
    for (const auto& script : document->scripts()) document->runScript(script.text, pageURL().absoluteString(), script.element);
    document->finishParsing();
    document->finishLoading();
    return document;
}

void BM_DocumentWithoutDOM(benchmark::State& state) {
    for (auto _ : state) {
        ShimDocument document = makeShimDocument();
        benchmark::DoNotOptimize(document.context.get());
    }
}

void BM_DocumentWithDOM(benchmark::State& state) {
    auto library = DOMLibrary::shared();
    for (auto _ : state) {
        auto document = makeDOMDocument(library);
        if (document->title().rfind("Bench ", 0) != 0) state.SkipWithError("the page's script did not run");
        document->close();
    }
}

BENCHMARK(BM_DocumentWithoutDOM)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_DocumentWithDOM)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);

long residentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Kilobytes each of `count` documents costs while all stay open.
template <typename Make>
double kilobytesPerOpenDocument(int count, Make make) {
    long before = residentKilobytes();
    std::vector<decltype(make())> open;
    for (int i = 0; i < count; ++i) open.push_back(make());
    DOMLibrary::shared()->collectGarbage();
    return static_cast<double>(residentKilobytes() - before) / count;
}

// The node anchor: the same library (the patched copy the engine is bundled
// from) parsing the same page and running its scripts, one document after
// another in one process; median wall and CPU milliseconds per document.
constexpr const char* kNodeAnchor = R"JS(
const domino = require(process.argv[2]);
const fs = require('fs');
const text = fs.readFileSync(process.argv[3], 'utf8');
const scripts = new Function('document', fs.readFileSync(process.argv[4], 'utf8'));
function one() {
  const document = domino.createDocument(text, true);
  scripts(document);
  if (!document.title.startsWith('Bench ')) throw new Error('the page script did not run');
}
for (let k = 0; k < 20; k++) one();
const wall = [], cpu = [];
for (let k = 0; k < 101; k++) {
  const c = process.cpuUsage(), h = process.hrtime.bigint();
  one();
  wall.push(Number(process.hrtime.bigint() - h) / 1e6);
  const used = process.cpuUsage(c);
  cpu.push((used.user + used.system) / 1e3);
}
wall.sort((a, b) => a - b); cpu.sort((a, b) => a - b);
console.log(wall[50].toFixed(3) + ' ' + cpu[50].toFixed(3));
)JS";

struct NodeFigures {
    double wall = -1;
    double cpu = -1;
};

NodeFigures runNodeAnchor() {
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / ("kestrane-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    auto write = [&](const char* name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
        return (folder / name).string();
    };
    std::string script = write("anchor.js", kNodeAnchor);
    std::string html = write("page.html", page());
    std::string scripts = write("scripts.js", std::string(kHeadScript) + ";\n" + kBodyScript);
    std::string command = "node " + script + " " + KESTRANE_DOM_MODULE + " " + html + " " + scripts;
    NodeFigures figures;
    if (FILE* out = popen(command.c_str(), "r")) {
        if (std::fscanf(out, "%lf %lf", &figures.wall, &figures.cpu) != 2) figures = {};
        pclose(out);
    }
    fs::remove_all(folder);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kestrane::bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    double without = reporter.median("BM_DocumentWithoutDOM") / 1e3;
    double with = reporter.median("BM_DocumentWithDOM") / 1e3;
    if (without > 0 && with > 0) {
        std::printf("a %zu-byte page: without a DOM %.3f ms, with the DOM %.3f ms per document (median): "
                    "%+.3f ms, ratio %.2f\n",
                    page().size(), without, with, with - without, with / without);
    }
    // Real time counts the waits of a busy machine; the main thread's CPU time does not.
    double withoutCPU = reporter.cpuMedian("BM_DocumentWithoutDOM") / 1e3;
    double withCPU = reporter.cpuMedian("BM_DocumentWithDOM") / 1e3;
    if (withoutCPU > 0 && withCPU > 0) {
        std::printf("CPU time of the main thread: without a DOM %.3f ms, with the DOM %.3f ms per document (median): "
                    "%+.3f ms, ratio %.2f\n",
                    withoutCPU, withCPU, withCPU - withoutCPU, withCPU / withoutCPU);
    }
    NodeFigures node = runNodeAnchor();
    if (node.wall > 0 && with > 0) {
        std::printf("the same DOM library run by node on the same page: %.3f ms wall, %.3f ms CPU per document "
                    "(median); the web view: ratio %.2f wall, %.2f CPU\n",
                    node.wall, node.cpu, with / node.wall, withCPU > 0 ? withCPU / node.cpu : -1.0);
    } else {
        std::printf("the node anchor did not run (node and the patched DOM library are needed)\n");
    }
    auto library = DOMLibrary::shared();
    double withDOM = kilobytesPerOpenDocument(200, [&] { return makeDOMDocument(library); });
    double withoutDOM = kilobytesPerOpenDocument(200, [] { return makeShimDocument(); });
    std::printf("200 documents open: without a DOM %.0f KB each, with the DOM %.0f KB each\n", withoutDOM, withDOM);
    return 0;
}
