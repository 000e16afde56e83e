// SPDX-License-Identifier: BSD-3-Clause
// The toolbox's own conversions between a depth map's projective points and real-world points,
// from the depth node's field of view and resolution alone.
//
// OpenNI 1.x computes both conversions in its core, point by point, from the node's map output
// mode and field of view. These kernels do the same arithmetic, in the same precision and order,
// straight between the host's planes: no working array of points, and whole vectors of points at
// a time. Only the same operations in the same order give the same bits, so every expression
// below keeps OpenNI's: the division of a coordinate by the resolution in single precision, the
// products in double precision for the real-world direction, and single precision throughout the
// projective one. The plug-ins use them only for a node on which a probe found them identical to
// OpenNI's own call (conversion_probe.hpp).
//
// Host order as in point_conversion.hpp: point k = c*M + r of an M-row map is row r, column c.
#pragma once

#include <XnOpenNI.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "kernels/point_conversion.hpp"

namespace rgbd {

// What a depth node's conversions depend on.
struct DepthProjection {
  std::uint32_t x_res = 0, y_res = 0;  // the map output mode's resolution
  double hfov = 0, vfov = 0;           // the field of view, radians
  double x_to_z = 0, y_to_z = 0;       // 2 tan(fov/2): width and height of the view at depth 1

  bool same_node_state(const DepthProjection& other) const {
    return x_res == other.x_res && y_res == other.y_res && hfov == other.hfov && vfov == other.vfov;
  }
};

// The projection of a depth node as it is now; false when OpenNI cannot say.
inline bool read_depth_projection(XnNodeHandle depth_node, DepthProjection& projection) {
  XnMapOutputMode mode{};
  XnFieldOfView fov{};
  if (xnGetMapOutputMode(depth_node, &mode) != XN_STATUS_OK) return false;
  if (xnGetDepthFieldOfView(depth_node, &fov) != XN_STATUS_OK) return false;
  projection.x_res = mode.nXRes;
  projection.y_res = mode.nYRes;
  projection.hfov = fov.fHFOV;
  projection.vfov = fov.fVFOV;
  projection.x_to_z = std::tan(fov.fHFOV / 2) * 2;
  projection.y_to_z = std::tan(fov.fVFOV / 2) * 2;
  return projection.x_res != 0 && projection.y_res != 0;
}

namespace detail {

// Real-world X and Y of one projective point, as OpenNI computes them.
inline float real_world_x(const DepthProjection& p, float column, float depth) {
  const double normalised = column / static_cast<float>(p.x_res) - 0.5;
  return static_cast<float>(normalised * depth * p.x_to_z);
}
inline float real_world_y(const DepthProjection& p, float row, float depth) {
  const double normalised = 0.5 - row / static_cast<float>(p.y_res);
  return static_cast<float>(normalised * depth * p.y_to_z);
}

// The projective direction's single-precision constants.
struct ProjectiveCoefficients {
  float coeff_x, coeff_y;  // pixels per unit of X/Z and Y/Z
  float half_x, half_y;    // half the resolution, rounded down
  explicit ProjectiveCoefficients(const DepthProjection& p)
      : coeff_x(static_cast<float>(p.x_res / p.x_to_z)),
        coeff_y(static_cast<float>(p.y_res / p.y_to_z)),
        half_x(static_cast<float>(p.x_res / 2)),
        half_y(static_cast<float>(p.y_res / 2)) {}
};

// One real-world point to its stored projective coordinates, as OpenNI computes them.
inline void project_point(const ProjectiveCoefficients& c, float rx, float ry, float rz, std::uint16_t& x,
                          std::uint16_t& y, std::uint16_t& z) {
  x = projective_to_u16(c.coeff_x * rx / rz + c.half_x);
  y = projective_to_u16(c.half_y - c.coeff_y * ry / rz);
  z = projective_to_u16(rz);
}

#ifdef RGBD_HAVE_AVX2_PATH
// Rows r .. r+length-1 of one column into the three planes, eight points at a time; returns the
// number of points done (a multiple of 8). Row numbers must stay below 2^24, where floats hold
// them exactly.
__attribute__((target("avx2"))) inline std::size_t real_world_run_avx2(const DepthProjection& p, double normalised_x,
                                                                      std::size_t r, std::size_t length,
                                                                      const std::uint16_t* depth, float* x, float* y,
                                                                      float* z) {
  const __m256d nx = _mm256_set1_pd(normalised_x);
  const __m256d x_to_z = _mm256_set1_pd(p.x_to_z);
  const __m256d y_to_z = _mm256_set1_pd(p.y_to_z);
  const __m256d half = _mm256_set1_pd(0.5);
  const __m256 y_res = _mm256_set1_ps(static_cast<float>(p.y_res));
  const __m256i offsets = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  std::size_t i = 0;
  for (const std::size_t end = length / 8 * 8; i < end; i += 8) {
    const __m256i wide = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(depth + i)));
    const __m256 zf = _mm256_cvtepi32_ps(wide);
    const __m256d z_lo = _mm256_cvtepi32_pd(_mm256_castsi256_si128(wide));
    const __m256d z_hi = _mm256_cvtepi32_pd(_mm256_extracti128_si256(wide, 1));
    const __m256 rows = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(r + i)), offsets));
    const __m256 row_ratio = _mm256_div_ps(rows, y_res);
    const __m256d ny_lo = _mm256_sub_pd(half, _mm256_cvtps_pd(_mm256_castps256_ps128(row_ratio)));
    const __m256d ny_hi = _mm256_sub_pd(half, _mm256_cvtps_pd(_mm256_extractf128_ps(row_ratio, 1)));
    const __m128 x_lo = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_mul_pd(nx, z_lo), x_to_z));
    const __m128 x_hi = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_mul_pd(nx, z_hi), x_to_z));
    const __m128 y_lo = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_mul_pd(ny_lo, z_lo), y_to_z));
    const __m128 y_hi = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_mul_pd(ny_hi, z_hi), y_to_z));
    _mm256_storeu_ps(x + i, _mm256_insertf128_ps(_mm256_castps128_ps256(x_lo), x_hi, 1));
    _mm256_storeu_ps(y + i, _mm256_insertf128_ps(_mm256_castps128_ps256(y_lo), y_hi, 1));
    _mm256_storeu_ps(z + i, zf);
  }
  return i;
}

