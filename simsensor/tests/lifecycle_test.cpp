// SPDX-License-Identifier: BSD-3-Clause
// Context lifetime and waits with paced frames.
#include "sim_context.hpp"

using namespace rgbd_sim_test;

namespace {

// Paced worker threads must stop before their nodes go away, at every shutdown.
TEST(Lifecycle, RepeatedInitAndShutdownWhileStreaming) {
  for (int cycle = 0; cycle < 10; ++cycle) {
    SimContext sim(2, "paced", "");
    ASSERT_EQ(sim.status, XN_STATUS_OK);
    xn::DepthGenerator depth;
    xn::ImageGenerator image;
    xn::IRGenerator ir;
    xn::UserGenerator user;
    ASSERT_EQ(createEntry(sim.context, XN_NODE_TYPE_DEPTH, 0, depth), XN_STATUS_OK);
    ASSERT_EQ(createEntry(sim.context, XN_NODE_TYPE_IMAGE, 0, image), XN_STATUS_OK);
    ASSERT_EQ(createEntry(sim.context, XN_NODE_TYPE_IR, 0, ir), XN_STATUS_OK);
    ASSERT_EQ(user.Create(sim.context), XN_STATUS_OK);
    ASSERT_EQ(sim.context.StartGeneratingAll(), XN_STATUS_OK);
    ASSERT_EQ(sim.context.WaitAndUpdateAll(), XN_STATUS_OK);
    EXPECT_GE(depth.GetFrameID(), 1u);
  }
}

// OpenNI's WaitAndUpdateAll waits for every generator, started or not: stopped ones must not
// make it time out.
TEST(Lifecycle, StoppedGeneratorsDoNotBlockWaitAndUpdateAll) {
  SimContext sim(1, "paced", "");
  xn::DepthGenerator depth;
  xn::ImageGenerator image;
  xn::IRGenerator ir;
  ASSERT_EQ(depth.Create(sim.context), XN_STATUS_OK);
  ASSERT_EQ(image.Create(sim.context), XN_STATUS_OK);
  ASSERT_EQ(ir.Create(sim.context), XN_STATUS_OK);
  xn::HandsGenerator hands;
  ASSERT_EQ(hands.Create(sim.context), XN_STATUS_OK);
  ASSERT_EQ(depth.StartGenerating(), XN_STATUS_OK);
  for (XnUInt32 last = 0, k = 0; k < 3; ++k) {
    ASSERT_EQ(sim.context.WaitAndUpdateAll(), XN_STATUS_OK);
    EXPECT_GT(depth.GetFrameID(), last);  // paced frame IDs skip the frames a late reader missed
    last = depth.GetFrameID();
    EXPECT_EQ(ir.GetFrameID(), 0u);
  }
  ir.StartGenerating();
  ASSERT_EQ(sim.context.WaitAndUpdateAll(), XN_STATUS_OK);
  ir.StopGenerating();
  ASSERT_EQ(sim.context.WaitAndUpdateAll(), XN_STATUS_OK);
  EXPECT_GE(ir.GetFrameID(), 1u);
}

}  // namespace
