#pragma once

// What the benchmarks share: medians of interleaved repetitions, kept for the
// ratio each benchmark prints against its anchor.

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kestrane::bench {

// Prints as usual and keeps each benchmark's median real time and median CPU
// time of the benchmark's thread (or its only run's).
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred) continue;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!median && !single) continue;
            const auto& name = run.run_name;
            std::string key = name.function_name + (name.args.empty() ? "" : "/" + name.args);
            medians[key] = microseconds(run, run.GetAdjustedRealTime());
            cpuMedians[key] = microseconds(run, run.GetAdjustedCPUTime());
        }
    }
    // Microseconds, or a negative number when the benchmark did not run.
    double median(const std::string& name) const { return find(medians, name); }
    // The same for CPU time: what the thread spent, whatever else the machine runs.
    double cpuMedian(const std::string& name) const { return find(cpuMedians, name); }

private:
    static double find(const std::map<std::string, double>& map, const std::string& name) {
        auto it = map.find(name);
        return it == map.end() ? -1 : it->second;
    }
    static double microseconds(const Run& run, double t) {
        switch (run.time_unit) {
            case benchmark::kNanosecond: return t / 1e3;
            case benchmark::kMicrosecond: return t;
            case benchmark::kMillisecond: return t * 1e3;
            case benchmark::kSecond: return t * 1e6;
        }
        return t;
    }
    std::map<std::string, double> medians;
    std::map<std::string, double> cpuMedians;
};

// Runs the benchmarks (medians of interleaved repetitions unless the command
// line says otherwise), then hands the medians to `printRatios`. Answers the
// process's exit status.
inline int runWithMedians(int argc, char** argv, const std::function<void(const MedianReporter&)>& printRatios) {
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    std::string minTime = "--benchmark_min_time=0.2";
    auto given = [&](const std::string& flag) {
        std::string name = flag.substr(0, flag.find('='));
        for (int i = 1; i < argc; ++i)
            if (std::string(argv[i]).rfind(name, 0) == 0) return true;
        return false;
    };
    for (std::string* flag : {&repetitions, &interleave, &aggregates, &minTime})
        if (!given(*flag)) args.push_back(flag->data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace kestrane::bench
