// The console reporter of every benchmark program here, which also keeps
// what the runs reported, so that the program can print its figure beside
// its reference in the same run once the benchmarks are done.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const std::string name = r.benchmark_name();
            for (const auto& [counter, value] : r.counters) {
                values[counter] = value.value;
                values[name + "/" + counter] = value.value;
                if (r.run_type == Run::RT_Iteration) repetitions[counter].push_back(value.value);
            }
            if (r.run_type == Run::RT_Aggregate)
                aggregates[r.run_name.function_name + "/" + r.aggregate_name] = r.GetAdjustedRealTime();
            else
                realTime[name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Each counter's last value, by its own name and by "<benchmark>/<name>".
    std::map<std::string, double> values;
    // Each counter's value in every repetition, in order.
    std::map<std::string, std::vector<double>> repetitions;
    // Each benchmark's real time a run, in the benchmark's unit.
    std::map<std::string, double> realTime;
    // The real time of an aggregate ("<function>/<aggregate>", e.g. "BM_X/min").
    std::map<std::string, double> aggregates;
};
