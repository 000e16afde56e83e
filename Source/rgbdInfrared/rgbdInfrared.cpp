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

    plhs[0] = u16_output(ir);
    if (nlhs >= 2) plhs[1] = u16_output(depth);
  });
}
