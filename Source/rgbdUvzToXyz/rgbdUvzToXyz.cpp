// SPDX-License-Identifier: BSD-3-Clause
// rgbdUvzToXyz: turns a depth map into a map of real-world points through the sensor's depth node.
//   xyz = rgbdUvzToXyz(handle, depth)
// Element (r, c) of the M-by-N uint16 depth map is the projective point (c, r, depth); the
// M-by-N-by-3 single result holds their real-world X, Y and Z planes. The toolbox's own kernel
// computes them straight into the result from the depth node's field of view and resolution, on a
// node where it gives what OpenNI's conversion gives; elsewhere the points go through OpenNI's
// conversion, by a fixed block of working memory kept while the plug-in is loaded.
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

// The depth map must be real uint16, so that its data are exactly M*N 16-bit depths.
void require_depth_map(const host::Arg& map) {
  if (map.type() != host::Type::kUint16 || map.is_complex()) {
    throw Error("rgbd:invalidDepthMap",
                "the depth map must be a real uint16 array, as rgbdColor and rgbdInfrared return it. "
                "See its help text.");
  }
}

}  // namespace

RGBD_PLUGIN(rgbdUvzToXyz) {
  call.require_args(2, 2);
  call.require_outputs(1);
  const DecodedHandle handle = decode_live_handle(call.arg(0));
  const host::Arg map = call.arg(1);
  require_depth_map(map);

  // N counts every column the host sees: the product of all dimensions after the first.
  const std::size_t rows = map.rows();
  const std::size_t columns = map.columns();
  const std::size_t n = rows * columns;

  // Without a depth node the output stays zero; a conversion writes every element (zeros when
  // OpenNI refuses it), so its output needs no zero-fill first.
  const XnNodeHandle depth_node = node_of(handle.objects.depth);
  const bool converts = handle.context_initialised && handle.nodes.depth && depth_node != nullptr && n > 0;
  host::Numeric<float> xyz = host::numeric<float>({rows, columns, 3}, converts);
  call.set_output(0, xyz.value);
  if (!converts) return;

  const auto* depth = static_cast<const std::uint16_t*>(map.data());
  DepthProjection projection;
  if (runtime::own_conversion(handle.objects, &projection)) {
    depth_to_real_world_own(projection, depth, rows, n, xyz.data);
  } else {
    serialised(handle.objects, [&] { depth_to_real_world(depth_node, working_points, depth, rows, n, xyz.data); });
  }
}
