// SPDX-License-Identifier: BSD-3-Clause
// rgbdColor: the colour image and the depth map that the last rgbdSync latched, in the host's
// column-major layout.
//   [rgb, depth] = rgbdColor(handle)
#include "frame_output.hpp"
#include "mex_glue.hpp"
#include "sensor_handle.hpp"

using namespace rgbd;

namespace {
constexpr const char* kFunction = "rgbdColor";
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  run_plugin([&] {
    require_arg_count(kFunction, nrhs, 1, 1);
    require_output_count(kFunction, nlhs, 2);
    const DecodedHandle handle = decode_live_handle(kFunction, prhs[0]);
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

    plhs[0] = colour_output(colour);
    if (nlhs >= 2) plhs[1] = u16_output(depth);
  });
}
