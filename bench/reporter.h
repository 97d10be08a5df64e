// reporter: the console output of Google Benchmark, keeping each benchmark's
// time per call so a benchmark's main can print its figures and ratios after
// the runs.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class TimesReporter : public benchmark::ConsoleReporter {
public:
    // Nanoseconds per call of the last run of each benchmark, by its name.
    std::map<std::string, double> real_ns, cpu_ns;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations <= 0) continue;
            double n = double(r.iterations);
            real_ns[r.benchmark_name()] = r.real_accumulated_time / n * 1e9;
            cpu_ns[r.benchmark_name()] = r.cpu_accumulated_time / n * 1e9;
        }
    }
};
