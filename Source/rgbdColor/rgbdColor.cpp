// SPDX-License-Identifier: BSD-3-Clause
// rgbdColor: the colour image and the depth map that the last rgbdSync latched, in the host's
// column-major layout.
//   [rgb, depth] = rgbdColor(handle)
#include "frame_output.hpp"
#include "host.hpp"
#include "sensor_handle.hpp"

using namespace rgbd;

RGBD_PLUGIN(rgbdColor) {
  call.require_args(1, 1);
  call.require_outputs(2);
  const DecodedHandle handle = decode_live_handle(call.arg(0));
  const SensorObjects& o = handle.objects;
  const XnNodeHandle image_node = node_of(o.image);
  const XnNodeHandle depth_node = node_of(o.depth);

  // Both maps or neither: a sensor without one of the two nodes gets zeros for both.
  const bool available = handle.context_initialised && handle.nodes.image && handle.nodes.depth &&
                         image_node != nullptr && depth_node != nullptr;
  Frame colour, depth;
  if (available) {
    xnGetImageMetaData(image_node, o.image_md->GetUnderlying());
    xnGetDepthMetaData(depth_node, o.depth_md->GetUnderlying());
    colour = colour_frame(*o.image_md);
    depth = u16_frame(*o.depth_md);
  }

  call.set_output(0, colour_output(colour));
  if (call.nargout() >= 2) call.set_output(1, u16_output(depth));
}
