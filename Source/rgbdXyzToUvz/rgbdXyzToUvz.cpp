// SPDX-License-Identifier: BSD-3-Clause
// rgbdXyzToUvz: projects a map of real-world points into image coordinates through the sensor's
// depth node.
//   uvz = rgbdXyzToUvz(handle, xyz)
// The M-by-N-by-3 single map (X, Y, Z planes, as rgbdUvzToXyz returns it) or an n-by-3 single list
// of points (one point per row) is projected; the uint16 result has the input's shape and holds
// each point's column, row and depth, truncated toward zero and kept modulo 65536. The toolbox's
// own kernel projects straight into the result from the depth node's field of view and
// resolution, on a node where it gives what OpenNI's conversion gives; elsewhere the points go
// through OpenNI's conversion, by a fixed block of working memory kept while the plug-in is loaded.
#include <XnCppWrapper.h>

#include <cstdint>

#include "kernels/conversion_block.hpp"
#include "kernels/depth_projection.hpp"
#include "runtime/conversion_choice.hpp"
#include "host/host.hpp"
#include "host/sensor_handle.hpp"
#include "runtime/serialised.hpp"

using namespace rgbd;

namespace {

// Kept between calls and released with the plug-in: no call takes fresh memory for its points.
PointBlock working_points;

// The number of points of the input, stored as three planes of n floats. Both accepted shapes keep
// that layout: an M-by-N-by-3 map (n = M*N) and an n-by-3 list, whose columns are the planes.
std::size_t require_points(const host::Arg& points) {
  if (points.type() != host::Type::kSingle || points.is_complex()) {
    throw Error("rgbd:invalidPointMap",
                "the points must be a real single array, as rgbdUvzToXyz returns it. See its help text.");
  }
  const std::vector<std::size_t> dims = points.dims();
  const std::size_t ndims = dims.size();
  if (ndims == 3 && dims[2] == 3) return static_cast<std::size_t>(dims[0]) * static_cast<std::size_t>(dims[1]);
  if (ndims == 2 && dims[1] == 3) return static_cast<std::size_t>(dims[0]);
  throw Error("rgbd:invalidPointMap",
              "the points must be an M-by-N-by-3 map (X, Y and Z planes) or an n-by-3 list (one point per "
              "row). See its help text.");
}

}  // namespace

RGBD_PLUGIN(rgbdXyzToUvz) {
  call.require_args(2, 2);
  call.require_outputs(1);
  const DecodedHandle handle = decode_live_handle(call.arg(0));
  const host::Arg points = call.arg(1);
  const std::size_t n = require_points(points);

  // The result takes the input's shape: [M, N, 3] or [n, 3]. Without a depth node it stays zero;
  // a conversion writes every element (zeros when OpenNI refuses it), so its output needs no
  // zero-fill first.
  const XnNodeHandle depth_node = node_of(handle.objects.depth);
  const bool converts = handle.context_initialised && handle.nodes.depth && depth_node != nullptr && n > 0;
  host::Numeric<std::uint16_t> uvz = host::numeric<std::uint16_t>(points.dims(), converts);
  call.set_output(0, uvz.value);
  if (!converts) return;

  const auto* planes = static_cast<const float*>(points.data());
  DepthProjection projection;
  if (runtime::own_conversion(handle.objects, &projection)) {
    real_world_to_projective_own(projection, planes, n, uvz.data);
  } else {
    serialised(handle.objects, [&] { real_world_to_projective(depth_node, working_points, planes, n, uvz.data); });
  }
}
