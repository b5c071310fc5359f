// How long the web view holds the main thread for a document at its bounds:
// the bounds check (a scan of the tags) and the parse into the document's
// DOM (a new document of the web views' machine), for a page of text at
// the size bound, a page of elements at the element bound, one nested at the
// depth bound, and one nested far deeper (which the check refuses, so it is
// never parsed). Prints the time of the check as a share of the parse's.
//
//   cmake -S . -B build -G Ninja -DKESTRANE_BENCHMARKS=ON && ninja -C build bench_HTMLDocumentBench
//   build/bench/bench_HTMLDocumentBench

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "platform/web/HTMLDocumentBounds.h"
#include "platform/web/WebDocument.h"

namespace {

using platform::web::HTMLDocumentBounds;
using platform::web::WebDocument;

enum Document { TextAtSize, ElementsAtCount, NestedAtDepth, NestedTooDeep, kDocuments };
const char* const kNames[] = {"text at the size bound", "elements at the element bound",
                              "nested at the depth bound", "200,000 nested"};

std::string repeatUpTo(std::string text, std::string_view part, size_t bytes) {
    while (text.size() + part.size() <= bytes) text += part;
    return text;
}

const std::string& document(int which) {
    static const std::string documents[kDocuments] = {
        repeatUpTo("<!DOCTYPE html><title>Text</title>",
                   "<p class=\"intro\">Lorem ipsum dolor sit amet, <a href=\"/x/y?z=1\">consectetur</a> "
                   "adipiscing <b>elit</b>, sed do eiusmod tempor incididunt ut labore.</p>\n",
                   HTMLDocumentBounds::kMaximumBytes),
        repeatUpTo("", "<p>x", 4 * HTMLDocumentBounds::kMaximumElements),
        repeatUpTo(repeatUpTo("", "<div>", 5 * HTMLDocumentBounds::kMaximumDepth), "</div><div>",
                   HTMLDocumentBounds::kMaximumBytes),
        repeatUpTo("", "<div>", 5 * 200'000),
    };
    return documents[which];
}

// Seconds per iteration, by benchmark and document.
std::map<std::pair<std::string, int>, double>& timings() {
    static std::map<std::pair<std::string, int>, double> map;
    return map;
}

template <typename Work>
void measure(benchmark::State& state, const char* what, Work work) {
    int which = static_cast<int>(state.range(0));
    const std::string& html = document(which);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) work(html);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    timings()[{what, which}] = seconds / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
    state.SetLabel(kNames[which]);
}

void BM_Check(benchmark::State& state) {
    measure(state, "check", [](const std::string& html) {
        auto error = HTMLDocumentBounds::check(html, *platform::foundation::URL::URLWithString("about:blank"));
        benchmark::DoNotOptimize(error);
    });
}

void BM_Parse(benchmark::State& state) {
    measure(state, "parse", [](const std::string& html) {
        auto parsed = WebDocument::create(*platform::foundation::URL::URLWithString("about:blank"), html, true,
                                          "bench", nullptr, nullptr);
        benchmark::DoNotOptimize(parsed.get());
    });
}

BENCHMARK(BM_Check)->DenseRange(0, kDocuments - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse)->DenseRange(0, NestedAtDepth)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int which = 0; which < kDocuments; ++which) {
        auto check = timings().find({"check", which});
        auto parse = timings().find({"parse", which});
        if (check == timings().end()) continue;
        std::printf("%-30s %9zu bytes  check %8.3f ms", kNames[which], document(which).size(), check->second * 1e3);
        if (parse != timings().end()) {
            std::printf("  parse %8.3f ms  check/parse %.3f", parse->second * 1e3, check->second / parse->second);
        }
        std::printf("\n");
    }
    return 0;
}
