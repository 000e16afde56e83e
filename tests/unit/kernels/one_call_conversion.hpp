// SPDX-License-Identifier: BSD-3-Clause
// The conversion tests' reference: every point of a host map through one OpenNI call, the results
// laid out as the plug-ins lay them out.
#pragma once

#include <XnOpenNI.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kernels/point_conversion.hpp"

namespace rgbd_test {

// Real-world planes of a depth map of `rows` rows (host order); all zero when OpenNI refuses.
inline std::vector<float> one_call_real_world(XnNodeHandle node, const std::vector<std::uint16_t>& depth,
                                              std::size_t rows) {
  const std::size_t n = depth.size();
  std::vector<XnPoint3D> projective(n), real_world(n);
  for (std::size_t k = 0; k < n; ++k) projective[k] = XnPoint3D{float(k / rows), float(k % rows), float(depth[k])};
  std::vector<float> planes(3 * n, 0.0f);
  if (xnConvertProjectiveToRealWorld(node, XnUInt32(n), projective.data(), real_world.data()) != XN_STATUS_OK) {
    return planes;
  }
  for (std::size_t k = 0; k < n; ++k) {
    planes[k] = real_world[k].X;
    planes[n + k] = real_world[k].Y;
    planes[2 * n + k] = real_world[k].Z;
  }
  return planes;
}

// Projective planes of three real-world planes, stored by projective_to_u16; all zero when
// OpenNI refuses.
inline std::vector<std::uint16_t> one_call_projective(XnNodeHandle node, const std::vector<float>& planes) {
  const std::size_t n = planes.size() / 3;
  std::vector<XnPoint3D> real_world(n), projective(n);
  for (std::size_t k = 0; k < n; ++k) real_world[k] = XnPoint3D{planes[k], planes[n + k], planes[2 * n + k]};
  std::vector<std::uint16_t> out(3 * n, 0);
  if (xnConvertRealWorldToProjective(node, XnUInt32(n), real_world.data(), projective.data()) != XN_STATUS_OK) {
    return out;
  }
  for (std::size_t k = 0; k < n; ++k) {
    out[k] = rgbd::projective_to_u16(projective[k].X);
    out[n + k] = rgbd::projective_to_u16(projective[k].Y);
    out[2 * n + k] = rgbd::projective_to_u16(projective[k].Z);
  }
  return out;
}

template <class T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

}  // namespace rgbd_test
