// SPDX-License-Identifier: BSD-3-Clause
// The conversion plug-ins' working memory: one fixed block of points that every map passes through
// piece by piece, kept for as long as the plug-in is loaded.
//
// A whole map's working arrays (24 bytes per point) would be fresh memory from the system on every
// call: the C library hands blocks that large back at free, so each call pays a page fault per 4 KiB
// and then streams the arrays through main memory. A block of a few thousand points stays in the
// core's cache and is never given back, so steady calls take no page fault for it. OpenNI converts
// each point on its own (from the depth node's field of view and resolution), so converting a map
// block by block gives the same points bit for bit as converting it in one call.
#pragma once

#include <XnOpenNI.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "kernels/point_conversion.hpp"

namespace rgbd {

// Points per block: both arrays of a block together take 24 * kBlockPoints bytes (96 KiB).
constexpr std::size_t kBlockPoints = 4096;

struct PointBlock {
  XnPoint3D input[kBlockPoints];
  XnPoint3D output[kBlockPoints];
};

// Converts points 0 .. n-1 block by block: fill(first, count, input) puts points first ..
// first+count-1 into the block, convert(count, input, output) is the OpenNI conversion, and
// write(first, count, output) stores the converted points. Stops at the first conversion that
// fails and returns false; what earlier blocks wrote stays written, for the caller to clear.
template <class Fill, class Convert, class Write>
bool convert_in_blocks(PointBlock& block, std::size_t n, Fill&& fill, Convert&& convert, Write&& write) {
  for (std::size_t first = 0; first < n; first += kBlockPoints) {
    const std::size_t count = std::min(kBlockPoints, n - first);
    fill(first, count, block.input);
    if (convert(static_cast<XnUInt32>(count), block.input, block.output) != XN_STATUS_OK) return false;
    write(first, count, block.output);
  }
  return true;
}

// Depth map of `rows` rows and n/rows columns (host order) to three real-world planes of n floats.
// Returns false, with the planes all zero, when OpenNI refuses the conversion.
inline bool depth_to_real_world(XnNodeHandle depth_node, PointBlock& block, const std::uint16_t* depth,
                                std::size_t rows, std::size_t n, float* planes) {
  const bool converted = convert_in_blocks(
      block, n,
      [&](std::size_t first, std::size_t count, XnPoint3D* in) {
        fill_projective_from_depth(depth, rows, first, count, in);
      },
      [&](XnUInt32 count, const XnPoint3D* in, XnPoint3D* out) {
        return xnConvertProjectiveToRealWorld(depth_node, count, in, out);
      },
      [&](std::size_t first, std::size_t count, const XnPoint3D* out) {
        write_points_to_planes(out, n, first, count, planes);
      });
  if (!converted) std::fill(planes, planes + 3 * n, 0.0f);
  return converted;
}

// Three real-world planes of n floats to three uint16 planes of projective points, stored by
// projective_to_u16. Returns false, with the output all zero, when OpenNI refuses the conversion.
inline bool real_world_to_projective(XnNodeHandle depth_node, PointBlock& block, const float* planes,
                                     std::size_t n, std::uint16_t* projective) {
  const bool converted = convert_in_blocks(
      block, n,
      [&](std::size_t first, std::size_t count, XnPoint3D* in) {
        fill_points_from_planes(planes, n, first, count, in);
      },
      [&](XnUInt32 count, const XnPoint3D* in, XnPoint3D* out) {
        return xnConvertRealWorldToProjective(depth_node, count, in, out);
      },
      [&](std::size_t first, std::size_t count, const XnPoint3D* out) {
        write_projective_to_planes(out, n, first, count, projective);
      });
  if (!converted) std::fill(projective, projective + 3 * n, std::uint16_t{0});
  return converted;
}

}  // namespace rgbd
