// SPDX-License-Identifier: BSD-3-Clause
// The conversions' own work against OpenNI's bare conversion, on maps of the simulated sensor's
// scene at 320x240, 640x480 and 1280x1024. For each direction and size, in the same run:
//   openni    the bare xnConvertProjectiveToRealWorld / xnConvertRealWorldToProjective over the
//             whole map, arrays ready: the least any conversion of these points costs;
//   per_call  the plug-ins' former steps: both working arrays allocated for the call at the map's
//             size, filled, converted in one OpenNI call and written back;
//   kept      the plug-ins' steps on a node where the own kernels differ from OpenNI: the points
//             pass through the kept block of working memory;
//   own       the plug-ins' steps otherwise: the toolbox's own kernels, straight between the planes.
// Each run also counts the minor page faults per call (getrusage). After the runs, per_call, kept
// and own are printed as multiples of the openni time.
// Needs OPEN_NI_INSTALL_PATH naming the build's private OpenNI prefix (./rgbd bench sets it).
#include "kernels/conversion_block.hpp"
#include "kernels/depth_projection.hpp"
#include "per_call_conversion.hpp"
#include "scene.hpp"

#include <XnOpenNI.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "ratio_reporter.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct MapSize {
  std::size_t width, height;
  std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};
const MapSize kSizes[] = {{320, 240}, {640, 480}, {1280, 1024}};
constexpr int kRepetitions = 7;

// One simulated depth node in a context of its own, for the whole program.
struct DepthNode {
  XnContext* context = nullptr;
  XnNodeHandle node = nullptr;
  XnStatus status = XN_STATUS_OK;
  DepthNode() {
    status = xnInit(&context);
    if (status == XN_STATUS_OK) status = xnCreateAnyProductionTree(context, XN_NODE_TYPE_DEPTH, nullptr, &node, nullptr);
  }
  ~DepthNode() {
    if (node != nullptr) xnProductionNodeRelease(node);
    if (context != nullptr) xnContextRelease(context);
  }
};

// Host-layout inputs of both directions at one size: the scene's depth map (column-major, as the
// host holds it) and its real-world planes.
struct Inputs {
  std::size_t rows, columns, n;
  std::vector<std::uint16_t> depth;
  std::vector<float> xyz_planes;
  Inputs(XnNodeHandle node, MapSize size)
      : rows(size.height), columns(size.width), n(rows * columns), depth(n), xyz_planes(3 * n) {
    rgbd_sim::View view;
    view.width = int(columns);
    view.height = int(rows);
    for (std::size_t c = 0; c < columns; ++c)
      for (std::size_t r = 0; r < rows; ++r) depth[c * rows + r] = rgbd_sim::depthAt(view, int(c), int(r));
    rgbd::per_call::depth_to_real_world(node, depth.data(), rows, n, xyz_planes.data());
  }
};

enum class Part { openni, per_call, kept, own };
const char* const kPartNames[] = {"openni", "per_call", "kept", "own"};

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

rgbd::PointBlock block;  // the kept working memory, as each plug-in holds it

void to_xyz(benchmark::State& state, XnNodeHandle node, const Inputs& in, Part part) {
  rgbd::DepthProjection projection;
  rgbd::read_depth_projection(node, projection);
  std::vector<float> out(3 * in.n);
  std::vector<XnPoint3D> projective(in.n), real_world(in.n);
  rgbd::fill_projective_from_depth(in.depth.data(), in.rows, in.columns, projective.data());
  const long faults_before = minor_faults();
  for (auto _ : state) {
    switch (part) {
      case Part::openni:
        xnConvertProjectiveToRealWorld(node, XnUInt32(in.n), projective.data(), real_world.data());
        break;
      case Part::per_call:
        rgbd::per_call::depth_to_real_world(node, in.depth.data(), in.rows, in.n, out.data());
        break;
      case Part::kept:
        rgbd::depth_to_real_world(node, block, in.depth.data(), in.rows, in.n, out.data());
        break;
      case Part::own:
        rgbd::depth_to_real_world_own(projection, in.depth.data(), in.rows, in.n, out.data());
        break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(real_world.data());
    benchmark::ClobberMemory();
  }
  state.counters["faults"] = benchmark::Counter(double(minor_faults() - faults_before), benchmark::Counter::kAvgIterations);
}

void to_uvz(benchmark::State& state, XnNodeHandle node, const Inputs& in, Part part) {
  rgbd::DepthProjection projection;
  rgbd::read_depth_projection(node, projection);
  std::vector<std::uint16_t> out(3 * in.n);
  std::vector<XnPoint3D> real_world(in.n), projective(in.n);
  rgbd::fill_points_from_planes(in.xyz_planes.data(), in.n, real_world.data());
  const long faults_before = minor_faults();
  for (auto _ : state) {
    switch (part) {
      case Part::openni:
        xnConvertRealWorldToProjective(node, XnUInt32(in.n), real_world.data(), projective.data());
        break;
      case Part::per_call:
        rgbd::per_call::real_world_to_projective(node, in.xyz_planes.data(), in.n, out.data());
        break;
      case Part::kept:
        rgbd::real_world_to_projective(node, block, in.xyz_planes.data(), in.n, out.data());
        break;
      case Part::own:
        rgbd::real_world_to_projective_own(projection, in.xyz_planes.data(), in.n, out.data());
        break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(projective.data());
    benchmark::ClobberMemory();
  }
  state.counters["faults"] = benchmark::Counter(double(minor_faults() - faults_before), benchmark::Counter::kAvgIterations);
}

// Also keeps the fault counts of the runs, which RatioReporter does not.
class ConversionReporter : public RatioReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    RatioReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto it = run.counters.find("faults");
      if (run.error_occurred || run.run_type != Run::RT_Iteration || it == run.counters.end()) continue;
      double& worst = faults_[run.run_name.function_name];  // the most of any repetition
      worst = std::max(worst, it->second.value);
    }
  }
  double faults_of(const std::string& name) const {
    const auto it = faults_.find(name);
    return it == faults_.end() ? -1.0 : it->second;
  }

 private:
  std::map<std::string, double> faults_;
};

