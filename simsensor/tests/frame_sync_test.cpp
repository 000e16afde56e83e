// SPDX-License-Identifier: BSD-3-Clause
// Frame IDs and timestamps of paced frames, and frame sync between a sensor's depth and image.
#include "sim_context.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

using namespace rgbd_sim_test;

namespace {

struct MapPair {
  xn::DepthGenerator depth;
  xn::ImageGenerator image;
};

// Creates the depth and image nodes of each sensor, from lists enumerated before any is made (a
// list enumerated later also offers the nodes that exist).
template <int N>
void createPairs(xn::Context& context, MapPair (&pairs)[N]) {
  xn::NodeInfoList depths, images;
  ASSERT_EQ(context.EnumerateProductionTrees(XN_NODE_TYPE_DEPTH, nullptr, depths), XN_STATUS_OK);
  ASSERT_EQ(context.EnumerateProductionTrees(XN_NODE_TYPE_IMAGE, nullptr, images), XN_STATUS_OK);
  xn::NodeInfoList::Iterator depth = depths.Begin(), image = images.Begin();
  for (int sensor = 0; sensor < N; ++sensor, ++depth, ++image) {
    ASSERT_TRUE(depth != depths.End() && image != images.End());
    xn::NodeInfo depthInfo = *depth, imageInfo = *image;
    ASSERT_EQ(context.CreateProductionTree(depthInfo, pairs[sensor].depth), XN_STATUS_OK);
    ASSERT_EQ(context.CreateProductionTree(imageInfo, pairs[sensor].image), XN_STATUS_OK);
  }
}

TEST(FrameSync, OfferedBetweenOneSensorsDepthAndImageAtOneFrameRate) {
  SimContext sim(2, "fast", "");
  MapPair pairs[2];
  createPairs(sim.context, pairs);
  MapPair& first = pairs[0];
  MapPair& second = pairs[1];
  xn::IRGenerator ir;
  ASSERT_EQ(ir.Create(sim.context), XN_STATUS_OK);
  EXPECT_TRUE(first.depth.IsCapabilitySupported(XN_CAPABILITY_FRAME_SYNC));
  EXPECT_TRUE(first.image.IsCapabilitySupported(XN_CAPABILITY_FRAME_SYNC));
  EXPECT_FALSE(ir.IsCapabilitySupported(XN_CAPABILITY_FRAME_SYNC));

  EXPECT_TRUE(first.depth.GetFrameSyncCap().CanFrameSyncWith(first.image));
  EXPECT_TRUE(first.image.GetFrameSyncCap().CanFrameSyncWith(first.depth));
  EXPECT_FALSE(first.depth.GetFrameSyncCap().CanFrameSyncWith(second.image));  // another sensor
  EXPECT_FALSE(first.depth.GetFrameSyncCap().CanFrameSyncWith(ir));
  EXPECT_NE(first.depth.GetFrameSyncCap().FrameSyncWith(second.image), XN_STATUS_OK);

  XnMapOutputMode sixty{320, 240, 60};
  ASSERT_EQ(first.depth.SetMapOutputMode(sixty), XN_STATUS_OK);
  EXPECT_FALSE(first.depth.GetFrameSyncCap().CanFrameSyncWith(first.image));
  EXPECT_NE(first.depth.GetFrameSyncCap().FrameSyncWith(first.image), XN_STATUS_OK);
  EXPECT_FALSE(first.image.GetFrameSyncCap().IsFrameSyncedWith(first.depth));
}

TEST(FrameSync, NotOfferedWithTheNoFrameSyncFault) {
  SimContext sim(1, "fast", "no_frame_sync");
  MapPair pairs[1];
  createPairs(sim.context, pairs);
  MapPair& pair = pairs[0];
  EXPECT_FALSE(pair.depth.IsCapabilitySupported(XN_CAPABILITY_FRAME_SYNC));
  EXPECT_NE(pair.depth.GetFrameSyncCap().FrameSyncWith(pair.image), XN_STATUS_OK);
}

// Paced, synced: every latch pairs the frames of one instant, even with the wait that returns on
// the first new frame; unsynced again, the colour camera runs half a period behind.
TEST(FrameSync, SyncedFramesShareFrameIdAndTimestampUntilSyncStops) {
  SimContext sim(1, "paced", "");
  MapPair pairs[1];
  createPairs(sim.context, pairs);
  MapPair& pair = pairs[0];
  ASSERT_EQ(sim.context.StartGeneratingAll(), XN_STATUS_OK);
  ASSERT_EQ(pair.depth.GetFrameSyncCap().FrameSyncWith(pair.image), XN_STATUS_OK);
  EXPECT_TRUE(pair.image.GetFrameSyncCap().IsFrameSyncedWith(pair.depth));
  XnUInt32 last = 0;
  for (int k = 0; k < 12; ++k) {
    ASSERT_EQ(sim.context.WaitAnyUpdateAll(), XN_STATUS_OK);
    ASSERT_EQ(pair.image.GetFrameID(), pair.depth.GetFrameID()) << "latch " << k;
    ASSERT_EQ(pair.image.GetTimestamp(), pair.depth.GetTimestamp()) << "latch " << k;
    EXPECT_GT(pair.depth.GetFrameID(), last);
    last = pair.depth.GetFrameID();
  }

  ASSERT_EQ(pair.image.GetFrameSyncCap().StopFrameSyncWith(pair.depth), XN_STATUS_OK);
  EXPECT_FALSE(pair.depth.GetFrameSyncCap().IsFrameSyncedWith(pair.image));
  for (int k = 0; k < 3; ++k) ASSERT_EQ(sim.context.WaitAndUpdateAll(), XN_STATUS_OK);
  const long long lag = static_cast<long long>(pair.image.GetTimestamp() % 33333) -
                        static_cast<long long>(pair.depth.GetTimestamp() % 33333);
  // (timestamps are whole microseconds of instants 33333.3 us apart: the remainders drift slowly)
  EXPECT_NEAR(double((lag + 33333) % 33333), 16667.0, 2.0);
}

// Synced by an OpenNI XML file, which makes the depth node first (and so has it checked for new
// data first) and syncs the pair before it starts: every latch of every wait still pairs one
// instant, also when the colour frame is ready before the depth frame (a quarter of its pixels)
// and a third stream is waited for too.
TEST(FrameSync, PairSyncedByAnXmlFilePairsEveryLatch) {
  applySettings(SimSettings(1, "paced", ""));
  const char* xml =
      "<OpenNI><ProductionNodes>"
      "<Node type=\"Depth\" name=\"Depth\"><Query><Vendor>RgbdToolbox</Vendor></Query>"
      "<Configuration><MapOutputMode xRes=\"640\" yRes=\"480\" FPS=\"30\"/></Configuration></Node>"
      "<Node type=\"Image\" name=\"Image\"><Query><Vendor>RgbdToolbox</Vendor></Query>"
      "<Configuration><MapOutputMode xRes=\"320\" yRes=\"240\" FPS=\"30\"/><FrameSync>Depth</FrameSync>"
      "</Configuration></Node>"
      "<Node type=\"IR\" name=\"IR\"><Query><Vendor>RgbdToolbox</Vendor></Query>"
      "<Configuration><MapOutputMode xRes=\"640\" yRes=\"480\" FPS=\"30\"/></Configuration></Node>"
      "</ProductionNodes></OpenNI>";
  std::string file = testing::TempDir() + "frame_sync_XXXXXX";
  const int fd = ::mkstemp(&file[0]);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, xml, std::strlen(xml)), ssize_t(std::strlen(xml)));
  ::close(fd);
  xn::Context context;
  xn::ScriptNode script;
  const XnStatus status = context.InitFromXmlFile(file.c_str(), script);
  ::unlink(file.c_str());
  ASSERT_EQ(status, XN_STATUS_OK) << xnGetStatusString(status);
  xn::DepthGenerator depth;
  xn::ImageGenerator image;
  ASSERT_EQ(context.FindExistingNode(XN_NODE_TYPE_DEPTH, depth), XN_STATUS_OK);
  ASSERT_EQ(context.FindExistingNode(XN_NODE_TYPE_IMAGE, image), XN_STATUS_OK);
  ASSERT_TRUE(image.GetFrameSyncCap().IsFrameSyncedWith(depth));
  ASSERT_EQ(context.StartGeneratingAll(), XN_STATUS_OK);
  for (int k = 0; k < 60; ++k) {
    ASSERT_EQ(k % 2 ? context.WaitAndUpdateAll() : context.WaitAnyUpdateAll(), XN_STATUS_OK);
    ASSERT_EQ(image.GetFrameID(), depth.GetFrameID()) << "latch " << k;
    ASSERT_EQ(image.GetTimestamp(), depth.GetTimestamp()) << "latch " << k;
  }
  script.Release();
  depth.Release();
  image.Release();
  context.Release();
}

