// SPDX-License-Identifier: BSD-3-Clause
// Recording round trip: rgbd_record writes an .oni and its XML file; playing it back through the
// XML file gives the simulated frames bit for bit.
#include "sim_context.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

using namespace rgbd_sim_test;

namespace {

const int kFrames = 5;

struct Playback {
  explicit Playback(const std::string& xml) {
    applySettings(SimSettings(0));  // no live sensor: every node comes from the recording
    status = context.InitFromXmlFile(xml.c_str(), script);
    if (status != XN_STATUS_OK) return;
    context.FindExistingNode(XN_NODE_TYPE_DEPTH, depth);
    context.FindExistingNode(XN_NODE_TYPE_IMAGE, image);
    context.FindExistingNode(XN_NODE_TYPE_IR, ir);
    context.FindExistingNode(XN_NODE_TYPE_PLAYER, player);
    player.SetRepeat(FALSE);  // playback loops by default
  }
  ~Playback() {
    script.Release();
    context.Release();
  }
  XnStatus status;
  xn::Context context;
  xn::ScriptNode script;
  xn::Player player;
  xn::DepthGenerator depth;
  xn::ImageGenerator image;
  xn::IRGenerator ir;
};

// Plays `frames` frames and checks each stream against the scene of sensor 0.
void expectSimulatedFrames(const std::string& xml, int frames) {
  Playback playback(xml);
  ASSERT_EQ(playback.status, XN_STATUS_OK) << xnGetStatusString(playback.status);
  ASSERT_TRUE(playback.depth.IsValid() && playback.image.IsValid() && playback.ir.IsValid());
  XnUInt32 recorded = 0;
  ASSERT_EQ(playback.player.GetNumFrames(playback.depth.GetName(), recorded), XN_STATUS_OK);
  EXPECT_EQ(recorded, XnUInt32(frames));
  for (int frame = 1; frame <= frames; ++frame) {
    ASSERT_EQ(playback.context.WaitAndUpdateAll(), XN_STATUS_OK) << "frame " << frame;
    xn::DepthMetaData dmd;
    xn::ImageMetaData imd;
    xn::IRMetaData irmd;
    playback.depth.GetMetaData(dmd);
    playback.image.GetMetaData(imd);
    playback.ir.GetMetaData(irmd);
    ASSERT_EQ(dmd.FrameID(), XnUInt32(frame));
    EXPECT_EQ(depthMismatches(dmd, viewOf(0, frame, dmd, false, 0.0)), 0) << "frame " << frame;
    EXPECT_EQ(colorMismatches(imd, viewOf(0, frame, imd, false, rgbd_sim::kColorCameraOffsetMm)), 0) << "frame " << frame;
    EXPECT_EQ(irMismatches(irmd, viewOf(0, frame, irmd, false, 0.0)), 0) << "frame " << frame;
  }
  // Like real middleware, the user generator takes the recording's depth node as input.
  xn::UserGenerator user;
  EXPECT_EQ(user.Create(playback.context), XN_STATUS_OK);
}

std::string contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// An existing recording is kept unless --overwrite is given; then the new one plays back exactly.
// In a folder of this run's own, so that parallel runs do not write over each other's files.
TEST(Recording, RecordedFramesPlayBackBitExact) {
  std::string folder = testing::TempDir() + "simsensor_recording_XXXXXX";
  ASSERT_NE(::mkdtemp(&folder[0]), nullptr);
  const std::string dir = folder;
  const std::string oni = dir + "/simsensor_roundtrip.oni";
  std::ofstream(oni) << "an earlier take";
  const std::string command = "RGBD_SIM_SENSORS=1 RGBD_SIM_PACING=fast RGBD_SIM_FAULTS= " RGBD_RECORD_TOOL
                              " --frames " + std::to_string(kFrames) + " --out " + oni + " >/dev/null 2>&1";
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_EQ(contents(oni), "an earlier take");
  ASSERT_EQ(std::system((command + " --overwrite").c_str()), 0);
  expectSimulatedFrames(dir + "/simsensor_roundtrip.xml", kFrames);
  std::remove(oni.c_str());
  std::remove((dir + "/simsensor_roundtrip.xml").c_str());
  ::rmdir(dir.c_str());
}

TEST(Recording, BundledRecordingHoldsTheSimulatedScene) { expectSimulatedFrames(RGBD_BUNDLED_RECORDING_XML, 30); }

}  // namespace
