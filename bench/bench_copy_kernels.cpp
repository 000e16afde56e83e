// SPDX-License-Identifier: BSD-3-Clause
// Frame copies at the sensor's frame sizes, for colour (rgb24) and 16-bit maps: memcpy of the same
// bytes (the anchor), the dispatched kernel and every instruction-set variant this CPU runs.
//
// Two cache states:
//   cold  every iteration copies between a fresh pair of buffers taken in turn from a pool several
//         times the last-level cache, so both source and destination come from main memory, as
//         they do in a plug-in call (OpenNI's buffer was written by another thread a frame ago, the
//         output array is new);
//   warm  the same pair each iteration, both in cache.
// Every benchmark runs kRepetitions times and the repetitions of all benchmarks are interleaved in
// random order, so a busy moment of the machine falls on the anchor and the kernels alike. After
// the runs each kernel is printed as min and median time, and as a multiple of memcpy in the same
// cache state (min over min, median over median), flagged where it misses its goal.
#include "kernels/copy_kernels.hpp"

#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include "cache_size.hpp"

#include "ratio_reporter.hpp"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

struct frame_size {
    std::size_t width, height;
};
const frame_size kSizes[] = {{320, 240}, {640, 480}, {1280, 1024}};
constexpr int kRepetitions = 9;
constexpr double kGoal = 2.0;  // kernel at most this many times a cold memcpy of the same bytes

std::string size_name(frame_size size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// One pool of pages, touched once so that no benchmark pays page faults, shared by all benchmarks.
struct buffer_pool {
    std::size_t bytes = 0;
    std::uint8_t* base = nullptr;
    buffer_pool() {
        bytes = std::max<std::size_t>(std::size_t(96) << 20, 4 * last_level_cache_bytes());
        void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            std::perror("bench_copy_kernels: mmap");
            std::exit(1);
        }
        base = static_cast<std::uint8_t*>(memory);
        for (std::size_t i = 0; i < bytes; ++i) base[i] = static_cast<std::uint8_t>(i * 40503u >> 8);
    }
};
const buffer_pool& pool() {
    static const buffer_pool p;
    return p;
}

// Source and destination pairs carved out of the pool. A destination starts 16 bytes past a page
// boundary, where the C library puts a large block it maps for an output array; a source starts on
// a cache line. Cold runs use every pair in turn, warm runs only the first.
struct copy_pairs {
    std::vector<std::pair<const void*, void*>> pairs;
    copy_pairs(std::size_t bytes, bool cold) {
        constexpr std::size_t page = 4096;
        const std::size_t src_span = (bytes + page - 1) / page * page;
        const std::size_t pair_span = src_span + (bytes + 16 + page - 1) / page * page;
        const std::size_t count = cold ? std::max<std::size_t>(2, pool().bytes / pair_span) : 1;
        for (std::size_t k = 0; k < count && (k + 1) * pair_span <= pool().bytes; ++k) {
            std::uint8_t* at = pool().base + k * pair_span;
            pairs.emplace_back(at, at + src_span + 16);
        }
    }
};

enum class cache_state { cold, warm };

template <class T, class Copy>
void run_copy(benchmark::State& state, frame_size size, std::size_t samples, cache_state cache,
              Copy&& copy) {
    const std::size_t bytes = size.width * size.height * samples * sizeof(T);
    const copy_pairs buffers(bytes, cache == cache_state::cold);
    std::size_t next = 0;
    for (auto _ : state) {
        const auto& [src, dst] = buffers.pairs[next];
        if (++next == buffers.pairs.size()) next = 0;
        benchmark::DoNotOptimize(src);
        copy(static_cast<const T*>(src), size.width, size.height, static_cast<T*>(dst), bytes);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

struct method {
    std::string name;
    void (*rgb24)(const std::uint8_t*, std::size_t, std::size_t, std::uint8_t*);
    void (*u16)(const std::uint16_t*, std::size_t, std::size_t, std::uint16_t*);
};

// The dispatched kernels, then each variant by name.
std::vector<method> kernel_methods() {
    std::vector<method> methods{{"kernel", rgbd::copy_rgb24_to_planes, rgbd::copy_u16_to_columns}};
    std::size_t count = 0;
    const rgbd::detail::kernel_variant* variants = rgbd::detail::supported_kernel_variants(count);
    for (std::size_t i = 0; i < count; ++i)
        methods.push_back({variants[i].name, variants[i].rgb24, variants[i].u16});
    return methods;
}

const char* cache_name(cache_state cache) { return cache == cache_state::cold ? "cold" : "warm"; }

std::string bench_name(const std::string& kind, const std::string& how, cache_state cache,
                       frame_size size) {
    return kind + "/" + how + "/" + cache_name(cache) + "/" + size_name(size);
}

void register_one(const std::string& name, std::function<void(benchmark::State&)> body) {
    benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& s) { body(s); })
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(kRepetitions)
        ->ComputeStatistics("min", [](const std::vector<double>& v) {
            return *std::min_element(v.begin(), v.end());
        });
}

