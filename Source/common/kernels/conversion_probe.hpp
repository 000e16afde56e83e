// SPDX-License-Identifier: BSD-3-Clause
// Whether the toolbox's own conversions (depth_projection.hpp) give, bit for bit, what OpenNI's
// conversion calls give on one depth node.
//
// The own kernels follow the arithmetic of OpenNI's core, but a different build of OpenNI, or a
// driver whose field of view the core sees differently from what the node reports, could round
// otherwise. So each node is probed: a grid of points in which every column and every row of the
// node's resolution occurs, at depths from 0 to 65535, goes through both conversions both ways,
// and the own kernels are used only when every bit agrees. Real-world X depends only on a point's
// column and depth and Y only on its row and depth, so a few full rows and a few full columns
// cover every pixel position; the projective direction also gets values that no depth map gives
// (NaN, infinities, negative and tiny depths, points far outside the view).
#pragma once

#include <XnOpenNI.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "kernels/depth_projection.hpp"
#include "kernels/point_conversion.hpp"

namespace rgbd {

// OpenNI's two conversion calls; a test gives others in their place.
struct OpenNIConversions {
  XnStatus (*to_real_world)(XnNodeHandle, XnUInt32, const XnPoint3D*, XnPoint3D*) = xnConvertProjectiveToRealWorld;
  XnStatus (*to_projective)(XnNodeHandle, XnUInt32, const XnPoint3D*, XnPoint3D*) = xnConvertRealWorldToProjective;
};

namespace detail {

// Depths the probe uses, cycled through the grid's points: the ends of the range, small and
// typical values, and a spread of others from a fixed sequence.
inline std::uint16_t probe_depth(std::size_t k) {
  static constexpr std::uint16_t kSpecial[] = {0, 1, 2, 3, 255, 256, 499, 500, 1000, 1234, 2047, 4095,
                                               8191, 10000, 32767, 32768, 40000, 65534, 65535};
  constexpr std::size_t kSpecialCount = sizeof kSpecial / sizeof kSpecial[0];
  if (k % 3 == 0) return kSpecial[(k / 3) % kSpecialCount];
  std::uint32_t h = static_cast<std::uint32_t>(k) * 2654435761u;
  h ^= h >> 15;
  return static_cast<std::uint16_t>(h);
}

template <class T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// One map of `rows` rows and n/rows columns through both directions, by the own kernels and by
// OpenNI's calls; false when any bit differs or OpenNI refuses.
inline bool probe_map(XnNodeHandle node, const DepthProjection& p, const OpenNIConversions& openni,
                      const std::vector<std::uint16_t>& depth, std::size_t rows,
                      const std::vector<float>& extra_points) {
  const std::size_t map_points = depth.size();
  std::vector<XnPoint3D> input(map_points), output(map_points);
  fill_projective_from_depth(depth.data(), rows, map_points / rows, input.data());
  if (openni.to_real_world(node, XnUInt32(map_points), input.data(), output.data()) != XN_STATUS_OK) return false;
  std::vector<float> theirs(3 * map_points), ours(3 * map_points);
  write_points_to_planes(output.data(), map_points, theirs.data());
  depth_to_real_world_own(p, depth.data(), rows, map_points, ours.data());
  if (!same_bits(theirs, ours)) return false;

  // Back again: the map's real-world points, then the extra ones, as planes of n points.
  const std::size_t extra = extra_points.size() / 3;
  const std::size_t n = map_points + extra;
  std::vector<float> planes(3 * n);
  for (std::size_t plane = 0; plane < 3; ++plane) {
    std::copy_n(ours.data() + plane * map_points, map_points, planes.data() + plane * n);
    std::copy_n(extra_points.data() + plane * extra, extra, planes.data() + plane * n + map_points);
  }
  input.resize(n);
  output.resize(n);
  fill_points_from_planes(planes.data(), n, input.data());
  if (openni.to_projective(node, XnUInt32(n), input.data(), output.data()) != XN_STATUS_OK) return false;
  std::vector<std::uint16_t> their_uvz(3 * n), our_uvz(3 * n);
  write_projective_to_planes(output.data(), n, their_uvz.data());
  real_world_to_projective_own(p, planes.data(), n, our_uvz.data());
  return same_bits(their_uvz, our_uvz);
}

// Real-world points no depth map gives, as three planes: every pairing of the special values
// below as X and Z (Y takes them in another order), so that signs, zeros, NaN and infinities
// meet in each position.
inline std::vector<float> unusual_points() {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.7f, 1e-30f, -1e-40f, 123.456f, -2500.25f, 65535.0f,
                          65536.5f, 1e7f, -3e9f, 1e20f, -1e38f, 3.4e38f, inf, -inf, nan};
  constexpr std::size_t count = sizeof values / sizeof values[0];
  const std::size_t n = count * count;
  std::vector<float> planes(3 * n);
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = 0; j < count; ++j) {
      const std::size_t k = i * count + j;
      planes[k] = values[i];
      planes[n + k] = values[(i + 7 * j) % count];
      planes[2 * n + k] = values[j];
    }
  }
  return planes;
}

}  // namespace detail

// True when the own kernels give what OpenNI's calls give on this node for projection p (which
// read_depth_projection read from it): a few full columns, a few full rows, and unusual points.
inline bool own_conversions_match(XnNodeHandle node, const DepthProjection& p,
                                  const OpenNIConversions& openni = OpenNIConversions{}) {
  constexpr std::size_t kLines = 8;
  const std::size_t width = p.x_res, height = p.y_res;
  if (width == 0 || height == 0) return false;
  // kLines columns of full height, then kLines rows of full width (a map of kLines rows); both
  // reach a little beyond the node's resolution, as a larger map given by the caller does.
  std::vector<std::uint16_t> columns((height + kLines) * kLines), rows(kLines * (width + kLines));
  for (std::size_t k = 0; k < columns.size(); ++k) columns[k] = detail::probe_depth(k);
  for (std::size_t k = 0; k < rows.size(); ++k) rows[k] = detail::probe_depth(k + columns.size());
  const std::vector<float> unusual = detail::unusual_points();
  return detail::probe_map(node, p, openni, columns, height + kLines, unusual) &&
         detail::probe_map(node, p, openni, rows, kLines, {});
}

}  // namespace rgbd
