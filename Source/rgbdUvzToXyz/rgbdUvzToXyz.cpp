// rgbdUvzToXyz: turns a depth map into a map of real-world points through the sensor's depth node.
//   xyz = rgbdUvzToXyz(handle, depth)
// Element (r, c) of the M-by-N uint16 depth map is the projective point (c, r, depth); all points
// go to OpenNI in one conversion, and the M-by-N-by-3 single result holds their X, Y and Z planes.
#include <XnCppWrapper.h>

#include <cstdint>
#include <limits>

#include "mex_glue.hpp"
#include "point_conversion.hpp"
#include "sensor_handle.hpp"

using namespace rgbd;

namespace {

constexpr const char* kFunction = "rgbdUvzToXyz";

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
    const mxArray* map = prhs[1];
    require_depth_map(map);

    // N counts every column the host sees: the product of all dimensions after the first.
    const std::size_t rows = mxGetM(map);
    const std::size_t columns = mxGetN(map);
    const std::size_t n = rows * columns;
    if (n > std::numeric_limits<XnUInt32>::max()) {
      throw Error("rgbd:invalidDepthMap", "the depth map has more points than one conversion can take.");
    }

    const mwSize dims[3] = {static_cast<mwSize>(rows), static_cast<mwSize>(columns), 3};
    plhs[0] = mxCreateNumericArray(3, dims, mxSINGLE_CLASS, mxREAL);  // zero-filled

    const XnNodeHandle depth_node = node_of(handle.objects.depth);
    if (!handle.context_initialised || !handle.nodes.depth || depth_node == nullptr || n == 0) return;

    const PointArray projective = allocate_points(n);
    const PointArray real_world = allocate_points(n);
    fill_projective_from_depth(static_cast<const std::uint16_t*>(mxGetData(map)), rows, columns, projective.get());
    if (xnConvertProjectiveToRealWorld(depth_node, static_cast<XnUInt32>(n), projective.get(), real_world.get()) !=
        XN_STATUS_OK) {
      return;  // a failed conversion leaves the zeros
    }
    write_points_to_planes(real_world.get(), n, static_cast<float*>(mxGetData(plhs[0])));
  });
}
