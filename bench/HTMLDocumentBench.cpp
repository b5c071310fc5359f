// How long the web view holds the main thread for a document at its bounds:
// the bounds check (a scan of the tags) and the parse into the document's
// DOM (a new document of the web views' machine), for the slowest documents
// the bounds allow (text, comments or character references at the size
// bound, elements at the element bound, as many elements at the depth bound,
// tags of the most attributes up to the size bound) and one nested far deeper
// (which the check refuses, so it is never parsed). Prints the time of the
// check as a share of the parse's, and the parse's CPU time on the main
// thread (what the run loop waits for, on a busy machine too).
//
//   cmake -S . -B build -G Ninja -DKESTRANE_BENCHMARKS=ON && ninja -C build bench_HTMLDocumentBench
//   build/bench/bench_HTMLDocumentBench

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "platform/web/HTMLDocumentBounds.h"
#include "platform/web/WebDocument.h"

namespace {

using platform::web::HTMLDocumentBounds;
using platform::web::WebDocument;

enum Document {
    TextAtSize,
    ElementsAtCount,
    NestedAtDepth,
    AttributesAtBound,
    CommentsAtSize,
    ReferencesAtSize,
    NestedTooDeep,
    kDocuments
};
const char* const kNames[] = {"text at the size bound",      "elements at the element bound",
                              "nested at the depth bound",   "attributes at the bound",
                              "comments at the size bound",  "references at the size bound",
                              "200,000 nested"};

std::string repeatUpTo(std::string text, std::string_view part, size_t bytes) {
    while (text.size() + part.size() <= bytes) text += part;
    return text;
}

// A tag with as many attributes as the bound allows, each of a name of its own.
std::string fullTag() {
    std::string tag = "<p";
    for (size_t i = 0; i < HTMLDocumentBounds::kMaximumAttributes; ++i) tag += " a" + std::to_string(i) + "=x";
    return tag + ">";
}

const std::string& document(int which) {
    using Bounds = HTMLDocumentBounds;
    static const std::string documents[kDocuments] = {
        repeatUpTo("<!DOCTYPE html><title>Text</title>",
                   "<p class=\"intro\">Lorem ipsum dolor sit amet, <a href=\"/x/y?z=1\">consectetur</a> "
                   "adipiscing <b>elit</b>, sed do eiusmod tempor incididunt ut labore.</p>\n",
                   Bounds::kMaximumBytes),
        repeatUpTo("", "<p>x", 4 * Bounds::kMaximumElements),
        // As deep as allowed, then as many elements as allowed, each at that depth.
        repeatUpTo(repeatUpTo("", "<div>", 5 * Bounds::kMaximumDepth), "</div><div>",
                   5 * Bounds::kMaximumDepth + 11 * (Bounds::kMaximumElements - Bounds::kMaximumDepth)),
        repeatUpTo("", fullTag(), Bounds::kMaximumBytes),
        repeatUpTo("", "<!--x-->", Bounds::kMaximumBytes),
        repeatUpTo("", "&amp;", Bounds::kMaximumBytes),
        repeatUpTo("", "<div>", 5 * 200'000),
    };
    return documents[which];
}

// Seconds per iteration, by benchmark and document: real time, and the main thread's CPU time.
std::map<std::pair<std::string, int>, double>& timings() {
    static std::map<std::pair<std::string, int>, double> map;
    return map;
}
std::map<std::pair<std::string, int>, double>& cpuTimings() {
    static std::map<std::pair<std::string, int>, double> map;
    return map;
}

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

template <typename Work>
void measure(benchmark::State& state, const char* what, Work work) {
    int which = static_cast<int>(state.range(0));
    const std::string& html = document(which);
    auto start = std::chrono::steady_clock::now();
    double cpuStart = threadSeconds();
    for (auto _ : state) work(html);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    timings()[{what, which}] = seconds / static_cast<double>(state.iterations());
    cpuTimings()[{what, which}] = (threadSeconds() - cpuStart) / static_cast<double>(state.iterations());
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
                                          "bench", nullptr, {});
        benchmark::DoNotOptimize(parsed.get());
    });
}

BENCHMARK(BM_Check)->DenseRange(0, kDocuments - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse)->DenseRange(0, NestedTooDeep - 1)->Unit(benchmark::kMillisecond);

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
            std::printf("  parse %8.3f ms (CPU %8.3f ms)  check/parse %.3f", parse->second * 1e3,
                        cpuTimings()[{"parse", which}] * 1e3, check->second / parse->second);
        }
        std::printf("\n");
    }
    return 0;
}
