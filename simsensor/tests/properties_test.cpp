// SPDX-License-Identifier: BSD-3-Clause
// Vendor properties of the depth node and its field of view.
#include "sim_context.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

using namespace rgbd_sim_test;

namespace {

// Reads and writes the depth node's vendor properties by name, then checks its field of view
// against the scene. The fixture gives each test its own context and depth node, so a test can
// overwrite properties freely. Only the field-of-view test starts the node; the others use it
// stopped.
const char* const kIntProperties[] = {"Gain", "HoleFilter", "MinDepthValue", "MaxDepthValue", "ShadowValue",
                                      "NoSampleValue", "Registration", "RegistrationType", "WhiteBalancedEnabled",
                                      "ConstShift", "PixelSizeFactor", "MaxShift", "ParamCoeff", "ShiftScale",
                                      "DeviceMaxDepth", "ZPD", "GmcMode", "OutputFormat"};

class DepthProperties : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on an invalid
    // node.
    ASSERT_EQ(sim.status, XN_STATUS_OK);
    ASSERT_EQ(depth.Create(sim.context), XN_STATUS_OK);
  }
  // Declared before the node, so it is destroyed after it.
  SimContext sim;
  xn::DepthGenerator depth;
};

TEST_F(DepthProperties, IntegersReadBackWhatWasWrittenOverTheFullRange) {
  for (const char* name : kIntProperties) {
    XnUInt64 value = 0;
    ASSERT_EQ(depth.GetIntProperty(name, value), XN_STATUS_OK) << name;
    // The last value has all 64 bits set: storage cut to 32 bits would read back 4294967295.
    for (XnUInt64 written : {XnUInt64(0), XnUInt64(12345), ~XnUInt64(0)}) {
      ASSERT_EQ(depth.SetIntProperty(name, written), XN_STATUS_OK) << name;
      ASSERT_EQ(depth.GetIntProperty(name, value), XN_STATUS_OK) << name;
      EXPECT_EQ(value, written) << name;
    }
  }
  XnUInt64 value;
  EXPECT_NE(depth.GetIntProperty("gain", value), XN_STATUS_OK);  // names are case-sensitive
}

TEST_F(DepthProperties, StructuredLightPropertiesAreServedAndRealsReadBack) {
  XnUInt64 zpd = 0, maxShift = 0, maxDepth = 0;
  XnDouble zpps = 0, lddis = 0;
  ASSERT_EQ(depth.GetIntProperty("ZPD", zpd), XN_STATUS_OK);
  ASSERT_EQ(depth.GetIntProperty("MaxShift", maxShift), XN_STATUS_OK);
  ASSERT_EQ(depth.GetIntProperty("DeviceMaxDepth", maxDepth), XN_STATUS_OK);
  ASSERT_EQ(depth.GetRealProperty("ZPPS", zpps), XN_STATUS_OK);
  ASSERT_EQ(depth.GetRealProperty("LDDIS", lddis), XN_STATUS_OK);
  // 0.25 is exact in binary, so even storage as a float would return it unchanged.
  ASSERT_EQ(depth.SetRealProperty("ZPPS", 0.25), XN_STATUS_OK);
  ASSERT_EQ(depth.GetRealProperty("ZPPS", zpps), XN_STATUS_OK);
  EXPECT_DOUBLE_EQ(zpps, 0.25);
}

TEST_F(DepthProperties, ShiftToDepthTableHasMaxShiftPlusOneEntries) {
  // 2048 entries, or 4096 bytes, for shifts 0 to 2047. The fill value shows that the zero in the
  // last entry was written by the call.
  std::vector<std::uint16_t> table(2048, 0xffff);
  ASSERT_EQ(depth.GetGeneralProperty("S2D", table.size() * 2, table.data()), XN_STATUS_OK);
  EXPECT_EQ(table[2047], 0);
  EXPECT_GT(table[1000], table[500]);  // depth grows with the shift
  // Half the needed size, which must be refused rather than filled in part.
  std::vector<std::uint16_t> small(1024, 0xffff);
  EXPECT_NE(depth.GetGeneralProperty("S2D", small.size() * 2, small.data()), XN_STATUS_OK);
  EXPECT_EQ(small[0], 0xffff);  // nothing written on failure
}

TEST_F(DepthProperties, FieldOfViewMatchesTheSceneThroughOpenNIsConversion) {
  ASSERT_EQ(depth.StartGenerating(), XN_STATUS_OK);
  ASSERT_EQ(sim.context.WaitOneUpdateAll(depth), XN_STATUS_OK);
  xn::DepthMetaData md;
  depth.GetMetaData(md);
  const int sensor = 0;
  // Top row centre sees the wall, bottom row centre the floor.
  XnPoint3D projective[2] = {{320.0f, 0.0f, float(md(320, 0))}, {320.0f, 479.0f, float(md(320, 479))}};
  XnPoint3D real[2];
  ASSERT_EQ(depth.ConvertProjectiveToRealWorld(2, projective, real), XN_STATUS_OK);
  // Depth samples are whole numbers, so rounding alone may move Z by up to 0.5.
  EXPECT_NEAR(real[0].Z, rgbd_sim::wallZ(sensor), 0.5);
  // Row 0 lies half an image height above the centre, and the full height at distance Z is 2 * Z *
  // tan(half the vertical angle).
  EXPECT_NEAR(real[0].Y, 0.5 * rgbd_sim::wallZ(sensor) * 2 * rgbd_sim::kTanHalfVFov, 1.0);
  EXPECT_NEAR(real[1].Y, rgbd_sim::kFloorY, 2.0);
  EXPECT_NEAR(real[1].X, 0.0, 1.0);
}

}  // namespace
