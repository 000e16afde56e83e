// SPDX-License-Identifier: BSD-3-Clause
// The conversions as the plug-ins made them before their working memory was kept: two working
// arrays of the map's exact size, allocated for each call, all points in one OpenNI call. The
// benchmarks measure against it and the tests compare the plug-ins' results with it.
#pragma once

#include "kernels/point_conversion.hpp"

#include <XnOpenNI.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace rgbd::per_call {

using PointArray = std::unique_ptr<XnPoint3D[]>;
inline PointArray allocate_points(std::size_t n) { return PointArray(new XnPoint3D[n]); }

// Leaves the planes as they are (the host's zeros) when OpenNI refuses the conversion.
inline bool depth_to_real_world(XnNodeHandle node, const std::uint16_t* depth, std::size_t rows, std::size_t n,
                                float* planes) {
  const PointArray projective = allocate_points(n);
  const PointArray real_world = allocate_points(n);
  fill_projective_from_depth(depth, rows, n / rows, projective.get());
  if (xnConvertProjectiveToRealWorld(node, static_cast<XnUInt32>(n), projective.get(), real_world.get()) !=
      XN_STATUS_OK) {
    return false;
  }
  write_points_to_planes(real_world.get(), n, planes);
  return true;
}

inline bool real_world_to_projective(XnNodeHandle node, const float* planes, std::size_t n,
                                     std::uint16_t* projective_planes) {
  const PointArray real_world = allocate_points(n);
  const PointArray projective = allocate_points(n);
  fill_points_from_planes(planes, n, real_world.get());
  if (xnConvertRealWorldToProjective(node, static_cast<XnUInt32>(n), real_world.get(), projective.get()) !=
      XN_STATUS_OK) {
    return false;
  }
  write_projective_to_planes(projective.get(), n, projective_planes);
  return true;
}

}  // namespace rgbd::per_call
