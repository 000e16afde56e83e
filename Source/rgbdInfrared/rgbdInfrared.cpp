// SPDX-License-Identifier: BSD-3-Clause
// rgbdInfrared: the infrared map and, on request, the depth map that the last rgbdSync latched, in
// the host's column-major layout.
//   ir = rgbdInfrared(handle)
//   [ir, depth] = rgbdInfrared(handle)
#include "frame_output.hpp"
#include "mex_glue.hpp"
#include "sensor_handle.hpp"

using namespace rgbd;

namespace {
constexpr const char* kFunction = "rgbdInfrared";
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  run_plugin([&] {
    require_arg_count(kFunction, nrhs, 1, 1);
    require_output_count(kFunction, nlhs, 2);
    const DecodedHandle handle = decode_live_handle(kFunction, prhs[0]);
    // Each stream has its own gate.
    Frame ir, depth;
    if (handle.context_initialised && handle.nodes.ir) {
      const LatchedFrame frame = runtime::latched_frame(handle.objects, kIrStream);
      if (frame.present) ir = u16_frame(frame);
    }
    if (handle.context_initialised && handle.nodes.depth && nlhs >= 2) {
      const LatchedFrame frame = runtime::latched_frame(handle.objects, kDepthStream);
      if (frame.present) depth = u16_frame(frame);
    }

    plhs[0] = u16_output(ir);
    if (nlhs >= 2) plhs[1] = u16_output(depth);
  });
}
