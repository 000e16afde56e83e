// The host-free half of rgbdUvzToXyz and rgbdXyzToUvz: filling OpenNI's point arrays from host
// maps and writing the converted points back as host planes.
//
// A host map of M rows and N columns stands for n = M*N points in column-major order: point
// k = c*M + r is the element at row r, column c. Planes are n values each, X then Y then Z. Every
// pass is one sequential sweep in that order, so that the plug-in's share stays small next to the
// conversion itself.
#pragma once

#include <XnTypes.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace rgbd {

// Working array of n points, allocated at its exact size; throws std::bad_alloc when it cannot be
// had (the host then reports out of memory). Left uninitialised: every point is written before use.
using PointArray = std::unique_ptr<XnPoint3D[]>;
inline PointArray allocate_points(std::size_t n) { return PointArray(new XnPoint3D[n]); }

// Projective points of a depth map: point k = (column, row, depth of element k).
inline void fill_projective_from_depth(const std::uint16_t* depth, std::size_t rows, std::size_t columns,
                                       XnPoint3D* points) {
  for (std::size_t c = 0; c < columns; ++c) {
    const float x = static_cast<float>(c);
    for (std::size_t r = 0; r < rows; ++r) {
      XnPoint3D& p = points[c * rows + r];
      p.X = x;
      p.Y = static_cast<float>(r);
      p.Z = depth[c * rows + r];  // every 16-bit value is exact as a float
    }
  }
}

// Points from three planes of n floats: point k = (x[k], y[k], z[k]).
inline void fill_points_from_planes(const float* planes, std::size_t n, XnPoint3D* points) {
  const float* x = planes;
  const float* y = planes + n;
  const float* z = planes + 2 * n;
  for (std::size_t k = 0; k < n; ++k) points[k] = XnPoint3D{x[k], y[k], z[k]};
}

// Real-world points to three planes of n floats, copied bit for bit.
inline void write_points_to_planes(const XnPoint3D* points, std::size_t n, float* planes) {
  float* x = planes;
  float* y = planes + n;
  float* z = planes + 2 * n;
  for (std::size_t k = 0; k < n; ++k) {
    x[k] = points[k].X;
    y[k] = points[k].Y;
    z[k] = points[k].Z;
  }
}

// A projective coordinate as stored in a uint16 plane: truncated toward zero to a signed 64-bit
// integer, of which the low 16 bits are kept (-1 stores 65535). NaN, infinities and values whose
// truncation does not fit 64 bits store 0. The range is tested before converting, because
// converting an out-of-range float to an integer is undefined.
inline std::uint16_t projective_to_u16(float value) {
  constexpr float kTwoTo63 = 9223372036854775808.0f;  // exact as a float
  if (!(value >= -kTwoTo63 && value < kTwoTo63)) return 0;  // NaN fails both comparisons
  return static_cast<std::uint16_t>(static_cast<std::int64_t>(value));
}

// Projective points to three uint16 planes of n values by projective_to_u16.
inline void write_projective_to_planes(const XnPoint3D* points, std::size_t n, std::uint16_t* planes) {
  std::uint16_t* x = planes;
  std::uint16_t* y = planes + n;
  std::uint16_t* z = planes + 2 * n;
  for (std::size_t k = 0; k < n; ++k) {
    x[k] = projective_to_u16(points[k].X);
    y[k] = projective_to_u16(points[k].Y);
    z[k] = projective_to_u16(points[k].Z);
  }
}

}  // namespace rgbd
