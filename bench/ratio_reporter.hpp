// SPDX-License-Identifier: BSD-3-Clause
// Console output as usual, plus the times of every benchmark for the ratios printed after the run.
// A benchmark run once gives time_of (the fastest run reported). A benchmark with repetitions gives
// min_of and median_of over its repetitions; the console then shows only its median and min, not
// every repetition.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& run : runs) {
      const bool repeated = run.repetitions > 1;
      // Of a repeated benchmark, only its median and min (when it computes one) are shown.
      const bool shown_aggregate = run.run_type == Run::RT_Aggregate &&
                                   (run.aggregate_name == "median" || run.aggregate_name == "min");
      if (!repeated || shown_aggregate) shown.push_back(run);
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      samples_[run.run_name.function_name].push_back(seconds);
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }

  bool has(const std::string& name) const { return samples_.count(name) != 0; }

  // Seconds per iteration of the benchmark of that name (its fastest run); NaN when it did not run.
  double time_of(const std::string& name) const { return min_of(name); }
  double min_of(const std::string& name) const {
    const auto it = samples_.find(name);
    if (it == samples_.end()) return std::numeric_limits<double>::quiet_NaN();
    return *std::min_element(it->second.begin(), it->second.end());
  }
  double median_of(const std::string& name) const {
    const auto it = samples_.find(name);
    if (it == samples_.end()) return std::numeric_limits<double>::quiet_NaN();
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }

 private:
  std::map<std::string, std::vector<double>> samples_;
};
