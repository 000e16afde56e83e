// SPDX-License-Identifier: BSD-3-Clause
// Frames match the scene pixel for pixel, per output mode, sensor, mirror and viewpoint.
#include "sim_context.hpp"

using namespace rgbd_sim_test;

namespace {

// Compares the maps that OpenNI nodes deliver with the scene evaluated for the same sensor, frame
// number, mirror setting and camera origin. Most tests create nodes, configure and start them,
// wait for an update and then read the metadata, whose frame ID selects the scene to compare with.
// Zero mismatches means an exact frame, while a large count against a deliberately wrong view
// shows that the comparison can tell the two apart. Depth and IR are compared from origin 0 unless
// the viewpoint was moved, and colour from the colour camera's offset.
struct ModeCase {
  XnProductionNodeType type;
  XnMapOutputMode mode;
};

class FramesPerMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(FramesPerMode, MatchTheSceneAndFollowTheFrameNumber) {
  const ModeCase c = GetParam();
  SimContext sim(2);
  ASSERT_EQ(sim.status, XN_STATUS_OK);
  // The second of two sensors, so a node that always rendered sensor 0 would not pass.
  const int sensor = 1;
  xn::MapGenerator node;
  ASSERT_EQ(createEntry(sim.context, c.type, sensor, node), XN_STATUS_OK);
  // Set before the node starts, so that frame 1 already has the requested size.
  ASSERT_EQ(node.SetMapOutputMode(c.mode), XN_STATUS_OK);
  ASSERT_EQ(node.StartGenerating(), XN_STATUS_OK);
  // Two frames in a row must carry IDs 1 and 2, so no frame may be skipped or repeated between
  // waits.
  for (XnUInt32 expectedFrame = 1; expectedFrame <= 2; ++expectedFrame) {
    ASSERT_EQ(sim.context.WaitOneUpdateAll(node), XN_STATUS_OK);
    ASSERT_EQ(node.GetFrameID(), expectedFrame);
    if (c.type == XN_NODE_TYPE_DEPTH) {
      xn::DepthMetaData md;
      // The node was created through the general map type; wrapping its handle gives access to the
      // metadata of the specific type without creating a second node.
      xn::DepthGenerator(node.GetHandle()).GetMetaData(md);
      ASSERT_EQ(md.XRes(), c.mode.nXRes);
      ASSERT_EQ(md.YRes(), c.mode.nYRes);
      EXPECT_EQ(depthMismatches(md, viewOf(sensor, expectedFrame, md, false, 0.0)), 0);
    } else if (c.type == XN_NODE_TYPE_IMAGE) {
      xn::ImageMetaData md;
      xn::ImageGenerator(node.GetHandle()).GetMetaData(md);
      ASSERT_EQ(md.PixelFormat(), XN_PIXEL_FORMAT_RGB24);
      // Three bytes per pixel without row padding: 640 x 480 gives 921600 bytes.
      ASSERT_EQ(md.DataSize(), c.mode.nXRes * c.mode.nYRes * 3);
      EXPECT_EQ(colorMismatches(md, viewOf(sensor, expectedFrame, md, false, rgbd_sim::kColorCameraOffsetMm)), 0);
    } else {
      xn::IRMetaData md;
      xn::IRGenerator(node.GetHandle()).GetMetaData(md);
      ASSERT_EQ(md.XRes(), c.mode.nXRes);
      EXPECT_EQ(irMismatches(md, viewOf(sensor, expectedFrame, md, false, 0.0)), 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FramesPerMode,
    ::testing::Values(ModeCase{XN_NODE_TYPE_DEPTH, {640, 480, 30}}, ModeCase{XN_NODE_TYPE_DEPTH, {320, 240, 30}},
                      ModeCase{XN_NODE_TYPE_DEPTH, {1280, 1024, 15}},
                      ModeCase{XN_NODE_TYPE_IMAGE, {640, 480, 30}}, ModeCase{XN_NODE_TYPE_IMAGE, {320, 240, 30}},
                      ModeCase{XN_NODE_TYPE_IMAGE, {1280, 1024, 15}}, ModeCase{XN_NODE_TYPE_IR, {640, 480, 30}},
                      ModeCase{XN_NODE_TYPE_IR, {320, 240, 30}}),
    [](const ::testing::TestParamInfo<ModeCase>& info) {
      // Gives names such as Depth640x480. The frame rate is left out, so two cases that differ
      // only in rate would get the same name, which GoogleTest does not accept.
      const char* kind = info.param.type == XN_NODE_TYPE_DEPTH ? "Depth" : info.param.type == XN_NODE_TYPE_IMAGE ? "Image" : "IR";
      return std::string(kind) + std::to_string(info.param.mode.nXRes) + "x" + std::to_string(info.param.mode.nYRes);
    });

TEST(Frames, UnsupportedModeIsRefused) {
  SimContext sim;
  xn::DepthGenerator depth;
  ASSERT_EQ(depth.Create(sim.context), XN_STATUS_OK);
  // The same size is accepted at 15 frames per second in the cases above, so it is the combination
  // with 30 that must be refused.
  EXPECT_NE(depth.SetMapOutputMode(XnMapOutputMode{1280, 1024, 30}), XN_STATUS_OK);
}

TEST(Frames, SensorsAndFramesDiffer) {
  // Views b and c each differ from a in a single field, so a difference in depth can only come
  // from that field.
  rgbd_sim::View a, b, c;
  b.sensor = 1;
  c.frame = 2;
  int sensorDiff = 0, frameDiff = 0;
  // Every fourth column of every fourth row is enough here: a 640 x 480 view gives 160 x 120 =
  // 19200 samples.
  for (int v = 0; v < a.height; v += 4)
    for (int u = 0; u < a.width; u += 4) {
      sensorDiff += rgbd_sim::depthAt(a, u, v) != rgbd_sim::depthAt(b, u, v);
      frameDiff += rgbd_sim::depthAt(a, u, v) != rgbd_sim::depthAt(c, u, v);
    }
  EXPECT_GT(sensorDiff, 1000);
  // The bound is far lower than for sensors because a new frame moves the sphere, while the
  // background stays.
  EXPECT_GT(frameDiff, 50);
}

TEST(Frames, MirrorFlipsEveryStream) {
  SimContext sim;
  xn::DepthGenerator depth;
  xn::ImageGenerator image;
  xn::IRGenerator ir;
  ASSERT_EQ(depth.Create(sim.context), XN_STATUS_OK);
  ASSERT_EQ(image.Create(sim.context), XN_STATUS_OK);
  ASSERT_EQ(ir.Create(sim.context), XN_STATUS_OK);
  for (xn::Generator* g : std::initializer_list<xn::Generator*>{&depth, &image, &ir}) {
    ASSERT_TRUE(g->IsCapabilitySupported(XN_CAPABILITY_MIRROR));
    // Mirroring is switched on before the streams start, so the first frame must already be
    // flipped.
    ASSERT_EQ(g->GetMirrorCap().SetMirror(TRUE), XN_STATUS_OK);
    EXPECT_TRUE(g->GetMirrorCap().IsMirrored());
  }
  ASSERT_EQ(sim.context.StartGeneratingAll(), XN_STATUS_OK);
  ASSERT_EQ(sim.context.WaitAndUpdateAll(), XN_STATUS_OK);
  xn::DepthMetaData dmd;
  xn::ImageMetaData imd;
  xn::IRMetaData irmd;
  depth.GetMetaData(dmd);
  image.GetMetaData(imd);
  ir.GetMetaData(irmd);
  EXPECT_EQ(depthMismatches(dmd, viewOf(0, dmd.FrameID(), dmd, true, 0.0)), 0);
  // Guards the check above: if the scene looked the same both ways round, a node that ignored the
  // mirror setting would pass it.
  EXPECT_GT(depthMismatches(dmd, viewOf(0, dmd.FrameID(), dmd, false, 0.0)), 1000);
  EXPECT_EQ(colorMismatches(imd, viewOf(0, imd.FrameID(), imd, true, rgbd_sim::kColorCameraOffsetMm)), 0);
  EXPECT_EQ(irMismatches(irmd, viewOf(0, irmd.FrameID(), irmd, true, 0.0)), 0);
}

// Frames come from cached pixels: they stay exact when the sphere's positions come round again
// and after mirror and mode changes.
TEST(Frames, StayExactOverTheSphereCycleAndAfterMirrorAndModeChanges) {
  SimContext sim(2);
  const int sensor = 1;
  xn::DepthGenerator depth;
  xn::ImageGenerator image;
  xn::IRGenerator ir;
  ASSERT_EQ(createEntry(sim.context, XN_NODE_TYPE_DEPTH, sensor, depth), XN_STATUS_OK);
  ASSERT_EQ(createEntry(sim.context, XN_NODE_TYPE_IMAGE, sensor, image), XN_STATUS_OK);
  ASSERT_EQ(createEntry(sim.context, XN_NODE_TYPE_IR, sensor, ir), XN_STATUS_OK);
  ASSERT_EQ(sim.context.StartGeneratingAll(), XN_STATUS_OK);
  // Steps 1 to 33 change only the frame number, 34 to 36 add the mirror, and 37 to 40 add new
  // modes, so each change is followed by several frames of its own.
  for (int step = 1; step <= 40; ++step) {
    // Changed between two waits while streaming: frame 34 itself must come out mirrored, which is
    // why the expected value below turns at the same step.
    if (step == 34) {
      for (xn::Generator* g : std::initializer_list<xn::Generator*>{&depth, &image, &ir})
        ASSERT_EQ(g->GetMirrorCap().SetMirror(TRUE), XN_STATUS_OK);
    }
    if (step == 37) {
      // Each stream gets a different mode, and the nodes keep running through the change.
      ASSERT_EQ(depth.SetMapOutputMode(XnMapOutputMode{320, 240, 30}), XN_STATUS_OK);
      ASSERT_EQ(image.SetMapOutputMode(XnMapOutputMode{1280, 1024, 15}), XN_STATUS_OK);
      ASSERT_EQ(ir.SetMapOutputMode(XnMapOutputMode{320, 240, 60}), XN_STATUS_OK);
    }
    ASSERT_EQ(sim.context.WaitAndUpdateAll(), XN_STATUS_OK);
    const bool mirror = step >= 34;
    xn::DepthMetaData dmd;
    xn::ImageMetaData imd;
    xn::IRMetaData irmd;
    depth.GetMetaData(dmd);
    image.GetMetaData(imd);
    ir.GetMetaData(irmd);
    // Frame numbering must go on across the mirror and mode changes. Colour and IR are compared by
    // the ID in their own metadata instead.
    ASSERT_EQ(dmd.FrameID(), XnUInt32(step));
    ASSERT_EQ(depthMismatches(dmd, viewOf(sensor, dmd.FrameID(), dmd, mirror, 0.0)), 0) << "frame " << step;
    ASSERT_EQ(colorMismatches(imd, viewOf(sensor, imd.FrameID(), imd, mirror, rgbd_sim::kColorCameraOffsetMm)), 0) << "frame " << step;
    ASSERT_EQ(irMismatches(irmd, viewOf(sensor, irmd.FrameID(), irmd, mirror, 0.0)), 0) << "frame " << step;
  }
}

TEST(Frames, ViewPointOfTheOwnColourCameraChangesTheDepthMap) {
  SimContext sim(2);
  xn::DepthGenerator depth;
  xn::ImageGenerator image, otherImage;
  ASSERT_EQ(createEntry(sim.context, XN_NODE_TYPE_DEPTH, 0, depth), XN_STATUS_OK);
  ASSERT_EQ(createEntry(sim.context, XN_NODE_TYPE_IMAGE, 0, image), XN_STATUS_OK);
  ASSERT_EQ(createEntry(sim.context, XN_NODE_TYPE_IMAGE, 2, otherImage), XN_STATUS_OK);  // sensor 1 (entry 0 exists)
  ASSERT_TRUE(depth.IsCapabilitySupported(XN_CAPABILITY_ALTERNATIVE_VIEW_POINT));
  xn::AlternativeViewPointCapability viewPoint = depth.GetAlternativeViewPointCap();
  EXPECT_TRUE(viewPoint.IsViewPointSupported(image));
  EXPECT_FALSE(viewPoint.IsViewPointSupported(otherImage));
  EXPECT_NE(viewPoint.SetViewPoint(otherImage), XN_STATUS_OK);

  ASSERT_EQ(depth.StartGenerating(), XN_STATUS_OK);
  // One frame is taken from the depth camera's own origin first, so the later change has to
  // replace pixels that were already rendered.
  ASSERT_EQ(sim.context.WaitOneUpdateAll(depth), XN_STATUS_OK);
  ASSERT_EQ(viewPoint.SetViewPoint(image), XN_STATUS_OK);
  EXPECT_TRUE(viewPoint.IsViewPointAs(image));
  // The metadata describes the last latched frame, so a new viewpoint can be seen only after
  // another update.
  ASSERT_EQ(sim.context.WaitOneUpdateAll(depth), XN_STATUS_OK);
  xn::DepthMetaData md;
  depth.GetMetaData(md);
  EXPECT_EQ(depthMismatches(md, viewOf(0, md.FrameID(), md, false, rgbd_sim::kColorCameraOffsetMm)), 0);
  // The map must also differ from the unshifted view, or a viewpoint without effect could go
  // unnoticed.
  EXPECT_GT(depthMismatches(md, viewOf(0, md.FrameID(), md, false, 0.0)), 100);

  // The way back matters too: the next frame must match origin 0 again, with nothing left from the
  // shifted view.
  ASSERT_EQ(viewPoint.ResetViewPoint(), XN_STATUS_OK);
  ASSERT_EQ(sim.context.WaitOneUpdateAll(depth), XN_STATUS_OK);
  depth.GetMetaData(md);
  EXPECT_EQ(depthMismatches(md, viewOf(0, md.FrameID(), md, false, 0.0)), 0);
}

}  // namespace
