// SPDX-License-Identifier: BSD-3-Clause
// Recording round trip: rgbd_record writes an .oni and its XML file; playing it back through the
// XML file gives the simulated frames bit for bit.
#include "sim_context.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// The properties a live depth node answers, as OpenNI's player alone reads them from a recording
// (no toolbox code in between), and the recording sensor's identity on every recorded node.
TEST(Recording, FileHoldsTheSensorsPropertiesAndIdentity) {
  std::string oni = RGBD_BUNDLED_RECORDING_XML;
  oni.replace(oni.size() - 4, 4, ".oni");
  SimContext live;
  ASSERT_EQ(live.status, XN_STATUS_OK);
  xn::DepthGenerator liveDepth;
  ASSERT_EQ(liveDepth.Create(live.context), XN_STATUS_OK);

  applySettings(SimSettings(0));
  xn::Context context;
  xn::Player player;
  ASSERT_EQ(context.Init(), XN_STATUS_OK);
  ASSERT_EQ(context.OpenFileRecording(oni.c_str(), player), XN_STATUS_OK);
  xn::DepthGenerator depth;
  ASSERT_EQ(context.FindExistingNode(XN_NODE_TYPE_DEPTH, depth), XN_STATUS_OK);
  for (const char* name : {"ZPD", "ShadowValue", "NoSampleValue", "MaxShift", "ConstShift", "Registration"}) {
    XnUInt64 recorded = 1u << 31, now = 0;
    EXPECT_EQ(depth.GetIntProperty(name, recorded), XN_STATUS_OK) << name;
    ASSERT_EQ(liveDepth.GetIntProperty(name, now), XN_STATUS_OK) << name;
    EXPECT_EQ(recorded, now) << name;
  }
  for (const char* name : {"ZPPS", "LDDIS"}) {
    XnDouble recorded = -1, now = 0;
    EXPECT_EQ(depth.GetRealProperty(name, recorded), XN_STATUS_OK) << name;
    ASSERT_EQ(liveDepth.GetRealProperty(name, now), XN_STATUS_OK) << name;
    EXPECT_EQ(recorded, now) << name;
  }
  // ZPD / (2 ZPPS) is the focal length the field of view gives at 640x480.
  XnUInt64 zpd = 0;
  XnDouble zpps = 0;
  depth.GetIntProperty("ZPD", zpd);
  depth.GetRealProperty("ZPPS", zpps);
  EXPECT_NEAR(double(zpd) / (2 * zpps), 640 / (2 * rgbd_sim::kTanHalfHFov), 1e-9);
  std::vector<XnUInt16> recordedTable(2048), liveTable(2048);
  EXPECT_EQ(depth.GetGeneralProperty("S2D", 4096, recordedTable.data()), XN_STATUS_OK);
  ASSERT_EQ(liveDepth.GetGeneralProperty("S2D", 4096, liveTable.data()), XN_STATUS_OK);
  EXPECT_EQ(recordedTable, liveTable);

  xn::NodeInfoList nodes;
  ASSERT_EQ(context.EnumerateExistingNodes(nodes), XN_STATUS_OK);
  int identified = 0;
  for (xn::NodeInfoList::Iterator it = nodes.Begin(); it != nodes.End(); ++it) {
    xn::NodeInfo info = *it;
    const XnProductionNodeType type = info.GetDescription().Type;
    if (type != XN_NODE_TYPE_DEPTH && type != XN_NODE_TYPE_IMAGE && type != XN_NODE_TYPE_IR) continue;
    xn::ProductionNode node;
    ASSERT_EQ(info.GetInstance(node), XN_STATUS_OK);
    char vendor[128] = "", name[128] = "", serial[128] = "", at[128] = "";
    EXPECT_EQ(node.GetStringProperty("SensorVendor", vendor, sizeof vendor), XN_STATUS_OK);
    EXPECT_EQ(node.GetStringProperty("SensorName", name, sizeof name), XN_STATUS_OK);
    EXPECT_EQ(node.GetStringProperty("SerialNumber", serial, sizeof serial), XN_STATUS_OK);
    EXPECT_EQ(node.GetStringProperty("RecordedAt", at, sizeof at), XN_STATUS_OK);
    EXPECT_STREQ(vendor, "RgbdToolbox");
    EXPECT_STREQ(name, "Simulated RGB-D sensor 0");
    EXPECT_STREQ(serial, "SIM7301");
    EXPECT_EQ(std::strlen(at), 20u) << at;  // 2027-01-02T13:11:05Z
    ++identified;
  }
  EXPECT_EQ(identified, 3);
  player.Release();
  context.Release();
}

}  // namespace
