// SPDX-License-Identifier: BSD-3-Clause
// rgbdExport's PNG encoder on images harder to compress than the simulated scene: a 640x480
// colour image and depth map with sensor-like noise. One set (colour and depth) per iteration on
// one thread, with the export's compression and with libpng's defaults, against copying the set's
// bytes once (the baseline of the same run). An export runs several such encoders at once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "png_file.hpp"
#include "ratio_reporter.hpp"

namespace {

constexpr int kWidth = 640, kHeight = 480;

struct NoisySet {
  std::vector<unsigned char> rgb;
  std::vector<std::uint16_t> depth;
  NoisySet() : rgb(kWidth * kHeight * 3), depth(kWidth * kHeight) {
    std::mt19937 random(32);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const int i = y * kWidth + x;
        for (int c = 0; c < 3; ++c) {
          const double v = 60 + 120.0 * x / kWidth + 40.0 * c + 6 * noise(random);
          rgb[3 * i + c] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        // A slanted wall 1.5 m to 3 m away, with noise growing with the square of the distance.
        const double z = 1500 + 1500.0 * y / kHeight;
        depth[i] = static_cast<std::uint16_t>(z + noise(random) * 1.5e-6 * z * z);
      }
    }
  }
};

const NoisySet& noisy() {
  static const NoisySet set;
  return set;
}

void encode_set(benchmark::State& state, const rgbd::exporting::PngCompression& compression) {
  const NoisySet& set = noisy();
  std::vector<unsigned char> out;
  std::size_t bytes = 0;
  for (auto _ : state) {
    rgbd::exporting::encode_png(set.rgb.data(), kWidth, kHeight, rgbd::exporting::PngPixels::kRgb8, out, compression);
    bytes = out.size();
    rgbd::exporting::encode_png(set.depth.data(), kWidth, kHeight, rgbd::exporting::PngPixels::kGray16, out, compression);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["MB_a_set"] = bytes / 1e6;
}

void BM_EncodeSetExport(benchmark::State& state) { encode_set(state, rgbd::exporting::PngCompression{}); }
void BM_EncodeSetLibpngDefaults(benchmark::State& state) { encode_set(state, {6, false, false}); }

void BM_CopySet(benchmark::State& state) {
  const NoisySet& set = noisy();
  std::vector<unsigned char> out(set.rgb.size() + set.depth.size() * 2);
  for (auto _ : state) {
    std::memcpy(out.data(), set.rgb.data(), set.rgb.size());
    std::memcpy(out.data() + set.rgb.size(), set.depth.data(), set.depth.size() * 2);
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK(BM_EncodeSetExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeSetLibpngDefaults)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopySet)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double copy = reporter.time_of("BM_CopySet");
  for (const char* name : {"BM_EncodeSetExport", "BM_EncodeSetLibpngDefaults"}) {
    const double t = reporter.time_of(name);
    std::printf("%-26s %7.1f sets/s on one thread, %6.1fx the copy of the set\n", name, 1 / t, t / copy);
  }
  return 0;
}
