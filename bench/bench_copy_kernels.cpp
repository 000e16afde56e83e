// SPDX-License-Identifier: BSD-3-Clause
// Frame copies at the sensor's frame sizes: memcpy of the same bytes (the
// floor), the reference loop and the kernel, for colour and 16-bit maps.
// After the runs the kernel and reference times are printed as multiples of
// the memcpy time measured in the same run.
#include "copy_kernels.hpp"

#include <benchmark/benchmark.h>

#include "ratio_reporter.hpp"

#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

struct frame_size {
    std::size_t width, height;
};
const frame_size kSizes[] = {{640, 480}, {320, 240}, {1280, 1024}};

enum class method { memcpy_baseline, reference, kernel };
const char* const kMethodNames[] = {"memcpy", "reference", "kernel"};

std::string size_name(frame_size size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

template <class T>
void run_copy(benchmark::State& state, frame_size size, std::size_t samples_per_pixel,
              method how,
              void (*reference)(const T*, std::size_t, std::size_t, T*),
              void (*kernel)(const T*, std::size_t, std::size_t, T*)) {
    const std::size_t count = size.width * size.height * samples_per_pixel;
    std::vector<T> source(count), destination(count);
    for (std::size_t i = 0; i < count; ++i) source[i] = static_cast<T>(i * 40503u);
    auto copy_once = [&] {
        switch (how) {
            case method::memcpy_baseline:
                std::memcpy(destination.data(), source.data(), count * sizeof(T));
                break;
            case method::reference:
                reference(source.data(), size.width, size.height, destination.data());
                break;
            case method::kernel:
                kernel(source.data(), size.width, size.height, destination.data());
                break;
        }
    };
    copy_once();  // warm the caches and fault in the pages
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.data());
        copy_once();
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * count * sizeof(T)));
}

void print_ratios(const RatioReporter& reporter) {
      std::printf("\n%-8s %-10s %12s %14s %11s\n", "map", "size", "memcpy [us]",
                "reference/mc", "kernel/mc");
    for (const char* kind : {"rgb24", "u16"})
        for (frame_size size : kSizes) {
            const std::string prefix = std::string(kind) + "/";
            const std::string suffix = "/" + size_name(size);
            const double base = reporter.time_of(prefix + "memcpy" + suffix);
            std::printf("%-8s %-10s %12.1f %13.1fx %10.2fx\n", kind, size_name(size).c_str(),
                        base * 1e6, reporter.time_of(prefix + "reference" + suffix) / base,
                        reporter.time_of(prefix + "kernel" + suffix) / base);
        }
}

void register_benchmarks() {
    for (frame_size size : kSizes)
        for (method how : {method::memcpy_baseline, method::reference, method::kernel}) {
            const std::string tail =
                std::string("/") + kMethodNames[static_cast<int>(how)] + "/" + size_name(size);
            benchmark::RegisterBenchmark(("rgb24" + tail).c_str(), [=](benchmark::State& s) {
                run_copy<std::uint8_t>(s, size, 3, how, rgbd::reference_copy_rgb24_to_planes,
                                       rgbd::copy_rgb24_to_planes);
            })->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("u16" + tail).c_str(), [=](benchmark::State& s) {
                run_copy<std::uint16_t>(s, size, 1, how, rgbd::reference_copy_u16_to_columns,
                                        rgbd::copy_u16_to_columns);
            })->Unit(benchmark::kMicrosecond);
        }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    register_benchmarks();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(reporter);
    benchmark::Shutdown();
    return 0;
}
