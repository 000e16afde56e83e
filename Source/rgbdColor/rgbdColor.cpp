// SPDX-License-Identifier: BSD-3-Clause
// rgbdColor: the colour image and the depth map that the last rgbdSync latched, in the host's
// column-major layout.
//   [rgb, depth] = rgbdColor(handle)
#include "host/frame_output.hpp"
#include "host/host.hpp"
#include "host/sensor_handle.hpp"

using namespace rgbd;

RGBD_PLUGIN(rgbdColor) {
  call.require_args(1, 1);
  call.require_outputs(2);
  const DecodedHandle handle = decode_live_handle(call.arg(0));

  // Both maps or neither: a sensor without one of the two nodes gets zeros for both.
  const bool available = handle.context_initialised && handle.nodes.image && handle.nodes.depth;
  Frame colour, depth;
  if (available) {
    const LatchedFrame image_frame = runtime::latched_frame(handle.objects, kImageStream);
    const LatchedFrame depth_frame = runtime::latched_frame(handle.objects, kDepthStream);
    if (image_frame.present && depth_frame.present) {
      colour = colour_frame(image_frame);
      depth = u16_frame(depth_frame);
    }
  }

  call.set_output(0, colour_output(colour));
  if (call.nargout() >= 2) call.set_output(1, u16_output(depth));
}
