// SPDX-License-Identifier: BSD-3-Clause
// The intrinsics that sensor_info reports reproduce OpenNI's own conversion of the depth node at
// every mode, including a driver's only mode that is not the default; open by serial number finds
// the sensor whatever its index and refuses an unknown one, listing the serials present.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/sensor_runtime.hpp"

namespace {

using rgbd::NodeFlags;
using rgbd::SensorConfig;
using rgbd::SensorObjects;
namespace runtime = rgbd::runtime;

// Opens simulated sensors through the runtime and compares what it reports with an independent
// source: OpenNI's own conversion for the intrinsics, the sensor list for serials. A successful
// open yields an outcome whose flags go on to sensor_info, and the objects are closed afterwards.
// The environment is shared by the whole process and is set here during static initialisation,
// ahead of the tests; only the fault setting changes later, around a single open.
const bool environment_set = [] {
  setenv("OPEN_NI_INSTALL_PATH", RGBD_OPENNI_PREFIX, 1);
  setenv("RGBD_SIM_SENSORS", "3", 1);
  setenv("RGBD_SIM_PACING", "fast", 1);
  return true;
}();

// Passed to close whichever nodes were opened; the opens here request depth alone.
NodeFlags all_nodes() { return NodeFlags{true, true, true, true, true, true}; }

// The simulator faults and settings to open with, and the depth mode that sensor_info must then
// report.
struct ModeCase {
  const char* faults;
  rgbd::NodeSettings settings;
  std::int32_t width, height;
};

class Intrinsics : public ::testing::TestWithParam<ModeCase> {};

// Gives each pixel of the mode a depth, converts them all with one OpenNI call, then repeats the
// conversion from the reported intrinsics and counts the pixels that disagree.
TEST_P(Intrinsics, ReproduceOpenNIsConversionAtEveryPixel) {
  const ModeCase& c = GetParam();
  setenv("RGBD_SIM_FAULTS", c.faults, 1);
  SensorObjects objects = runtime::allocate_open(true);
  SensorConfig config;
  config.depth.requested = true;
  config.depth.settings = c.settings;
  const rgbd::OpenOutcome outcome = runtime::open_from_config(objects, config, 0);
  // Cleared before the first assertion, because a failing ASSERT returns from the test at once and
  // would leave the fault set for later opens.
  unsetenv("RGBD_SIM_FAULTS");
  ASSERT_FALSE(outcome.refused) << outcome.message;
  const rgbd::SensorInfo info = runtime::sensor_info(objects, outcome.flags);
  ASSERT_TRUE(info.ok);
  ASSERT_EQ(info.depth.mode.width, c.width);
  ASSERT_EQ(info.depth.mode.height, c.height);
  const rgbd::Intrinsics& k = info.depth.intrinsics;
  ASSERT_TRUE(k.known);

  // The real-world buffer has its full size from the start, since OpenNI writes one point into it
  // per input point.
  std::vector<XnPoint3D> projective, real(static_cast<std::size_t>(c.width) * c.height);
  for (int v = 0; v < c.height; ++v) {
    for (int u = 0; u < c.width; ++u) {
      // Depths run from 1 to 10000 and are never 0, varying between neighbours: pixel (0, 0) gets
      // 1, (1, 0) gets 7920 and (0, 1) gets 4730.
      projective.push_back(XnPoint3D{static_cast<float>(u), static_cast<float>(v),
                                     static_cast<float>(1 + (u * 7919 + v * 104729) % 10000)});
    }
  }
  ASSERT_EQ(xnConvertProjectiveToRealWorld(objects.depth->GetHandle(), static_cast<XnUInt32>(projective.size()),
                                           projective.data(), real.data()),
            XN_STATUS_OK);
  int off = 0;
  for (std::size_t i = 0; i < projective.size(); ++i) {
    const double z = projective[i].Z;
    const double x = (projective[i].X - k.cx) * z / k.fx;
    // The sign is opposite to that of x because rows count downwards while real-world Y points up.
    const double y = (k.cy - projective[i].Y) * z / k.fy;
    // Single-precision rounding at the scale of the depth: OpenNI divides u by the width in float.
    const double tolerance_x = std::nextafter(static_cast<float>(z), 1e30f) - static_cast<float>(z) +
                               std::fabs(std::nextafter(static_cast<float>(x), 1e30f) - static_cast<float>(x));
    // One float step at z plus one at y. At a depth of 1000 the first part is 2^-14, about
    // 0.00006.
    const double tolerance_y = std::nextafter(static_cast<float>(z), 1e30f) - static_cast<float>(z) +
                               std::fabs(std::nextafter(static_cast<float>(y), 1e30f) - static_cast<float>(y));
    // Z must match exactly. A pixel adds at most 1 however many coordinates are off, and counting
    // avoids up to 1,310,720 separate failures at 1280x1024.
    off += std::fabs(real[i].X - x) > tolerance_x || std::fabs(real[i].Y - y) > tolerance_y || real[i].Z != z;
  }
  EXPECT_EQ(off, 0);
  runtime::close(objects, all_nodes(), true);
}

// Settings for a case that asks for its mode explicitly, marked by mode_given.
rgbd::NodeSettings mode(int width, int height, int fps) {
  rgbd::NodeSettings s;
  s.width = width;
  s.height = height;
  s.fps = fps;
  s.mode_given = true;
  return s;
}

// The last case passes default settings, so its expected 400x300 comes from the fault string and
// not from a request.
INSTANTIATE_TEST_SUITE_P(Modes, Intrinsics,
                         ::testing::Values(ModeCase{"", mode(320, 240, 30), 320, 240},
                                           ModeCase{"", mode(640, 480, 30), 640, 480},
                                           ModeCase{"", mode(1280, 1024, 15), 1280, 1024},
                                           ModeCase{"depth_mode=400x300", rgbd::NodeSettings{}, 400, 300}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                           // GoogleTest requires unique names of letters, digits and underscores,
                           // giving 320x240 here; a second case of the same size would need more
                           // in its name.
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST(Serial, OpensTheSensorWithThatSerialWhateverItsIndex) {
  const rgbd::SensorList list = runtime::list_sensors();
  ASSERT_TRUE(list.ok);
  ASSERT_EQ(list.count, 3);
  // Index 0 is passed to each open, so for sensors 2 and 1 only the serial can lead to the right
  // one.
  for (int k : {2, 0, 1}) {
    SensorObjects objects = runtime::allocate_open(false);
    SensorConfig config;
    config.depth.requested = true;
    rgbd::copy_text(config.serial, list.sensors[k].serial);
    const rgbd::OpenOutcome outcome = runtime::open_from_config(objects, config, 0);
    ASSERT_FALSE(outcome.refused) << outcome.message;
    EXPECT_EQ(outcome.sensor_index, k);
    const rgbd::SensorInfo info = runtime::sensor_info(objects, outcome.flags);
    EXPECT_STREQ(info.serial, list.sensors[k].serial);
    runtime::close(objects, all_nodes(), true);
  }
}

TEST(Serial, AnUnknownSerialIsRefusedListingThoseThere) {
  const rgbd::SensorList list = runtime::list_sensors();
  SensorObjects objects = runtime::allocate_open(true);
  SensorConfig config;
  config.depth.requested = true;
  rgbd::copy_text(config.serial, "NOT-THERE");
  const rgbd::OpenOutcome outcome = runtime::open_from_config(objects, config, 0);
  // Closed before the assertions, so that a fatal one cannot leave the objects open.
  runtime::close(objects, all_nodes(), true);
  ASSERT_TRUE(outcome.refused);
  EXPECT_STREQ(outcome.error_id, "rgbd:sensorUnavailable");
  for (int k = 0; k < list.count; ++k) EXPECT_NE(std::strstr(outcome.message, list.sensors[k].serial), nullptr);
}

// The objects are allocated and closed without an open in between, and sensor_info must answer
// with an error instead of reading nodes.
TEST(Info, AClosedOpenIsNotDescribed) {
  SensorObjects objects = runtime::allocate_open(true);
  runtime::close(objects, all_nodes(), false);
  const rgbd::SensorInfo info = runtime::sensor_info(objects, all_nodes());
  EXPECT_FALSE(info.ok);
  EXPECT_STREQ(info.error_id, "rgbd:closedHandle");
}

}  // namespace
