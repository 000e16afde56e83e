// SPDX-License-Identifier: BSD-3-Clause
// The runtime library on its own: addresses are never reused, handles of a set share one context
// and stay usable until their own close, and only exactly matching addresses count as live.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <set>
#include <string>

#include "runtime/address_arena.hpp"
#include "runtime/conversion_choice.hpp"
#include "runtime/sensor_runtime.hpp"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#pragma GCC diagnostic ignored "-Wattribute-warning"

namespace {

using rgbd::AddressArena;
using rgbd::NodeFlags;
using rgbd::SensorConfig;
using rgbd::SensorObjects;
namespace runtime = rgbd::runtime;

// Two simulated sensors in the build's private OpenNI prefix, set before any context exists.
const bool environment_set = [] {
  setenv("OPEN_NI_INSTALL_PATH", RGBD_OPENNI_PREFIX, 1);
  setenv("RGBD_SIM_SENSORS", "2", 1);
  setenv("RGBD_SIM_PACING", "fast", 1);
  return true;
}();

NodeFlags all_nodes() { return NodeFlags{true, true, true, true, true, true}; }

SensorObjects open_depth(int index) {
  SensorObjects objects = runtime::allocate_open(index == 0);
  SensorConfig config;
  config.depth.requested = true;
  EXPECT_FALSE(runtime::open_from_config(objects, config, index).refused);
  return objects;
}

TEST(Arena, NeverHandsOutAnAddressTwice) {
  AddressArena arena;
  std::set<void*> seen;
  for (int i = 0; i < 200; ++i) {
    void* slot = arena.take();
    EXPECT_TRUE(seen.insert(slot).second);
    EXPECT_TRUE(arena.contains(slot));
    static_cast<char*>(slot)[AddressArena::kSlotSize - 1] = 1;  // writable to its end
    arena.release(slot);
  }
  int on_stack = 0;
  EXPECT_FALSE(arena.contains(&on_stack));
}

TEST(Registry, ASetSharesItsContextUntilItsLastClose) {
  const int before = runtime::live_count();
  SensorObjects first = open_depth(0);
  SensorObjects second = open_depth(1);
  EXPECT_EQ(first.context, second.context);
  EXPECT_NE(first.depth, second.depth);
  EXPECT_EQ(runtime::live_handles_sharing(first.context), 2);
  EXPECT_EQ(runtime::sensor_count(), 2);

  runtime::close(first, all_nodes(), true);
  EXPECT_FALSE(runtime::is_live(first));
  ASSERT_TRUE(runtime::is_live(second));
  EXPECT_NE(second.depth->GetHandle(), nullptr);  // the shared context is still up
  EXPECT_EQ(xnWaitAndUpdateAll(second.context->GetUnderlyingObject()), XN_STATUS_OK);

  runtime::close(second, all_nodes(), true);
  EXPECT_EQ(runtime::live_handles_sharing(second.context), 0);
  EXPECT_EQ(runtime::live_count(), before);
}

TEST(Registry, OnlyExactAddressesAreLive) {
  SensorObjects objects = open_depth(0);
  SensorObjects altered = objects;
  altered.ir_md = nullptr;
  EXPECT_FALSE(runtime::is_live(altered));
  altered = objects;
  altered.context = nullptr;
  EXPECT_FALSE(runtime::is_live(altered));
  EXPECT_TRUE(runtime::is_live(objects));
  runtime::close(objects, all_nodes(), true);
  runtime::close(objects, all_nodes(), true);  // a second close finds nothing to free
  EXPECT_FALSE(runtime::is_live(objects));
}

TEST(Registry, AnIndexBeyondTheSensorsIsRefused) {
  SensorObjects objects = runtime::allocate_open(true);
  SensorConfig config;
  config.image.requested = true;
  const rgbd::OpenOutcome outcome = runtime::open_from_config(objects, config, 2);
  EXPECT_TRUE(outcome.refused);
  EXPECT_NE(std::string(outcome.message).find("index 2"), std::string::npos);
  EXPECT_STREQ(outcome.error_id, "rgbd:sensorUnavailable");
  runtime::close(objects, all_nodes(), true);
}

// frame_sync pairs the open's own depth and image nodes; the set remembers which streams its last latch
// changed, for the handles of the set only.
TEST(Registry, FrameSyncPairsTheOpensNodesAndTheSetKeepsItsLatch) {
  SensorObjects objects = runtime::allocate_open(true);
  SensorConfig config;
  config.depth.requested = config.image.requested = true;
  config.frame_sync = true;
  ASSERT_FALSE(runtime::open_from_config(objects, config, 0).refused);
  EXPECT_TRUE(objects.image->GetFrameSyncCap().IsFrameSyncedWith(*objects.depth));

  // One latch serves the whole set: a sync on either handle moves the other's streams too.
  SensorObjects other = open_depth(1);
  EXPECT_FALSE(runtime::latched_frame(objects, rgbd::kDepthStream).is_new);  // no latch yet
  rgbd::LatchRequest request;
  request.wait = rgbd::kWaitAll;
  request.context_initialised = true;
  EXPECT_TRUE(runtime::latch(other, request).latched);
  EXPECT_TRUE(runtime::latched_frame(objects, rgbd::kDepthStream).is_new);
  EXPECT_TRUE(runtime::latched_frame(objects, rgbd::kImageStream).is_new);
  EXPECT_FALSE(runtime::latched_frame(objects, rgbd::kIrStream).present);
  runtime::close(other, all_nodes(), true);
  runtime::close(objects, all_nodes(), true);
  EXPECT_FALSE(runtime::latch(objects, request).latched);  // a closed open is not looked at
  EXPECT_FALSE(runtime::latched_frame(objects, rgbd::kDepthStream).present);
}

// Heap bytes in use after running cycle n times, per cycle, after a warm-up.
template <class Cycle>
double heap_growth_per_cycle(Cycle cycle, int n) {
  for (int i = 0; i < 20; ++i) cycle();
  const std::size_t before = mallinfo2().uordblks;
  for (int i = 0; i < n; ++i) cycle();
  return (static_cast<double>(mallinfo2().uordblks) - static_cast<double>(before)) / n;
}

// OpenNI itself keeps some memory per context; an open and close must add nothing to it.
TEST(Registry, OpenAndCloseLeakNothingBeyondOpenNI) {
  const double bare = heap_growth_per_cycle(
      [] {
        xn::Context context;
        context.Init();
        xn::NodeInfoList lists[6];
        const XnProductionNodeType types[6] = {XN_NODE_TYPE_IMAGE, XN_NODE_TYPE_DEPTH, XN_NODE_TYPE_IR,
                                               XN_NODE_TYPE_SCENE, XN_NODE_TYPE_USER,  XN_NODE_TYPE_HANDS};
        for (int k = 0; k < 6; ++k) context.EnumerateProductionTrees(types[k], nullptr, lists[k], nullptr);
        xn::DepthGenerator depth;
        xn::ImageGenerator image;
        xn::NodeInfo depth_info = *lists[1].Begin();
        xn::NodeInfo image_info = *lists[0].Begin();
        context.CreateProductionTree(depth_info, depth);
        context.CreateProductionTree(image_info, image);
        depth.StartGenerating();
        image.StartGenerating();
        depth.StopGenerating();
        image.StopGenerating();
        context.Shutdown();
      },
      200);
  const double ours = heap_growth_per_cycle(
      [] {
        SensorObjects objects = runtime::allocate_open(true);
        SensorConfig config;
        config.depth.requested = true;
        config.image.requested = true;
        runtime::open_from_config(objects, config, 0);
        runtime::close(objects, all_nodes(), true);
      },
      200);
  RecordProperty("bare_openni_bytes_per_cycle", std::to_string(bare));
  RecordProperty("open_close_bytes_per_cycle", std::to_string(ours));
  std::printf("heap per cycle: bare OpenNI %.0f bytes, open/close %.0f bytes\n", bare, ours);
  EXPECT_LE(ours, bare + 256);
}

TEST(Registry, CloseAllLeavesNothingLive) {
  SensorObjects a = open_depth(0);
  SensorObjects b = open_depth(1);
  SensorObjects c = open_depth(0);
  runtime::close_all();
  EXPECT_EQ(runtime::live_count(), 0);
  EXPECT_FALSE(runtime::is_live(a) || runtime::is_live(b) || runtime::is_live(c));
}

TEST(ConversionChoice, FollowsTheDepthNodeAndEndsWithTheOpen) {
  // An open's depth node converts by the own kernels, with the node's projection; after a mode
  // change it is probed again, and with the new projection.
  SensorObjects objects = open_depth(0);
  rgbd::DepthProjection projection;
  ASSERT_TRUE(runtime::own_conversion(objects, &projection));
  EXPECT_EQ(projection.x_res, 640u);
  EXPECT_EQ(projection.y_res, 480u);
  XnMapOutputMode small{320, 240, 30};
  ASSERT_EQ(objects.depth->SetMapOutputMode(small), XN_STATUS_OK);
  ASSERT_TRUE(runtime::own_conversion(objects, &projection));
  EXPECT_EQ(projection.x_res, 320u);
  EXPECT_EQ(projection.y_res, 240u);

  // An open without a depth node, and a closed one, leave the conversion to OpenNI's calls.
  SensorObjects image_only = runtime::allocate_open(true);
  SensorConfig config;
  config.image.requested = true;
  ASSERT_FALSE(runtime::open_from_config(image_only, config, 0).refused);
  EXPECT_FALSE(runtime::own_conversion(image_only, &projection));
  runtime::close(image_only, all_nodes(), true);
  runtime::close(objects, all_nodes(), true);
  EXPECT_FALSE(runtime::own_conversion(objects, &projection));
}

}  // namespace
