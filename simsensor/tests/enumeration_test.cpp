// SPDX-License-Identifier: BSD-3-Clause
// Enumeration and creation: one entry per sensor, entry i serves sensor i, and the toolbox's
// configuration open (enumerate every type first, then create) works for several sensors.
#include "sim_context.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace rgbd_sim_test;

namespace {

const XnProductionNodeType kTypes[] = {XN_NODE_TYPE_DEVICE, XN_NODE_TYPE_DEPTH, XN_NODE_TYPE_IMAGE, XN_NODE_TYPE_IR,
                                       XN_NODE_TYPE_USER,   XN_NODE_TYPE_SCENE, XN_NODE_TYPE_HANDS};

int countEntries(xn::Context& context, XnProductionNodeType type, XnStatus& status) {
  xn::NodeInfoList list;
  status = context.EnumerateProductionTrees(type, nullptr, list);
  int n = 0;
  for (xn::NodeInfoList::Iterator it = list.Begin(); it != list.End(); ++it) ++n;
  return n;
}

class EnumerationCount : public ::testing::TestWithParam<int> {};

TEST_P(EnumerationCount, OneEntryPerSensorOfEveryType) {
  const int sensors = GetParam();
  SimContext sim(sensors);
  ASSERT_EQ(sim.status, XN_STATUS_OK);
  for (XnProductionNodeType type : kTypes) {
    XnStatus status;
    const int n = countEntries(sim.context, type, status);
    if (sensors == 0) {
      EXPECT_NE(status, XN_STATUS_OK) << "type " << type;
    } else {
      EXPECT_EQ(status, XN_STATUS_OK) << "type " << type;
      EXPECT_EQ(n, sensors) << "type " << type;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sensors, EnumerationCount, ::testing::Values(0, 1, 2, 3));

class ConfigurationOpen : public ::testing::TestWithParam<int> {};

// Lists of all types first, then entry i of each list, then a user generator with no query:
// nothing is created twice in a way that fails, and sensor i's frames are sensor i's scene.
TEST_P(ConfigurationOpen, CreatesEntryIOfEachListForEverySensor) {
  const int sensors = GetParam();
  SimContext sim(sensors);
  ASSERT_EQ(sim.status, XN_STATUS_OK);
  xn::NodeInfoList lists[7];
  for (int t = 0; t < 7; ++t) ASSERT_EQ(sim.context.EnumerateProductionTrees(kTypes[t], nullptr, lists[t]), XN_STATUS_OK);

  for (int sensor = 0; sensor < sensors; ++sensor) {
    auto entry = [&](int t) {
      int i = 0;
      for (xn::NodeInfoList::Iterator it = lists[t].Begin(); it != lists[t].End(); ++it, ++i)
        if (i == sensor) return *it;
      return *lists[t].Begin();
    };
    xn::Device device;
    xn::DepthGenerator depth;
    xn::ImageGenerator image;
    xn::IRGenerator ir;
    xn::NodeInfo infos[] = {entry(0), entry(1), entry(2), entry(3)};
    ASSERT_EQ(sim.context.CreateProductionTree(infos[0], device), XN_STATUS_OK);
    ASSERT_EQ(sim.context.CreateProductionTree(infos[1], depth), XN_STATUS_OK);
    ASSERT_EQ(sim.context.CreateProductionTree(infos[2], image), XN_STATUS_OK);
    ASSERT_EQ(sim.context.CreateProductionTree(infos[3], ir), XN_STATUS_OK);
    xn::UserGenerator user;
    ASSERT_EQ(user.Create(sim.context), XN_STATUS_OK);

    ASSERT_EQ(sim.context.StartGeneratingAll(), XN_STATUS_OK);
    ASSERT_EQ(sim.context.WaitAndUpdateAll(), XN_STATUS_OK);
    xn::DepthMetaData md;
    depth.GetMetaData(md);
    EXPECT_EQ(depthMismatches(md, viewOf(sensor, md.FrameID(), md, false, 0.0)), 0) << "sensor " << sensor;
    EXPECT_EQ(user.GetNumberOfUsers(), 0);
    sim.context.StopGeneratingAll();
  }
}

INSTANTIATE_TEST_SUITE_P(Sensors, ConfigurationOpen, ::testing::Values(1, 2, 3));

// Existing nodes come first in OpenNI's enumeration; a second depth node of a sensor shares its
// simulated device; analysers take the existing depth node as input.
TEST(Enumeration, SecondNodesOfASensorShareItsDevice) {
  SimContext sim(1);
  ASSERT_EQ(sim.status, XN_STATUS_OK);
  xn::DepthGenerator first, second;
  ASSERT_EQ(createEntry(sim.context, XN_NODE_TYPE_DEPTH, 0, first), XN_STATUS_OK);
  // Entry 0 is now the existing node; entry 1 is the module's fresh one for sensor 0.
  ASSERT_EQ(createEntry(sim.context, XN_NODE_TYPE_DEPTH, 1, second), XN_STATUS_OK);
  EXPECT_STRNE(first.GetName(), second.GetName());
  xn::Device deviceA, deviceB;
  EXPECT_EQ(deviceA.Create(sim.context), XN_STATUS_OK);
  EXPECT_EQ(createEntry(sim.context, XN_NODE_TYPE_DEVICE, 1, deviceB), XN_STATUS_OK);

  xn::SceneAnalyzer scene;
  ASSERT_EQ(scene.Create(sim.context), XN_STATUS_OK);
  xn::NodeInfoList needed = scene.GetInfo().GetNeededNodes();
  ASSERT_NE(needed.Begin(), needed.End());
  EXPECT_STREQ((*needed.Begin()).GetInstanceName(), first.GetName());
  XnPlane3D floor;
  ASSERT_EQ(scene.GetFloor(floor), XN_STATUS_OK);
  EXPECT_FLOAT_EQ(floor.ptPoint.Y, rgbd_sim::kFloorY);
}

}  // namespace

// Each sensor names itself through its device node: serial numbers distinct and the same in every
// context, in an order other than the sensors' indexes; device names distinct too.
TEST(Identity, SerialsAndNamesAreDistinctAndStable) {
  std::vector<std::string> first;
  for (int round = 0; round < 2; ++round) {
    SimContext sim(3);
    ASSERT_EQ(sim.status, XN_STATUS_OK);
    std::vector<std::string> serials, names;
    for (int sensor = 0; sensor < 3; ++sensor) {
      xn::Device device;
      ASSERT_EQ(createEntry(sim.context, XN_NODE_TYPE_DEVICE, sensor, device), XN_STATUS_OK);
      ASSERT_TRUE(device.IsCapabilitySupported(XN_CAPABILITY_DEVICE_IDENTIFICATION));
      char serial[64], name[64];
      XnUInt32 serialSize = sizeof serial, nameSize = sizeof name;
      ASSERT_EQ(device.GetIdentificationCap().GetSerialNumber(serial, serialSize), XN_STATUS_OK);
      ASSERT_EQ(device.GetIdentificationCap().GetDeviceName(name, nameSize), XN_STATUS_OK);
      EXPECT_NE(std::string(device.GetInfo().GetCreationInfo()).find(serial), std::string::npos);
      serials.push_back(serial);
      names.push_back(name);
    }
    EXPECT_EQ(std::set<std::string>(serials.begin(), serials.end()).size(), 3u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 3u);
    EXPECT_FALSE(std::is_sorted(serials.begin(), serials.end()));
    if (round == 0) first = serials;
    EXPECT_EQ(serials, first);
  }
}

// depth_mode=WxH leaves the depth node with that one mode, in which it starts and delivers frames.
TEST(Identity, DepthModeFaultOffersOneMode) {
  SimContext sim(1, "fast", "depth_mode=400x300");
  ASSERT_EQ(sim.status, XN_STATUS_OK);
  xn::DepthGenerator depth;
  ASSERT_EQ(createEntry(sim.context, XN_NODE_TYPE_DEPTH, 0, depth), XN_STATUS_OK);
  ASSERT_EQ(depth.GetSupportedMapOutputModesCount(), 1u);
  XnMapOutputMode mode{};
  ASSERT_EQ(depth.GetMapOutputMode(mode), XN_STATUS_OK);
  EXPECT_EQ(std::vector<XnUInt32>({mode.nXRes, mode.nYRes, mode.nFPS}), std::vector<XnUInt32>({400, 300, 30}));
  EXPECT_NE(depth.SetMapOutputMode(XnMapOutputMode{640, 480, 30}), XN_STATUS_OK);
  ASSERT_EQ(depth.StartGenerating(), XN_STATUS_OK);
  ASSERT_EQ(sim.context.WaitOneUpdateAll(depth), XN_STATUS_OK);
  xn::DepthMetaData md;
  depth.GetMetaData(md);
  EXPECT_EQ(depthMismatches(md, viewOf(0, md.FrameID(), md, false, 0.0)), 0);
}
