// SPDX-License-Identifier: BSD-3-Clause
// The toolbox's own conversion kernels give, bit for bit, what OpenNI's conversion calls give on the
// simulated sensor's depth node, in every mode it offers, mirrored or not, registered to the image
// node or not; and the probe that chooses them refuses a node on which they differ.
#include "kernels/conversion_probe.hpp"
#include "kernels/depth_projection.hpp"
#include "one_call_conversion.hpp"

#include <XnOpenNI.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using rgbd::DepthProjection;

// A context of the simulated sensor with its depth and image nodes, under the given faults.
struct SimulatedSensor {
  XnContext* context = nullptr;
  XnNodeHandle depth = nullptr;
  XnNodeHandle image = nullptr;

  explicit SimulatedSensor(const char* faults = "") {
    setenv("OPEN_NI_INSTALL_PATH", RGBD_OPENNI_PREFIX, 1);
    setenv("RGBD_SIM_SENSORS", "1", 1);
    setenv("RGBD_SIM_PACING", "fast", 1);
    setenv("RGBD_SIM_FAULTS", faults, 1);
    EXPECT_EQ(xnInit(&context), XN_STATUS_OK);
    EXPECT_EQ(xnCreateAnyProductionTree(context, XN_NODE_TYPE_DEPTH, nullptr, &depth, nullptr), XN_STATUS_OK);
    EXPECT_EQ(xnCreateAnyProductionTree(context, XN_NODE_TYPE_IMAGE, nullptr, &image, nullptr), XN_STATUS_OK);
    unsetenv("RGBD_SIM_FAULTS");
  }
  ~SimulatedSensor() {
    if (depth != nullptr) xnProductionNodeRelease(depth);
    if (image != nullptr) xnProductionNodeRelease(image);
    if (context != nullptr) xnContextRelease(context);
  }
  SimulatedSensor(const SimulatedSensor&) = delete;
  SimulatedSensor& operator=(const SimulatedSensor&) = delete;
};

// A depth map of random depths, with 0 and 65535 among them.
std::vector<std::uint16_t> random_depth_map(std::size_t n, std::mt19937& random) {
  std::vector<std::uint16_t> depth(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t draw = random();
    depth[k] = draw % 16 == 0 ? 0 : draw % 16 == 1 ? 65535 : static_cast<std::uint16_t>(draw >> 16);
  }
  return depth;
}

using rgbd_test::one_call_projective;
using rgbd_test::one_call_real_world;
using rgbd_test::same_bits;

// A random map of the node's mode both ways through the own kernels and through OpenNI, and the
// probe's verdict; `what` names the node's state in failure messages.
void expect_own_kernels_match_openni(XnNodeHandle node, std::mt19937& random, const std::string& what) {
  DepthProjection p;
  ASSERT_TRUE(rgbd::read_depth_projection(node, p)) << what;
  const std::size_t rows = p.y_res, n = std::size_t{p.x_res} * p.y_res;
  const std::vector<std::uint16_t> depth = random_depth_map(n, random);
  std::vector<float> xyz(3 * n, -1.0f);
  rgbd::depth_to_real_world_own(p, depth.data(), rows, n, xyz.data());
  ASSERT_TRUE(same_bits(xyz, one_call_real_world(node, depth, rows))) << what;

  // Back, with a fifth of the points moved off their pixels and some given random bits.
  std::vector<float> planes = xyz;
  for (std::size_t i = 0; i < planes.size(); ++i) {
    const std::uint32_t draw = random();
    if (draw % 5 == 0) planes[i] = planes[i] * 1.37f - 11.0f;
    if (draw % 97 == 0) std::memcpy(&planes[i], &draw, sizeof draw);
  }
  std::vector<std::uint16_t> uvz(3 * n, 7);
  rgbd::real_world_to_projective_own(p, planes.data(), n, uvz.data());
  ASSERT_TRUE(same_bits(uvz, one_call_projective(node, planes))) << what;

  EXPECT_TRUE(rgbd::own_conversions_match(node, p)) << what;
}

TEST(DepthProjection, OwnKernelsMatchOpenNIInEveryModeMirroredOrNotRegisteredOrNot) {
  SimulatedSensor sensor;
  ASSERT_NE(sensor.depth, nullptr);
  const XnUInt32 mode_count = xnGetSupportedMapOutputModesCount(sensor.depth);
  std::vector<XnMapOutputMode> modes(mode_count);
  XnUInt32 listed = mode_count;
  ASSERT_EQ(xnGetSupportedMapOutputModes(sensor.depth, modes.data(), &listed), XN_STATUS_OK);
  ASSERT_GE(listed, 2u);
  ASSERT_TRUE(xnIsCapabilitySupported(sensor.depth, XN_CAPABILITY_MIRROR));
  ASSERT_TRUE(xnIsCapabilitySupported(sensor.depth, XN_CAPABILITY_ALTERNATIVE_VIEW_POINT));
  std::mt19937 random(34);
  for (XnUInt32 m = 0; m < listed; ++m) {
    ASSERT_EQ(xnSetMapOutputMode(sensor.depth, &modes[m]), XN_STATUS_OK);
    for (const bool mirrored : {false, true}) {
      ASSERT_EQ(xnSetMirror(sensor.depth, mirrored), XN_STATUS_OK);
      for (const bool registered : {false, true}) {
        ASSERT_EQ(registered ? xnSetViewPoint(sensor.depth, sensor.image) : xnResetViewPoint(sensor.depth),
                  XN_STATUS_OK);
        expect_own_kernels_match_openni(sensor.depth, random,
                                        std::to_string(modes[m].nXRes) + "x" + std::to_string(modes[m].nYRes) + "@" +
                                            std::to_string(modes[m].nFPS) + (mirrored ? " mirrored" : "") +
                                            (registered ? " registered" : ""));
      }
    }
  }
}