void print_ratios(const ConversionReporter& reporter) {
  std::printf("\nconversion's own work against OpenNI's bare conversion of the same points (same run, %d\n"
              "interleaved repetitions; ratios min over min and median over median; faults: most per call)\n",
              kRepetitions);
  std::printf("%-10s %-4s %10s %10s %17s %17s %17s %9s %9s %9s\n", "map", "to", "openni min", "openni med",
              "per_call/openni", "kept/openni", "own/openni", "faults", "faults", "faults");
  std::printf("%-10s %-4s %10s %10s %8s %8s %8s %8s %8s %8s %9s %9s %9s\n", "", "", "", "", "min", "med", "min",
              "med", "min", "med", "per_call", "kept", "own");
  for (const MapSize& size : kSizes) {
    for (const char* direction : {"to_xyz", "to_uvz"}) {
      const std::string prefix = std::string(direction) + "/", tail = "/" + size.name();
      const std::string base = prefix + "openni" + tail, per_call = prefix + "per_call" + tail,
                        kept = prefix + "kept" + tail, own = prefix + "own" + tail;
      const double base_min = reporter.min_of(base), base_med = reporter.median_of(base);
      std::printf("%-10s %-4s %8.1fus %8.1fus %7.2fx %7.2fx %7.2fx %7.2fx %7.2fx %7.2fx %9.1f %9.1f %9.1f\n",
                  size.name().c_str(), direction + 3, base_min * 1e6, base_med * 1e6,
                  reporter.min_of(per_call) / base_min, reporter.median_of(per_call) / base_med,
                  reporter.min_of(kept) / base_min, reporter.median_of(kept) / base_med,
                  reporter.min_of(own) / base_min, reporter.median_of(own) / base_med, reporter.faults_of(per_call),
                  reporter.faults_of(kept), reporter.faults_of(own));
    }
  }
  std::printf("goal: no page fault per call for the kept working memory and the own kernels; whole calls\n"
              "against OpenNI plus the host floor and the memory-traffic floor: bench_conversion.m (./rgbd bench)\n");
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
  const DepthNode depth;
  if (depth.status != XN_STATUS_OK) {
    std::fprintf(stderr, "bench_conversion: no simulated depth node (%s); set OPEN_NI_INSTALL_PATH to the build's rgbd/simulated_sensor folder\n",
                 xnGetStatusString(depth.status));
    return 1;
  }
  std::vector<std::unique_ptr<Inputs>> inputs;
  for (const MapSize& size : kSizes) {
    inputs.push_back(std::make_unique<Inputs>(depth.node, size));
    const Inputs& in = *inputs.back();
    for (Part part : {Part::openni, Part::per_call, Part::kept, Part::own}) {
      const std::string tail = std::string("/") + kPartNames[static_cast<int>(part)] + "/" + size.name();
      benchmark::RegisterBenchmark(("to_xyz" + tail).c_str(), [&, part](benchmark::State& s) {
        to_xyz(s, depth.node, in, part);
      })->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
      benchmark::RegisterBenchmark(("to_uvz" + tail).c_str(), [&, part](benchmark::State& s) {
        to_uvz(s, depth.node, in, part);
      })->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
    }
  }
  ConversionReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_ratios(reporter);
  benchmark::Shutdown();
  return 0;
}
