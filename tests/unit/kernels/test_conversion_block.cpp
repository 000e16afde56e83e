// SPDX-License-Identifier: BSD-3-Clause
// The conversions through the kept block of working memory give, bit for bit, what one OpenNI call
// over the whole map gives, on the simulated sensor's depth node.
#include "kernels/conversion_block.hpp"
#include "one_call_conversion.hpp"
#include "scene.hpp"

#include <XnOpenNI.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

using rgbd::kBlockPoints;

// One simulated depth node for the whole test program.
class SimulatedDepthNode : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("OPEN_NI_INSTALL_PATH", RGBD_OPENNI_PREFIX, 1);
    setenv("RGBD_SIM_SENSORS", "1", 1);
    setenv("RGBD_SIM_PACING", "fast", 1);
    ASSERT_EQ(xnInit(&context_), XN_STATUS_OK);
    ASSERT_EQ(xnCreateAnyProductionTree(context_, XN_NODE_TYPE_DEPTH, nullptr, &node_, nullptr), XN_STATUS_OK);
    ASSERT_EQ(xnCreateAnyProductionTree(context_, XN_NODE_TYPE_IMAGE, nullptr, &image_node_, nullptr), XN_STATUS_OK);
  }
  static void TearDownTestSuite() {
    if (node_ != nullptr) xnProductionNodeRelease(node_);
    if (image_node_ != nullptr) xnProductionNodeRelease(image_node_);
    if (context_ != nullptr) xnContextRelease(context_);
  }
  static XnContext* context_;
  static XnNodeHandle node_;
  static XnNodeHandle image_node_;  // OpenNI refuses to convert through it
};
XnContext* SimulatedDepthNode::context_ = nullptr;
XnNodeHandle SimulatedDepthNode::node_ = nullptr;
XnNodeHandle SimulatedDepthNode::image_node_ = nullptr;

rgbd::PointBlock block;

using rgbd_test::one_call_projective;
using rgbd_test::one_call_real_world;
using rgbd_test::same_bits;

TEST_F(SimulatedDepthNode, BothDirectionsMatchOneCallBitForBitAtEverySize) {
  // The usual sizes, and sizes that end a block mid-column or leave a short last block.
  const std::size_t sizes[][2] = {{240, 320}, {480, 640}, {1024, 1280}, {1, 1},  {1, kBlockPoints + 1},
                                  {kBlockPoints - 1, 3}, {7, 1000},   {3, 5}};
  for (const auto& size : sizes) {
    const std::size_t rows = size[0], columns = size[1], n = rows * columns;
    rgbd_sim::View view;
    view.width = int(columns);
    view.height = int(rows);
    std::vector<std::uint16_t> depth(n);
    for (std::size_t k = 0; k < n; ++k) depth[k] = rgbd_sim::depthAt(view, int(k / rows), int(k % rows));

    std::vector<float> xyz(3 * n, -1.0f);
    ASSERT_TRUE(rgbd::depth_to_real_world(node_, block, depth.data(), rows, n, xyz.data()));
    const std::vector<float> expected_xyz = one_call_real_world(node_, depth, rows);
    ASSERT_TRUE(same_bits(xyz, expected_xyz)) << rows << "x" << columns;

    std::vector<std::uint16_t> uvz(3 * n, 1);
    ASSERT_TRUE(rgbd::real_world_to_projective(node_, block, xyz.data(), n, uvz.data()));
    ASSERT_TRUE(same_bits(uvz, one_call_projective(node_, xyz))) << rows << "x" << columns;
  }
}

TEST_F(SimulatedDepthNode, PointsOfAnyValueProjectAsInOneCall) {
  // Random bit patterns (NaN, infinities, huge and tiny values) among ordinary points, over more
  // than one block; what OpenNI makes of them is stored as one call's result would be.
  const std::size_t n = 2 * kBlockPoints + 37;
  std::mt19937 random(15);
  std::vector<float> planes(3 * n);
  for (std::size_t i = 0; i < planes.size(); ++i) {
    const std::uint32_t bits = random();
    std::memcpy(&planes[i], &bits, sizeof bits);
    if (i % 3 != 0) planes[i] = float(int(random() % 4000)) - 500.0f;
  }
  std::vector<std::uint16_t> uvz(3 * n);
  ASSERT_TRUE(rgbd::real_world_to_projective(node_, block, planes.data(), n, uvz.data()));
  ASSERT_TRUE(same_bits(uvz, one_call_projective(node_, planes)));
}

TEST_F(SimulatedDepthNode, AFailedConversionLeavesEveryElementZero) {
  const std::size_t rows = 100, n = rows * 100;  // more than two blocks
  const std::vector<std::uint16_t> depth(n, 1000);
  std::vector<float> xyz(3 * n, 1.0f);
  EXPECT_FALSE(rgbd::depth_to_real_world(image_node_, block, depth.data(), rows, n, xyz.data()));
  EXPECT_TRUE(same_bits(xyz, std::vector<float>(3 * n, 0.0f)));
  std::vector<std::uint16_t> uvz(3 * n, 7);
  EXPECT_FALSE(rgbd::real_world_to_projective(image_node_, block, xyz.data(), n, uvz.data()));
  EXPECT_EQ(uvz, std::vector<std::uint16_t>(3 * n, 0));

  // A failure after some blocks were written stops there and reports it.
  std::vector<std::size_t> written;
  int calls = 0;
  const bool converted = rgbd::convert_in_blocks(
      block, n, [](std::size_t, std::size_t, XnPoint3D*) {},
      [&](XnUInt32, const XnPoint3D*, XnPoint3D*) { return ++calls == 2 ? XnStatus{XN_STATUS_ERROR} : XnStatus{XN_STATUS_OK}; },
      [&](std::size_t first, std::size_t, const XnPoint3D*) { written.push_back(first); });
  EXPECT_FALSE(converted);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(written, std::vector<std::size_t>{0});
}

}  // namespace
