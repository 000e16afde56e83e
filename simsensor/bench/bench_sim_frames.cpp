// SPDX-License-Identifier: BSD-3-Clause
// Cost of producing simulated frames, through OpenNI's client API in fast pacing, against the
// reference cost of evaluating the scene for every pixel (scene.hpp), measured in the same run.
#include <scene.hpp>

#include <XnCppWrapper.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

// A live simulated sensor in fast pacing: every wait returns at once with the next frame.
struct FastSensor {
  FastSensor() {
    setenv("OPEN_NI_INSTALL_PATH", RGBD_OPENNI_PREFIX, 0);
    setenv("RGBD_SIM_SENSORS", "1", 1);
    setenv("RGBD_SIM_PACING", "fast", 1);
    setenv("RGBD_SIM_FAULTS", "", 1);
    ok = context.Init() == XN_STATUS_OK;
  }
  ~FastSensor() { context.Release(); }
  bool ok = false;
  xn::Context context;
};

template <class Node>
bool start(FastSensor& sensor, Node& node) {
  return sensor.ok && node.Create(sensor.context) == XN_STATUS_OK && node.StartGenerating() == XN_STATUS_OK;
}

// One new frame of a single node per iteration.
template <class Node>
void BM_NodeFrame(benchmark::State& state) {
  FastSensor sensor;
  Node node;
  if (!start(sensor, node)) return state.SkipWithError("no simulated sensor");
  for (auto _ : state) {
    if (sensor.context.WaitOneUpdateAll(node) != XN_STATUS_OK) return state.SkipWithError("wait failed");
    benchmark::DoNotOptimize(node.GetData());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_TEMPLATE(BM_NodeFrame, xn::DepthGenerator)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_NodeFrame, xn::ImageGenerator)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_NodeFrame, xn::IRGenerator)->Unit(benchmark::kMillisecond);

// The first sphere cycle of a fresh node (32 frames): the background and every footprint are
// rendered, nothing is copied from the cache yet. Items are frames.
template <class Node>
void BM_NodeFirstCycle(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      FastSensor sensor;
      Node node;
      if (!start(sensor, node)) return state.SkipWithError("no simulated sensor");
      state.ResumeTiming();
      for (int frame = 0; frame < 32; ++frame)
        if (sensor.context.WaitOneUpdateAll(node) != XN_STATUS_OK) return state.SkipWithError("wait failed");
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK_TEMPLATE(BM_NodeFirstCycle, xn::DepthGenerator)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_NodeFirstCycle, xn::ImageGenerator)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_NodeFirstCycle, xn::IRGenerator)->Unit(benchmark::kMillisecond);

// One synchronised update of depth and a second stream per iteration (items/s = syncs/s).
template <class Second>
void BM_Sync(benchmark::State& state) {
  FastSensor sensor;
  xn::DepthGenerator depth;
  Second second;
  if (!start(sensor, depth) || !start(sensor, second)) return state.SkipWithError("no simulated sensor");
  for (auto _ : state) {
    if (sensor.context.WaitAndUpdateAll() != XN_STATUS_OK) return state.SkipWithError("wait failed");
    benchmark::DoNotOptimize(depth.GetData());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_TEMPLATE(BM_Sync, xn::ImageGenerator)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Sync, xn::IRGenerator)->Unit(benchmark::kMillisecond);

// Baseline: the scene evaluated at every pixel of a 640x480 depth map, frame after frame.
void BM_SceneDepthEveryPixel(benchmark::State& state) {
  rgbd_sim::View view;
  std::vector<std::uint16_t> map(std::size_t(view.width) * view.height);
  for (auto _ : state) {
    ++view.frame;
    std::uint16_t* p = map.data();
    for (int v = 0; v < view.height; ++v)
      for (int u = 0; u < view.width; ++u) *p++ = rgbd_sim::depthAt(view, u, v);
    benchmark::DoNotOptimize(map.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SceneDepthEveryPixel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