// Syncing a pair that already runs, the colour camera half a period behind: the very next latch,
// even by the wait that returns on the first new frame, pairs the frames of one instant.
TEST(FrameSync, SyncingARunningPairPairsTheNextLatch) {
  SimContext sim(1, "paced", "");
  MapPair pairs[1];
  createPairs(sim.context, pairs);
  MapPair& pair = pairs[0];
  ASSERT_EQ(sim.context.StartGeneratingAll(), XN_STATUS_OK);
  for (int k = 0; k < 3; ++k) ASSERT_EQ(sim.context.WaitAndUpdateAll(), XN_STATUS_OK);
  ASSERT_NE(pair.image.GetTimestamp(), pair.depth.GetTimestamp());
  ASSERT_EQ(pair.image.GetFrameSyncCap().FrameSyncWith(pair.depth), XN_STATUS_OK);
  ASSERT_EQ(sim.context.WaitAnyUpdateAll(), XN_STATUS_OK);
  EXPECT_EQ(pair.image.GetFrameID(), pair.depth.GetFrameID());
  EXPECT_EQ(pair.image.GetTimestamp(), pair.depth.GetTimestamp());
}

// A paced frame is taken before it is latched: its timestamp, counted from the start of its
// context, never lies ahead of the time elapsed since then, also in a context started while
// another one runs.
TEST(FramePacing, TimestampsNeverLieAheadOfTheTimeSinceTheContextStarted) {
  using Clock = std::chrono::steady_clock;
  const auto microsSince = [](Clock::time_point t) {
    return static_cast<XnUInt64>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t).count());
  };
  const Clock::time_point firstStart = Clock::now();
  SimContext first(1, "paced", "");
  MapPair firstPair[1];
  createPairs(first.context, firstPair);
  ASSERT_EQ(first.context.StartGeneratingAll(), XN_STATUS_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const Clock::time_point secondStart = Clock::now();
  SimContext second(1, "paced", "");
  MapPair secondPair[1];
  createPairs(second.context, secondPair);
  ASSERT_EQ(second.context.StartGeneratingAll(), XN_STATUS_OK);
  for (int k = 0; k < 5; ++k) {
    ASSERT_EQ(first.context.WaitAnyUpdateAll(), XN_STATUS_OK);
    ASSERT_EQ(second.context.WaitAnyUpdateAll(), XN_STATUS_OK);
    const XnUInt64 firstElapsed = microsSince(firstStart), secondElapsed = microsSince(secondStart);
    EXPECT_LE(firstPair[0].depth.GetTimestamp(), firstElapsed) << "latch " << k;
    EXPECT_LE(firstPair[0].image.GetTimestamp(), firstElapsed) << "latch " << k;
    EXPECT_LE(secondPair[0].depth.GetTimestamp(), secondElapsed) << "latch " << k;
    EXPECT_LE(secondPair[0].image.GetTimestamp(), secondElapsed) << "latch " << k;
  }
}

