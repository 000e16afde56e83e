// SPDX-License-Identifier: BSD-3-Clause
// rgbdInfrared: the infrared map and, on request, the depth map that the last rgbdSync latched, in
// the host's column-major layout.
//   ir = rgbdInfrared(handle)
//   [ir, depth] = rgbdInfrared(handle)
#include "host/frame_output.hpp"
#include "host/host.hpp"
#include "host/sensor_handle.hpp"

using namespace rgbd;

RGBD_PLUGIN(rgbdInfrared) {
  call.require_args(1, 1);
  call.require_outputs(2);
  const DecodedHandle handle = decode_live_handle(call.arg(0));

  // Each stream has its own gate.
  Frame ir, depth;
  if (handle.context_initialised && handle.nodes.ir) {
    const LatchedFrame frame = runtime::latched_frame(handle.objects, kIrStream);
    if (frame.present) ir = u16_frame(frame);
  }
  if (handle.context_initialised && handle.nodes.depth && call.nargout() >= 2) {
    const LatchedFrame frame = runtime::latched_frame(handle.objects, kDepthStream);
    if (frame.present) depth = u16_frame(frame);
  }

  call.set_output(0, u16_output(ir));
  if (call.nargout() >= 2) call.set_output(1, u16_output(depth));
}
