// SPDX-License-Identifier: BSD-3-Clause
// Console output as usual, plus one time per benchmark for the ratios printed after the run: the
// fastest repetition, or the median when only aggregates are reported.
#pragma once

#include <benchmark/benchmark.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool single = run.run_type == Run::RT_Iteration;
      if (!single && run.aggregate_name != "median") continue;
      const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      auto [it, inserted] = best_time_.emplace(run.run_name.function_name, seconds);
      if (!inserted && (seconds < it->second || !single)) it->second = seconds;
    }
  }

  // Seconds per iteration of the benchmark of that name; NaN when it did not run.
  double time_of(const std::string& name) const {
    const auto it = best_time_.find(name);
    return it == best_time_.end() ? std::numeric_limits<double>::quiet_NaN() : it->second;
  }

 private:
  std::map<std::string, double> best_time_;
};
