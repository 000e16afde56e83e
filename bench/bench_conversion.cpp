// The conversion plug-ins' own work against OpenNI's conversion, on a 640x480 map of the simulated
// sensor's scene. For each direction, in the same run:
//   openni  the bare xnConvertProjectiveToRealWorld / xnConvertRealWorldToProjective on the
//           simulated depth node, arrays ready;
//   share   what the plug-in adds: filling OpenNI's point array from the host map and writing the
//           converted points back as host planes;
//   whole   the plug-in's steps end to end: allocate both arrays, fill, convert, write back.
// After the runs, share and whole are printed as multiples of the openni time.
// Needs OPEN_NI_INSTALL_PATH naming the build's private OpenNI prefix (./rgbd bench sets it).
#include "point_conversion.hpp"
#include "scene.hpp"

#include <XnOpenNI.h>
#include <benchmark/benchmark.h>

#include "ratio_reporter.hpp"

#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kWidth = 640, kHeight = 480, kPoints = kWidth * kHeight;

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

// Host-layout inputs of both directions: the scene's depth map (column-major, as the host holds
// it) and its real-world planes.
struct Inputs {
  std::vector<std::uint16_t> depth = std::vector<std::uint16_t>(kPoints);
  std::vector<float> xyz_planes = std::vector<float>(3 * kPoints);
  explicit Inputs(XnNodeHandle node) {
    const rgbd_sim::View view;
    for (std::size_t c = 0; c < kWidth; ++c)
      for (std::size_t r = 0; r < kHeight; ++r) depth[c * kHeight + r] = rgbd_sim::depthAt(view, int(c), int(r));
    std::vector<XnPoint3D> projective(kPoints), real_world(kPoints);
    rgbd::fill_projective_from_depth(depth.data(), kHeight, kWidth, projective.data());
    xnConvertProjectiveToRealWorld(node, kPoints, projective.data(), real_world.data());
    rgbd::write_points_to_planes(real_world.data(), kPoints, xyz_planes.data());
  }
};

enum class Part { openni, share, whole };

void to_xyz(benchmark::State& state, XnNodeHandle node, const Inputs& in, Part part) {
  std::vector<float> out(3 * kPoints);
  std::vector<XnPoint3D> projective(kPoints), real_world(kPoints);
  rgbd::fill_projective_from_depth(in.depth.data(), kHeight, kWidth, projective.data());
  for (auto _ : state) {
    switch (part) {
      case Part::openni:
        xnConvertProjectiveToRealWorld(node, kPoints, projective.data(), real_world.data());
        break;
      case Part::share:
        rgbd::fill_projective_from_depth(in.depth.data(), kHeight, kWidth, projective.data());
        benchmark::ClobberMemory();
        rgbd::write_points_to_planes(real_world.data(), kPoints, out.data());
        break;
      case Part::whole: {
        const rgbd::PointArray p = rgbd::allocate_points(kPoints), w = rgbd::allocate_points(kPoints);
        rgbd::fill_projective_from_depth(in.depth.data(), kHeight, kWidth, p.get());
        if (xnConvertProjectiveToRealWorld(node, kPoints, p.get(), w.get()) == XN_STATUS_OK)
          rgbd::write_points_to_planes(w.get(), kPoints, out.data());
        break;
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(real_world.data());
    benchmark::ClobberMemory();
  }
}

void to_uvz(benchmark::State& state, XnNodeHandle node, const Inputs& in, Part part) {
  std::vector<std::uint16_t> out(3 * kPoints);
  std::vector<XnPoint3D> real_world(kPoints), projective(kPoints);
  rgbd::fill_points_from_planes(in.xyz_planes.data(), kPoints, real_world.data());
  xnConvertRealWorldToProjective(node, kPoints, real_world.data(), projective.data());
  for (auto _ : state) {
    switch (part) {
      case Part::openni:
        xnConvertRealWorldToProjective(node, kPoints, real_world.data(), projective.data());
        break;
      case Part::share:
        rgbd::fill_points_from_planes(in.xyz_planes.data(), kPoints, real_world.data());
        benchmark::ClobberMemory();
        rgbd::write_projective_to_planes(projective.data(), kPoints, out.data());
        break;
      case Part::whole: {
        const rgbd::PointArray w = rgbd::allocate_points(kPoints), p = rgbd::allocate_points(kPoints);
        rgbd::fill_points_from_planes(in.xyz_planes.data(), kPoints, w.get());
        if (xnConvertRealWorldToProjective(node, kPoints, w.get(), p.get()) == XN_STATUS_OK)
          rgbd::write_projective_to_planes(p.get(), kPoints, out.data());
        break;
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(projective.data());
    benchmark::ClobberMemory();
  }
}

void print_ratios(const RatioReporter& reporter) {
  std::printf("\n%-8s %-8s %12s %14s %14s\n", "map", "to", "openni [us]", "share/openni", "whole/openni");
  for (const char* direction : {"to_xyz", "to_uvz"}) {
    const std::string prefix = std::string(direction) + "/";
    const double base = reporter.time_of(prefix + "openni/640x480");
    std::printf("%-8s %-8s %12.1f %13.2fx %13.2fx\n", "640x480", direction + 3, base * 1e6,
                reporter.time_of(prefix + "share/640x480") / base, reporter.time_of(prefix + "whole/640x480") / base);
  }
  std::printf("goal: share/openni under 0.5x in both directions\n");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const DepthNode depth;
  if (depth.status != XN_STATUS_OK) {
    std::fprintf(stderr, "bench_conversion: no simulated depth node (%s); set OPEN_NI_INSTALL_PATH to the build's rgbd/simulated_sensor folder\n",
                 xnGetStatusString(depth.status));
    return 1;
  }
  const Inputs inputs(depth.node);
  const char* const kPartNames[] = {"openni", "share", "whole"};
  for (Part part : {Part::openni, Part::share, Part::whole}) {
    const std::string tail = std::string("/") + kPartNames[static_cast<int>(part)] + "/640x480";
    benchmark::RegisterBenchmark(("to_xyz" + tail).c_str(), [&, part](benchmark::State& s) {
      to_xyz(s, depth.node, inputs, part);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("to_uvz" + tail).c_str(), [&, part](benchmark::State& s) {
      to_uvz(s, depth.node, inputs, part);
    })->Unit(benchmark::kMicrosecond);
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_ratios(reporter);
  benchmark::Shutdown();
  return 0;
}
