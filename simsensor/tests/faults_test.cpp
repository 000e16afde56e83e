// SPDX-License-Identifier: BSD-3-Clause
// Faults injected through RGBD_SIM_FAULTS.
#include "sim_context.hpp"

using namespace rgbd_sim_test;

namespace {

// Fast pacing numbers frames one by one from 1, so three updates latch frames 1, 2 and 3. At frame
// 3 nextFrame() computes min(4, max(3, 3)) = 3, the frame already held, so no new data is reported
// and the fourth wait times out.
TEST(Faults, StallAfterKFramesTimesOutAndKeepsTheLastFrame) {
  SimContext sim(1, "fast", "stall_after=3");
  xn::DepthGenerator depth;
  ASSERT_EQ(depth.Create(sim.context), XN_STATUS_OK);
  ASSERT_EQ(depth.StartGenerating(), XN_STATUS_OK);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(sim.context.WaitOneUpdateAll(depth), XN_STATUS_OK);
  EXPECT_EQ(sim.context.WaitOneUpdateAll(depth), XN_STATUS_WAIT_DATA_TIMEOUT);
  xn::DepthMetaData md;
  depth.GetMetaData(md);
  EXPECT_EQ(md.FrameID(), 3u);
  // Renders the expected scene for frame 3 and compares pixels, so a buffer that was cleared or
  // overwritten during the stall would fail even with the right frame ID.
  EXPECT_EQ(depthMismatches(md, viewOf(0, 3, md, false, 0.0)), 0);
}

// With a kind, only that kind's stream stops: the others keep delivering.
TEST(Faults, StallAfterKFramesOfOneKindStopsOnlyThatStream) {
  // The ":ir" suffix sets the limit for IR alone; Settings::forKind() turns it into that node's
  // stallAfter, while depth keeps 0, which means no limit.
  SimContext sim(1, "fast", "stall_after=2:ir");
  xn::DepthGenerator depth;
  xn::IRGenerator ir;
  ASSERT_EQ(depth.Create(sim.context), XN_STATUS_OK);
  ASSERT_EQ(ir.Create(sim.context), XN_STATUS_OK);
  ASSERT_EQ(sim.context.StartGeneratingAll(), XN_STATUS_OK);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(sim.context.WaitOneUpdateAll(ir), XN_STATUS_OK);
  EXPECT_EQ(sim.context.WaitOneUpdateAll(ir), XN_STATUS_WAIT_DATA_TIMEOUT);
  EXPECT_EQ(ir.GetFrameID(), 2u);
  // Three updates are one more than the IR limit of 2. The waits on IR update the whole context
  // and may already have advanced depth, so the check below is a lower bound and not an exact
  // frame ID.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(sim.context.WaitOneUpdateAll(depth), XN_STATUS_OK);
  EXPECT_GT(depth.GetFrameID(), 2u);
}

// The kind is both the value put into the fault string and the test's name suffix, so it must stay
// a valid, unique test name.
struct FailCase {
  const char* kind;
  XnProductionNodeType type;
};

class FailCreate : public ::testing::TestWithParam<FailCase> {};

TEST_P(FailCreate, OnlyThatNodeFails) {
  const FailCase c = GetParam();
  SimContext sim(1, "fast", std::string("fail_create=") + c.kind);
  ASSERT_EQ(sim.status, XN_STATUS_OK);
  const XnProductionNodeType types[] = {XN_NODE_TYPE_DEPTH, XN_NODE_TYPE_IMAGE, XN_NODE_TYPE_IR,
                                        XN_NODE_TYPE_USER,  XN_NODE_TYPE_SCENE, XN_NODE_TYPE_HANDS};
  for (XnProductionNodeType type : types) {
    // Scoped to one iteration, so this handle's reference is dropped before the next type is
    // created.
    xn::ProductionNode node;
    const XnStatus status = createEntry(sim.context, type, 0, node);
    // Analysers need a depth node, so they fail with it.
    const bool analyser = type == XN_NODE_TYPE_USER || type == XN_NODE_TYPE_SCENE || type == XN_NODE_TYPE_HANDS;
    // With "depth", the depth, user, scene and hands nodes must fail while image and IR succeed;
    // with "user", the user node alone must fail.
    const bool expectFailure = type == c.type || (c.type == XN_NODE_TYPE_DEPTH && analyser);
    EXPECT_EQ(status != XN_STATUS_OK, expectFailure) << "type " << type;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailCreate,
                         ::testing::Values(FailCase{"depth", XN_NODE_TYPE_DEPTH}, FailCase{"image", XN_NODE_TYPE_IMAGE},
                                           FailCase{"ir", XN_NODE_TYPE_IR}, FailCase{"user", XN_NODE_TYPE_USER},
                                           FailCase{"scene", XN_NODE_TYPE_SCENE}, FailCase{"hands", XN_NODE_TYPE_HANDS}),
                         [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.kind); });

struct FormatCase {
  const char* name;
  XnPixelFormat format;
  unsigned bytesPerPixel;
};

class ImageFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ImageFormat, ColourNodeReportsAndFillsThatFormat) {
  const FormatCase c = GetParam();
  SimContext sim(1, "fast", std::string("image_format=") + c.name);
  xn::ImageGenerator image;
  ASSERT_EQ(image.Create(sim.context), XN_STATUS_OK);
  EXPECT_EQ(image.GetPixelFormat(), c.format);
  // The configured format replaces the default RGB24 instead of being offered beside it.
  EXPECT_FALSE(image.IsPixelFormatSupported(XN_PIXEL_FORMAT_RGB24));
  ASSERT_EQ(image.StartGenerating(), XN_STATUS_OK);
  ASSERT_EQ(sim.context.WaitOneUpdateAll(image), XN_STATUS_OK);
  xn::ImageMetaData md;
  image.GetMetaData(md);
  EXPECT_EQ(md.PixelFormat(), c.format);
  // For yuv422 this is 640 * 480 * 2 = 614400 bytes. It has to stop the test on a mismatch, as the
  // loops below index the raw buffer by this layout.
  ASSERT_EQ(md.DataSize(), 640u * 480u * c.bytesPerPixel);
  const rgbd_sim::View view = viewOf(0, md.FrameID(), md, false, rgbd_sim::kColorCameraOffsetMm);
  // A row above the sphere and one through it.
  for (int v : {240, 354}) {
    const XnUInt8* row = md.Data() + v * 640 * c.bytesPerPixel;
    // Steps by whole pixel pairs: for u = 2, UYVY luma is at byte 5, the second byte of the pair
    // starting at byte 4.
    for (int u = 0; u < 640; u += 2) {
      const XnUInt8 luma = rgbd_sim::lumaOf(rgbd_sim::colorAt(view, u, v));
      // Grayscale: one byte per pixel; UYVY: luma of the left pixel of a pair at byte 1.
      ASSERT_EQ(c.bytesPerPixel == 1 ? row[u] : row[u * 2 + 1], luma) << "row " << v << ", column " << u;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageFormat,
                         ::testing::Values(FormatCase{"yuv422", XN_PIXEL_FORMAT_YUV422, 2},
                                           FormatCase{"grayscale8", XN_PIXEL_FORMAT_GRAYSCALE_8_BIT, 1}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(Faults, NoDataUntilTheFirstUpdate) {
  SimContext sim(1, "fast", "no_data");
  xn::DepthGenerator depth;
  xn::ImageGenerator image;
  ASSERT_EQ(depth.Create(sim.context), XN_STATUS_OK);
  ASSERT_EQ(image.Create(sim.context), XN_STATUS_OK);
  // Until a first frame is rendered, hasData() is false under this fault, giving a null pointer
  // and size 0.
  EXPECT_EQ(depth.GetDepthMap(), nullptr);
  EXPECT_EQ(depth.GetDataSize(), 0u);
  EXPECT_EQ(image.GetImageMap(), nullptr);
  xn::DepthMetaData md;
  depth.GetMetaData(md);
  EXPECT_EQ(md.Data(), nullptr);
  EXPECT_EQ(md.DataSize(), 0u);
  ASSERT_EQ(sim.context.StartGeneratingAll(), XN_STATUS_OK);
  ASSERT_EQ(sim.context.WaitAndUpdateAll(), XN_STATUS_OK);
  // The metadata is a snapshot, so it must be fetched again to see the frame just latched.
  depth.GetMetaData(md);
  ASSERT_NE(md.Data(), nullptr);
  EXPECT_EQ(depthMismatches(md, viewOf(0, md.FrameID(), md, false, 0.0)), 0);
}

}  // namespace
