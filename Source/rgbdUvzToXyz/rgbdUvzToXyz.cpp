// SPDX-License-Identifier: BSD-3-Clause
// rgbdUvzToXyz: turns a depth map into a map of real-world points through the sensor's depth node.
//   xyz = rgbdUvzToXyz(handle, depth)
// Element (r, c) of the M-by-N uint16 depth map is the projective point (c, r, depth); all points
// go through OpenNI's conversion, and the M-by-N-by-3 single result holds their X, Y and Z planes.
// The points pass through a fixed block of working memory kept while the plug-in is loaded.
#include <XnCppWrapper.h>

#include <cstdint>

#include "context_guard.hpp"
#include "conversion_block.hpp"
#include "mex_glue.hpp"
#include "sensor_handle.hpp"

using namespace rgbd;

namespace {

constexpr const char* kFunction = "rgbdUvzToXyz";

// Kept between calls and released with the plug-in: no call takes fresh memory for its points.
PointBlock working_points;

// The depth map must be real uint16, so that its data are exactly M*N 16-bit depths.
void require_depth_map(const mxArray* map) {
  if (!mxIsUint16(map) || mxIsComplex(map)) {
    throw Error("rgbd:invalidDepthMap",
                "the depth map must be a real uint16 array, as rgbdColor and rgbdInfrared return it. "
                "See its help text.");
  }
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  run_plugin([&] {
    require_arg_count(kFunction, nrhs, 2, 2);
    require_output_count(kFunction, nlhs, 1);
    const DecodedHandle handle = decode_live_handle(kFunction, prhs[0]);
    const ContextGuard guard(handle.objects);  // never during an update by the acquisition thread
    const mxArray* map = prhs[1];
    require_depth_map(map);

    // N counts every column the host sees: the product of all dimensions after the first.
    const std::size_t rows = mxGetM(map);
    const std::size_t columns = mxGetN(map);
    const std::size_t n = rows * columns;

    // Without a depth node the output stays zero; a conversion writes every element (zeros when
    // OpenNI refuses it), so its output needs no zero-fill first.
    const XnNodeHandle depth_node = node_of(handle.objects.depth);
    const bool converts = handle.context_initialised && handle.nodes.depth && depth_node != nullptr && n > 0;
    const mwSize dims[3] = {static_cast<mwSize>(rows), static_cast<mwSize>(columns), 3};
    plhs[0] = new_numeric_output(3, dims, mxSINGLE_CLASS, converts);
    if (!converts) return;

    depth_to_real_world(depth_node, working_points, static_cast<const std::uint16_t*>(mxGetData(map)), rows, n,
                        static_cast<float*>(mxGetData(plhs[0])));
  });
}