TEST(DepthProjection, OwnKernelsMatchOpenNIAtOddAndExtremeResolutions) {
  // Odd sizes round half the resolution down; a single pixel and a very wide one are edge cases.
  for (const char* mode : {"depth_mode=401x301", "depth_mode=1x1", "depth_mode=4096x7", "depth_mode=3x2000"}) {
    SimulatedSensor sensor(mode);
    ASSERT_NE(sensor.depth, nullptr) << mode;
    std::mt19937 random(7);
    expect_own_kernels_match_openni(sensor.depth, random, mode);
  }
}

TEST(DepthProjection, MapsOfAnyShapeConvertAsOneOpenNICall) {
  // The host map's shape is the caller's: other sizes than the mode's, rows beyond the vector width.
  SimulatedSensor sensor;
  DepthProjection p;
  ASSERT_TRUE(rgbd::read_depth_projection(sensor.depth, p));
  std::mt19937 random(3);
  const std::size_t sizes[][2] = {{1, 1}, {1, 17}, {7, 3}, {9, 640}, {481, 641}, {2000, 5}};
  for (const auto& size : sizes) {
    const std::size_t rows = size[0], n = size[0] * size[1];
    const std::vector<std::uint16_t> depth = random_depth_map(n, random);
    std::vector<float> xyz(3 * n);
    rgbd::depth_to_real_world_own(p, depth.data(), rows, n, xyz.data());
    ASSERT_TRUE(same_bits(xyz, one_call_real_world(sensor.depth, depth, rows))) << rows << "x" << size[1];
    std::vector<std::uint16_t> uvz(3 * n);
    rgbd::real_world_to_projective_own(p, xyz.data(), n, uvz.data());
    ASSERT_TRUE(same_bits(uvz, one_call_projective(sensor.depth, xyz))) << rows << "x" << size[1];
  }
}

// OpenNI's calls with one point's result changed in its last bit, as a core that rounds one case
// otherwise would give.
XnStatus real_world_one_bit_off(XnNodeHandle node, XnUInt32 count, const XnPoint3D* in, XnPoint3D* out) {
  const XnStatus status = xnConvertProjectiveToRealWorld(node, count, in, out);
  std::uint32_t bits;
  std::memcpy(&bits, &out[count / 2].Y, sizeof bits);
  bits ^= 1u;
  std::memcpy(&out[count / 2].Y, &bits, sizeof bits);
  return status;
}

XnStatus projective_one_off(XnNodeHandle node, XnUInt32 count, const XnPoint3D* in, XnPoint3D* out) {
  const XnStatus status = xnConvertRealWorldToProjective(node, count, in, out);
  out[count - 1].X += 1.0f;
  return status;
}

XnStatus refused(XnNodeHandle, XnUInt32, const XnPoint3D*, XnPoint3D*) { return XN_STATUS_ERROR; }

TEST(DepthProjection, TheProbeRefusesANodeOnWhichTheOwnKernelsDiffer) {
  SimulatedSensor sensor;
  DepthProjection p;
  ASSERT_TRUE(rgbd::read_depth_projection(sensor.depth, p));
  ASSERT_TRUE(rgbd::own_conversions_match(sensor.depth, p));

  // A core that rounds one point otherwise, in either direction, or refuses to convert.
  rgbd::OpenNIConversions off_real_world;
  off_real_world.to_real_world = real_world_one_bit_off;
  EXPECT_FALSE(rgbd::own_conversions_match(sensor.depth, p, off_real_world));
  rgbd::OpenNIConversions off_projective;
  off_projective.to_projective = projective_one_off;
  EXPECT_FALSE(rgbd::own_conversions_match(sensor.depth, p, off_projective));
  rgbd::OpenNIConversions refusing;
  refusing.to_projective = refused;
  EXPECT_FALSE(rgbd::own_conversions_match(sensor.depth, p, refusing));

  // A node whose core converts with another field of view than the node reports: a millionth
  // off in either angle shows.
  for (const bool horizontal : {true, false}) {
    DepthProjection other = p;
    double& fov = horizontal ? other.hfov : other.vfov;
    double& to_z = horizontal ? other.x_to_z : other.y_to_z;
    fov *= 1 + 1e-6;
    to_z = std::tan(fov / 2) * 2;
    EXPECT_FALSE(rgbd::own_conversions_match(sensor.depth, other)) << (horizontal ? "horizontal" : "vertical");
  }
}

}  // namespace
