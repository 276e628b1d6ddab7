#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace vessa::bench {

/// Prints the usual console report and keeps each benchmark's real seconds per iteration, for the ratios, under its
/// name and arguments: a fixed number of iterations does not change the name a ratio looks for.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.iterations > 0) {
                const benchmark::BenchmarkName& name = run.run_name;
                seconds[name.args.empty() ? name.function_name : name.function_name + "/" + name.args] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> seconds;
};

} // namespace vessa::bench