// Points k .. k+count-1 of three real-world planes into three uint16 projective planes, eight at
// a time; returns the number done (a multiple of 8).
__attribute__((target("avx2"))) inline std::size_t projective_avx2(const ProjectiveCoefficients& c, const float* rx,
                                                                  const float* ry, const float* rz,
                                                                  std::size_t count, std::uint16_t* x,
                                                                  std::uint16_t* y, std::uint16_t* z) {
  const __m256 coeff_x = _mm256_set1_ps(c.coeff_x), coeff_y = _mm256_set1_ps(c.coeff_y);
  const __m256 half_x = _mm256_set1_ps(c.half_x), half_y = _mm256_set1_ps(c.half_y);
  std::size_t k = 0;
  for (const std::size_t end = count / 8 * 8; k < end; k += 8) {
    const __m256 vz = _mm256_loadu_ps(rz + k);
    const __m256 vx = _mm256_add_ps(_mm256_div_ps(_mm256_mul_ps(coeff_x, _mm256_loadu_ps(rx + k)), vz), half_x);
    const __m256 vy = _mm256_sub_ps(half_y, _mm256_div_ps(_mm256_mul_ps(coeff_y, _mm256_loadu_ps(ry + k)), vz));
    if (!store_projective_avx2(vx, vy, vz, x + k, y + k, z + k)) {
      for (std::size_t j = k; j < k + 8; ++j) project_point(c, rx[j], ry[j], rz[j], x[j], y[j], z[j]);
    }
  }
  return k;
}
#endif

}  // namespace detail

// Depth map of `rows` rows and n/rows columns (host order) to three real-world planes of n floats,
// as OpenNI's projective-to-real-world conversion of a node with this projection gives them.
inline void depth_to_real_world_own(const DepthProjection& p, const std::uint16_t* depth, std::size_t rows,
                                    std::size_t n, float* planes) {
  float* x = planes;
  float* y = planes + n;
  float* z = planes + 2 * n;
  const std::size_t columns = rows == 0 ? 0 : n / rows;
  for (std::size_t c = 0; c < columns; ++c) {
    const std::size_t start = c * rows;
    const float column = static_cast<float>(c);
    std::size_t r = 0;
#ifdef RGBD_HAVE_AVX2_PATH
    if (detail::has_avx2() && rows <= (std::size_t{1} << 24)) {
      const double normalised_x = column / static_cast<float>(p.x_res) - 0.5;
      r = detail::real_world_run_avx2(p, normalised_x, 0, rows, depth + start, x + start, y + start, z + start);
    }
#endif
    for (; r < rows; ++r) {
      const float d = static_cast<float>(depth[start + r]);
      x[start + r] = detail::real_world_x(p, column, d);
      y[start + r] = detail::real_world_y(p, static_cast<float>(r), d);
      z[start + r] = d;
    }
  }
}

// Three real-world planes of n floats to three uint16 planes of projective points (stored by
// projective_to_u16), as OpenNI's real-world-to-projective conversion of a node with this
// projection gives them.
inline void real_world_to_projective_own(const DepthProjection& p, const float* planes, std::size_t n,
                                         std::uint16_t* projective) {
  const detail::ProjectiveCoefficients c(p);
  const float* rx = planes;
  const float* ry = planes + n;
  const float* rz = planes + 2 * n;
  std::uint16_t* x = projective;
  std::uint16_t* y = projective + n;
  std::uint16_t* z = projective + 2 * n;
  std::size_t k = 0;
#ifdef RGBD_HAVE_AVX2_PATH
  if (detail::has_avx2()) k = detail::projective_avx2(c, rx, ry, rz, n, x, y, z);
#endif
  for (; k < n; ++k) detail::project_point(c, rx[k], ry[k], rz[k], x[k], y[k], z[k]);
}

}  // namespace rgbd