// A reader slower than the sensor sees the frames it missed as gaps between frame IDs, and the
// timestamps step by whole periods.
TEST(FramePacing, FrameIdsCountTheFramesTheSensorTook) {
  SimContext sim(1, "paced", "");
  xn::DepthGenerator depth;
  ASSERT_EQ(depth.Create(sim.context), XN_STATUS_OK);
  ASSERT_EQ(depth.StartGenerating(), XN_STATUS_OK);
  ASSERT_EQ(sim.context.WaitAndUpdateAll(), XN_STATUS_OK);
  const XnUInt32 before = depth.GetFrameID();
  const XnUInt64 stamp = depth.GetTimestamp();
  std::this_thread::sleep_for(std::chrono::milliseconds(120));  // three to four periods
  ASSERT_EQ(sim.context.WaitAndUpdateAll(), XN_STATUS_OK);
  const XnUInt32 step = depth.GetFrameID() - before;
  EXPECT_GE(step, 3u);
  EXPECT_NEAR(double(depth.GetTimestamp() - stamp), step * 33333.3, 2.0 * step);
}

// Paced, one latch of many nodes takes the frames of one instant: every node latches the newest
// frame due on the sensor's clock, ready or not, so a node whose worker a loaded machine holds up
// does not hand over an older frame. Instants are timestamps on the clock of the context that all
// nodes share, which starts as its first map node is made (between clockLow and clockHigh here).
// A latch between t0 and t1 takes for every node a frame due at t1 and not yet superseded at t0;
// WaitNoneUpdateAll, which does not wait, makes that window short.
// Colour frames are taken half a period after depth frames. Frame IDs count the frames each node
// took since it started (nodes that StartGeneratingAll starts on either side of a tick number the
// same instant one apart), so they are checked per node against the periods its instants advance.
TEST(FramePacing, OneLatchOfFourSensorsTakesTheFramesOfOneInstant) {
  using Clock = std::chrono::steady_clock;
  SimContext sim(4, "paced", "");
  MapPair pairs[4];
  const Clock::time_point clockLow = Clock::now();
  createPairs(sim.context, pairs);
  const Clock::time_point clockHigh = Clock::now();
  ASSERT_EQ(sim.context.StartGeneratingAll(), XN_STATUS_OK);
  const double period = 1e6 / 30;
  const auto micros = [](Clock::duration d) { return double(std::chrono::duration_cast<std::chrono::microseconds>(d).count()); };
  const auto periodsBetween = [period](XnUInt64 later, XnUInt64 earlier) {
    return std::llround((double(later) - double(earlier)) / period);
  };
  ASSERT_EQ(sim.context.WaitAndUpdateAll(), XN_STATUS_OK);
  XnUInt64 firstStamps[4][2];
  XnUInt32 firstIds[4][2];
  for (int sensor = 0; sensor < 4; ++sensor) {
    firstStamps[sensor][0] = pairs[sensor].depth.GetTimestamp(), firstIds[sensor][0] = pairs[sensor].depth.GetFrameID();
    firstStamps[sensor][1] = pairs[sensor].image.GetTimestamp(), firstIds[sensor][1] = pairs[sensor].image.GetFrameID();
  }
  XnUInt64 previous = pairs[0].depth.GetTimestamp();
  for (int latch = 1; latch <= 12; ++latch) {
    const bool waiting = latch % 2 == 1;  // WaitAndUpdateAll, else WaitNoneUpdateAll a period later
    if (!waiting) std::this_thread::sleep_for(std::chrono::microseconds(std::lround(period)));
    const Clock::time_point t0 = Clock::now();
    ASSERT_EQ(waiting ? sim.context.WaitAndUpdateAll() : sim.context.WaitNoneUpdateAll(), XN_STATUS_OK);
    const Clock::time_point t1 = Clock::now();
    // Every node latches, between t0 and t1, a frame due by t1 and not superseded before t0: with no
    // tick in between, the same one for all.
    const double dueBy = micros(t1 - clockLow), newestAt = micros(t0 - clockHigh);
    XnUInt64 depthStamps[4];
    for (int sensor = 0; sensor < 4; ++sensor) {
      xn::MapGenerator* nodes[2] = {&pairs[sensor].depth, &pairs[sensor].image};
      for (int kind = 0; kind < 2; ++kind) {
        const XnUInt64 stamp = nodes[kind]->GetTimestamp();
        const char* name = kind == 0 ? "depth" : "colour";
        EXPECT_LE(double(stamp), dueBy) << name << " of sensor " << sensor << ", latch " << latch;
        EXPECT_GT(double(stamp) + period, newestAt) << name << " of sensor " << sensor << ", latch " << latch;
        EXPECT_EQ((long long)(nodes[kind]->GetFrameID() - firstIds[sensor][kind]), periodsBetween(stamp, firstStamps[sensor][kind]))
            << name << " of sensor " << sensor << ", latch " << latch;
      }
      depthStamps[sensor] = pairs[sensor].depth.GetTimestamp();
      const double colourAfterDepth = double(pairs[sensor].image.GetTimestamp()) - double(depthStamps[sensor]);
      EXPECT_NEAR(std::fabs(std::remainder(colourAfterDepth, period)), period / 2, 2.0)
          << "sensor " << sensor << ", latch " << latch;
    }
    EXPECT_GT(depthStamps[0], previous) << "latch " << latch;
    previous = depthStamps[0];
  }
}

// Releasing one of a synced pair leaves the other streaming on its own.
TEST(FrameSync, ThePartnerOutlivesARelease) {
  SimContext sim(1, "paced", "");
  MapPair pairs[1];
  createPairs(sim.context, pairs);
  MapPair& pair = pairs[0];
  ASSERT_EQ(sim.context.StartGeneratingAll(), XN_STATUS_OK);
  ASSERT_EQ(pair.image.GetFrameSyncCap().FrameSyncWith(pair.depth), XN_STATUS_OK);
  ASSERT_EQ(sim.context.WaitAndUpdateAll(), XN_STATUS_OK);
  pair.depth.Release();
  const XnUInt32 before = pair.image.GetFrameID();
  ASSERT_EQ(sim.context.WaitAndUpdateAll(), XN_STATUS_OK);
  EXPECT_GT(pair.image.GetFrameID(), before);
}

}  // namespace