void register_benchmarks() {
    const auto memcpy_of = [](const void* src, std::size_t, std::size_t, void* dst, std::size_t bytes) {
        std::memcpy(dst, src, bytes);
    };
    for (cache_state cache : {cache_state::cold, cache_state::warm})
        for (frame_size size : kSizes) {
            register_one(bench_name("rgb24", "memcpy", cache, size), [=](benchmark::State& s) {
                run_copy<std::uint8_t>(s, size, 3, cache, memcpy_of);
            });
            register_one(bench_name("u16", "memcpy", cache, size), [=](benchmark::State& s) {
                run_copy<std::uint16_t>(s, size, 1, cache, memcpy_of);
            });
            for (const method& m : kernel_methods()) {
                // Warm runs only for the dispatched kernel: the variants are compared cold.
                if (cache == cache_state::warm && m.name != "kernel") continue;
                register_one(bench_name("rgb24", m.name, cache, size), [=](benchmark::State& s) {
                    run_copy<std::uint8_t>(s, size, 3, cache,
                                           [&](const std::uint8_t* a, std::size_t w, std::size_t h,
                                               std::uint8_t* b, std::size_t) { m.rgb24(a, w, h, b); });
                });
                register_one(bench_name("u16", m.name, cache, size), [=](benchmark::State& s) {
                    run_copy<std::uint16_t>(s, size, 1, cache,
                                            [&](const std::uint16_t* a, std::size_t w, std::size_t h,
                                                std::uint16_t* b, std::size_t) { m.u16(a, w, h, b); });
                });
            }
        }
}

void print_ratios(const RatioReporter& reporter) {
    std::printf("\ncopy kernels against memcpy of the same bytes, same cache state, same run\n");
    std::printf("(%d interleaved repetitions; ratio = kernel / memcpy, min over min and median over median)\n",
                kRepetitions);
    std::printf("%-6s %-5s %-10s %-9s %9s %9s %9s %9s %8s %8s  %s\n", "map", "cache", "size", "method",
                "mc min", "mc med", "min [us]", "med [us]", "min/mc", "med/mc", "goal");
    for (cache_state cache : {cache_state::cold, cache_state::warm})
        for (const char* kind : {"rgb24", "u16"})
            for (frame_size size : kSizes)
                for (const method& m : kernel_methods()) {
                    const std::string name = bench_name(kind, m.name, cache, size);
                    if (!reporter.has(name)) continue;
                    const std::string anchor = bench_name(kind, "memcpy", cache, size);
                    const double mc_min = reporter.min_of(anchor), mc_med = reporter.median_of(anchor);
                    const double k_min = reporter.min_of(name), k_med = reporter.median_of(name);
                    const double ratio_min = k_min / mc_min, ratio_med = k_med / mc_med;
                    // The goal is set for the dispatched kernel on cold buffers.
                    const bool judged = cache == cache_state::cold && m.name == "kernel";
                    const char* verdict = !judged ? "" : ratio_med <= kGoal ? "<= 2x: met" : "<= 2x: MISSED";
                    std::printf("%-6s %-5s %-10s %-9s %9.1f %9.1f %9.1f %9.1f %7.2fx %7.2fx  %s\n", kind,
                                cache_name(cache), size_name(size).c_str(), m.name.c_str(), mc_min * 1e6,
                                mc_med * 1e6, k_min * 1e6, k_med * 1e6, ratio_min, ratio_med, verdict);
                }
}

}  // namespace

int main(int argc, char** argv) {
    // Interleaved repetitions of 50 ms each unless the command line says otherwise (later flags win).
    std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_enable_random_interleaving=true"),
                            const_cast<char*>("--benchmark_min_time=0.05")};
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    register_benchmarks();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(reporter);
    benchmark::Shutdown();
    return 0;
}
