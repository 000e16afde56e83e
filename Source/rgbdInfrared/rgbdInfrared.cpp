// SPDX-License-Identifier: BSD-3-Clause
// rgbdInfrared: the infrared map and, on request, the depth map that the last rgbdSync latched, in
// the host's column-major layout.
//   ir = rgbdInfrared(handle)
//   [ir, depth] = rgbdInfrared(handle)
#include "frame_output.hpp"
#include "host.hpp"
#include "sensor_handle.hpp"

using namespace rgbd;

RGBD_PLUGIN(rgbdInfrared) {
  call.require_args(1, 1);
  call.require_outputs(2);
  const DecodedHandle handle = decode_live_handle(call.arg(0));
  const SensorObjects& o = handle.objects;
  const XnNodeHandle ir_node = node_of(o.ir);
  const XnNodeHandle depth_node = node_of(o.depth);

  // Each stream has its own gate. The depth metadata is refreshed even when only the IR map is
  // asked for, so that it always describes the latched frame.
  Frame ir, depth;
  if (handle.context_initialised && handle.nodes.ir && ir_node != nullptr) {
    xnGetIRMetaData(ir_node, o.ir_md->GetUnderlying());
    ir = u16_frame(*o.ir_md);
  }
  if (handle.context_initialised && handle.nodes.depth && depth_node != nullptr) {
    xnGetDepthMetaData(depth_node, o.depth_md->GetUnderlying());
    depth = u16_frame(*o.depth_md);
  }

  call.set_output(0, u16_output(ir));
  if (call.nargout() >= 2) call.set_output(1, u16_output(depth));
}
