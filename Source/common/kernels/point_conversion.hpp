// SPDX-License-Identifier: BSD-3-Clause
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
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if (defined(__x86_64__) || defined(__i386__)) && !defined(RGBD_NO_AVX2_PATH)
#include <immintrin.h>
#define RGBD_HAVE_AVX2_PATH 1
#endif

namespace rgbd {

namespace detail {
#ifdef __SSE2__
// Four points as three vectors (x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3) from their X, Y, Z
// vectors, and back. The compiler does not vectorise these stride-3 patterns by itself, and they
// are the bulk of the plug-ins' own work.
inline void store_four_points(__m128 x, __m128 y, __m128 z, XnPoint3D* out) {
  const __m128 xy_lo = _mm_unpacklo_ps(x, y);                             // x0 y0 x1 y1
  const __m128 xy_hi = _mm_unpackhi_ps(x, y);                             // x2 y2 x3 y3
  const __m128 z0z0z1z1 = _mm_unpacklo_ps(z, z);
  const __m128 z2z2z3z3 = _mm_unpackhi_ps(z, z);
  const __m128 a = _mm_shuffle_ps(xy_lo, _mm_shuffle_ps(z0z0z1z1, xy_lo, _MM_SHUFFLE(2, 2, 0, 0)),
                                  _MM_SHUFFLE(2, 0, 1, 0));               // x0 y0 z0 x1
  const __m128 b = _mm_shuffle_ps(_mm_shuffle_ps(xy_lo, z0z0z1z1, _MM_SHUFFLE(3, 3, 3, 3)), xy_hi,
                                  _MM_SHUFFLE(1, 0, 2, 0));               // y1 z1 x2 y2
  const __m128 c = _mm_shuffle_ps(_mm_shuffle_ps(z2z2z3z3, xy_hi, _MM_SHUFFLE(2, 2, 0, 0)),
                                  _mm_shuffle_ps(xy_hi, z2z2z3z3, _MM_SHUFFLE(3, 3, 3, 3)),
                                  _MM_SHUFFLE(2, 0, 2, 0));               // z2 x3 y3 z3
  float* f = &out->X;
  _mm_storeu_ps(f, a);
  _mm_storeu_ps(f + 4, b);
  _mm_storeu_ps(f + 8, c);
}

inline void load_four_points(const XnPoint3D* in, __m128& x, __m128& y, __m128& z) {
  const float* f = &in->X;
  const __m128 a = _mm_loadu_ps(f);      // x0 y0 z0 x1
  const __m128 b = _mm_loadu_ps(f + 4);  // y1 z1 x2 y2
  const __m128 c = _mm_loadu_ps(f + 8);  // z2 x3 y3 z3
  const __m128 x0x1y1z1 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 3, 0));   // x0 x1 y1 z1
  const __m128 x2y2x3y3 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));   // x2 y2 x3 y3
  x = _mm_shuffle_ps(x0x1y1z1, x2y2x3y3, _MM_SHUFFLE(2, 0, 1, 0));
  const __m128 y0z0y1z1 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));   // y0 z0 y1 z1
  const __m128 z2z2z3z3 = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0));
  y = _mm_shuffle_ps(y0z0y1z1, x2y2x3y3, _MM_SHUFFLE(3, 1, 2, 0));
  z = _mm_shuffle_ps(y0z0y1z1, z2z2z3z3, _MM_SHUFFLE(2, 0, 3, 1));
}
#endif

#ifdef RGBD_HAVE_AVX2_PATH
// Whether the processor has 256-bit integer vectors; asked once.
inline bool has_avx2() {
  static const bool present = __builtin_cpu_supports("avx2");
  return present;
}

// fill_points_from_planes eight points at a time with 256-bit vectors: store_four_points in each
// 128-bit lane, points k..k+3 in the low lanes and k+4..k+7 in the high ones. Returns the number
// of points filled, a multiple of 8.
__attribute__((target("avx2"))) inline std::size_t fill_points_avx2(const float* x, const float* y, const float* z,
                                                                  std::size_t count, XnPoint3D* points) {
  std::size_t k = 0;
  for (const std::size_t end = count / 8 * 8; k < end; k += 8) {
    const __m256 xs = _mm256_loadu_ps(x + k), ys = _mm256_loadu_ps(y + k), zs = _mm256_loadu_ps(z + k);
    const __m256 xy_lo = _mm256_unpacklo_ps(xs, ys);
    const __m256 xy_hi = _mm256_unpackhi_ps(xs, ys);
    const __m256 z0z0z1z1 = _mm256_unpacklo_ps(zs, zs);
    const __m256 z2z2z3z3 = _mm256_unpackhi_ps(zs, zs);
    const __m256 a = _mm256_shuffle_ps(xy_lo, _mm256_shuffle_ps(z0z0z1z1, xy_lo, _MM_SHUFFLE(2, 2, 0, 0)),
                                       _MM_SHUFFLE(2, 0, 1, 0));
    const __m256 b = _mm256_shuffle_ps(_mm256_shuffle_ps(xy_lo, z0z0z1z1, _MM_SHUFFLE(3, 3, 3, 3)), xy_hi,
                                       _MM_SHUFFLE(1, 0, 2, 0));
    const __m256 c = _mm256_shuffle_ps(_mm256_shuffle_ps(z2z2z3z3, xy_hi, _MM_SHUFFLE(2, 2, 0, 0)),
                                       _mm256_shuffle_ps(xy_hi, z2z2z3z3, _MM_SHUFFLE(3, 3, 3, 3)),
                                       _MM_SHUFFLE(2, 0, 2, 0));
    float* f = &points[k].X;
    _mm_storeu_ps(f, _mm256_castps256_ps128(a));
    _mm_storeu_ps(f + 4, _mm256_castps256_ps128(b));
    _mm_storeu_ps(f + 8, _mm256_castps256_ps128(c));
    _mm_storeu_ps(f + 12, _mm256_extractf128_ps(a, 1));
    _mm_storeu_ps(f + 16, _mm256_extractf128_ps(b, 1));
    _mm_storeu_ps(f + 20, _mm256_extractf128_ps(c, 1));
  }
  return k;
}
#endif
}  // namespace detail

// Projective points of a depth map: point k = (column, row, depth of element k). Fills points
// first .. first+count-1 of the map of `rows` rows into points[0 .. count-1].
inline void fill_projective_from_depth(const std::uint16_t* depth, std::size_t rows, std::size_t first,
                                       std::size_t count, XnPoint3D* points) {
  if (count == 0) return;
  std::size_t c = first / rows, r = first % rows;
  for (std::size_t done = 0; done < count; ++c, r = 0) {
    // One column's run: rows r .. r+length-1 of column c, into run[0 .. length-1].
    const std::size_t length = rows - r < count - done ? rows - r : count - done;
    const float x = static_cast<float>(c);
    const std::uint16_t* run_depth = depth + c * rows + r;
    XnPoint3D* run = points + done;
    std::size_t i = 0;
#ifdef __SSE2__
    // Row indexes below 2^24 are exact as floats, so the vector path gives what the scalar one does.
    if (r + length <= (std::size_t{1} << 24)) {
      const __m128 xs = _mm_set1_ps(x);
      const __m128i offsets = _mm_setr_epi32(0, 1, 2, 3);
      for (const std::size_t end = length / 4 * 4; i < end; i += 4) {
        std::uint64_t four;
        std::memcpy(&four, run_depth + i, sizeof four);
        const __m128i wide = _mm_unpacklo_epi16(_mm_cvtsi64_si128(static_cast<long long>(four)), _mm_setzero_si128());
        const __m128 ys = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(static_cast<int>(r + i)), offsets));
        detail::store_four_points(xs, ys, _mm_cvtepi32_ps(wide), run + i);
      }
    }
#endif
    for (; i < length; ++i) {
      run[i] = XnPoint3D{x, static_cast<float>(r + i), static_cast<float>(run_depth[i])};
    }
    done += length;
  }
}

inline void fill_projective_from_depth(const std::uint16_t* depth, std::size_t rows, std::size_t columns,
                                       XnPoint3D* points) {
  fill_projective_from_depth(depth, rows, 0, rows * columns, points);
}

// Points from three planes of n floats: point k = (x[k], y[k], z[k]), for k = first ..
// first+count-1 into points[0 .. count-1].
inline void fill_points_from_planes(const float* planes, std::size_t n, std::size_t first, std::size_t count,
                                    XnPoint3D* points) {
  const float* x = planes + first;
  const float* y = planes + n + first;
  const float* z = planes + 2 * n + first;
  std::size_t k = 0;
#ifdef RGBD_HAVE_AVX2_PATH
  if (detail::has_avx2()) k = detail::fill_points_avx2(x, y, z, count, points);
#endif
#ifdef __SSE2__
  for (const std::size_t end = count / 4 * 4; k < end; k += 4) {
    detail::store_four_points(_mm_loadu_ps(x + k), _mm_loadu_ps(y + k), _mm_loadu_ps(z + k), points + k);
  }
#endif
  for (; k < count; ++k) points[k] = XnPoint3D{x[k], y[k], z[k]};
}

inline void fill_points_from_planes(const float* planes, std::size_t n, XnPoint3D* points) {
  fill_points_from_planes(planes, n, 0, n, points);
}

// Real-world points to three planes of n floats, copied bit for bit: points[0 .. count-1] become
// points first .. first+count-1 of the planes.
inline void write_points_to_planes(const XnPoint3D* points, std::size_t n, std::size_t first, std::size_t count,
                                   float* planes) {
  float* x = planes + first;
  float* y = planes + n + first;
  float* z = planes + 2 * n + first;
  std::size_t k = 0;
#ifdef __SSE2__
  for (const std::size_t end = count / 4 * 4; k < end; k += 4) {
    __m128 px, py, pz;
    detail::load_four_points(points + k, px, py, pz);
    _mm_storeu_ps(x + k, px);
    _mm_storeu_ps(y + k, py);
    _mm_storeu_ps(z + k, pz);
  }
#endif
  for (; k < count; ++k) {
    x[k] = points[k].X;
    y[k] = points[k].Y;
    z[k] = points[k].Z;
  }
}

inline void write_points_to_planes(const XnPoint3D* points, std::size_t n, float* planes) {
  write_points_to_planes(points, n, 0, n, planes);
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

namespace detail {
#ifdef __SSE2__
// Low 16 bits of the 32-bit truncations of eight values, in order. Sign-extending them first lets
// the saturating pack keep them exactly.
inline __m128i low_halves(__m128i lo, __m128i hi) {
  return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(lo, 16), 16), _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16));
}

// Lanes whose 32-bit truncation does not give what projective_to_u16 stores: finite values of
// magnitude 2^31 or more. (NaN and infinities truncate to 0x80000000, whose low 16 bits are the 0
// they store.) Adding 2^23 to the magnitude's bits moves infinities and NaN past the top of the
// signed range, so that one signed comparison tells finite values at or beyond 2^31 (bits
// 0x4f000000 up to 0x7f7fffff) from everything else.
inline __m128i beyond_32_bits(__m128 v) {
  const __m128i magnitude = _mm_and_si128(_mm_castps_si128(v), _mm_set1_epi32(0x7fffffff));
  return _mm_cmpgt_epi32(_mm_add_epi32(magnitude, _mm_set1_epi32(0x00800000)), _mm_set1_epi32(0x4f7fffff));
}
#endif
}  // namespace detail

namespace detail {
#ifdef RGBD_HAVE_AVX2_PATH
// beyond_32_bits for eight values.
__attribute__((target("avx2"))) inline __m256i beyond_32_bits_avx2(__m256 v) {
  const __m256i magnitude = _mm256_and_si256(_mm256_castps_si256(v), _mm256_set1_epi32(0x7fffffff));
  return _mm256_cmpgt_epi32(_mm256_add_epi32(magnitude, _mm256_set1_epi32(0x00800000)), _mm256_set1_epi32(0x4f7fffff));
}

// Eight projective coordinates of each plane stored by projective_to_u16 at x, y and z. Returns
// false, storing nothing, when one of them needs the exact path.
__attribute__((target("avx2"))) inline bool store_projective_avx2(__m256 vx, __m256 vy, __m256 vz, std::uint16_t* x,
                                                                 std::uint16_t* y, std::uint16_t* z) {
  const __m256i indefinite = _mm256_set1_epi32(static_cast<int>(0x80000000u));
  __m256i tx = _mm256_cvttps_epi32(vx), ty = _mm256_cvttps_epi32(vy), tz = _mm256_cvttps_epi32(vz);
  const __m256i any_indefinite = _mm256_or_si256(
      _mm256_or_si256(_mm256_cmpeq_epi32(tx, indefinite), _mm256_cmpeq_epi32(ty, indefinite)),
      _mm256_cmpeq_epi32(tz, indefinite));
  if (_mm256_movemask_epi8(any_indefinite) != 0) {
    const __m256i beyond = _mm256_or_si256(_mm256_or_si256(beyond_32_bits_avx2(vx), beyond_32_bits_avx2(vy)),
                                           beyond_32_bits_avx2(vz));
    if (_mm256_movemask_epi8(beyond) != 0) return false;
  }
  tx = _mm256_srai_epi32(_mm256_slli_epi32(tx, 16), 16);
  ty = _mm256_srai_epi32(_mm256_slli_epi32(ty, 16), 16);
  tz = _mm256_srai_epi32(_mm256_slli_epi32(tz, 16), 16);
  // Packing works within each 128-bit lane: x0-3 y0-3 | x4-7 y4-7, reordered to x0-7 | y0-7.
  const __m256i xy = _mm256_permute4x64_epi64(_mm256_packs_epi32(tx, ty), _MM_SHUFFLE(3, 1, 2, 0));
  const __m256i zz = _mm256_permute4x64_epi64(_mm256_packs_epi32(tz, tz), _MM_SHUFFLE(3, 1, 2, 0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(x), _mm256_castsi256_si128(xy));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(y), _mm256_extracti128_si256(xy, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(z), _mm256_castsi256_si128(zz));
  return true;
}

// The projective write-back eight points at a time with 256-bit vectors, for processors that have
// them (checked once at run time). Returns the number of points written: a multiple of 8, the
// groups that need the exact path included.
__attribute__((target("avx2"))) inline std::size_t write_projective_avx2(const XnPoint3D* points, std::size_t count,
                                                                       std::uint16_t* x, std::uint16_t* y,
                                                                       std::uint16_t* z) {
  std::size_t k = 0;
  for (const std::size_t end = count / 8 * 8; k < end; k += 8) {
    // Points k..k+3 in the low lanes, k+4..k+7 in the high lanes, each half as in load_four_points.
    const float* f = &points[k].X;
    const __m256 a = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(f)), _mm_loadu_ps(f + 12), 1);
    const __m256 b = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(f + 4)), _mm_loadu_ps(f + 16), 1);
    const __m256 c = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(f + 8)), _mm_loadu_ps(f + 20), 1);
    const __m256 x0x1y1z1 = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 3, 0));
    const __m256 x2y2x3y3 = _mm256_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));
    const __m256 y0z0y1z1 = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));
    const __m256 z2z2z3z3 = _mm256_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0));
    const __m256 vx = _mm256_shuffle_ps(x0x1y1z1, x2y2x3y3, _MM_SHUFFLE(2, 0, 1, 0));
    const __m256 vy = _mm256_shuffle_ps(y0z0y1z1, x2y2x3y3, _MM_SHUFFLE(3, 1, 2, 0));
    const __m256 vz = _mm256_shuffle_ps(y0z0y1z1, z2z2z3z3, _MM_SHUFFLE(2, 0, 3, 1));
    if (!store_projective_avx2(vx, vy, vz, x + k, y + k, z + k)) {
      for (std::size_t j = k; j < k + 8; ++j) {
        x[j] = projective_to_u16(points[j].X);
        y[j] = projective_to_u16(points[j].Y);
        z[j] = projective_to_u16(points[j].Z);
      }
    }
  }
  return k;
}
#endif
}  // namespace detail

// Projective points to three uint16 planes of n values by projective_to_u16: points[0 .. count-1]
// become points first .. first+count-1 of the planes.
inline void write_projective_to_planes(const XnPoint3D* points, std::size_t n, std::size_t first, std::size_t count,
                                       std::uint16_t* planes) {
  std::uint16_t* x = planes + first;
  std::uint16_t* y = planes + n + first;
  std::uint16_t* z = planes + 2 * n + first;
  auto exact = [&](std::size_t k) {
    x[k] = projective_to_u16(points[k].X);
    y[k] = projective_to_u16(points[k].Y);
    z[k] = projective_to_u16(points[k].Z);
  };
  std::size_t k = 0;
#ifdef RGBD_HAVE_AVX2_PATH
  if (detail::has_avx2()) k = detail::write_projective_avx2(points, count, x, y, z);
#endif
#ifdef __SSE2__
  const __m128i indefinite = _mm_set1_epi32(static_cast<int>(0x80000000u));
  for (const std::size_t end = count / 8 * 8; k < end; k += 8) {  // what the wider path left
    __m128 x_lo, y_lo, z_lo, x_hi, y_hi, z_hi;  // points k..k+3, then k+4..k+7
    detail::load_four_points(points + k, x_lo, y_lo, z_lo);
    detail::load_four_points(points + k + 4, x_hi, y_hi, z_hi);
    const __m128i tx_lo = _mm_cvttps_epi32(x_lo), ty_lo = _mm_cvttps_epi32(y_lo), tz_lo = _mm_cvttps_epi32(z_lo);
    const __m128i tx_hi = _mm_cvttps_epi32(x_hi), ty_hi = _mm_cvttps_epi32(y_hi), tz_hi = _mm_cvttps_epi32(z_hi);
    const __m128i any_indefinite = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(tx_lo, indefinite), _mm_cmpeq_epi32(ty_lo, indefinite)),
                     _mm_or_si128(_mm_cmpeq_epi32(tz_lo, indefinite), _mm_cmpeq_epi32(tx_hi, indefinite))),
        _mm_or_si128(_mm_cmpeq_epi32(ty_hi, indefinite), _mm_cmpeq_epi32(tz_hi, indefinite)));
    // Only a truncation to 0x80000000 can be wrong; it is right for NaN and infinities (no sample).
    if (_mm_movemask_epi8(any_indefinite) != 0) {
      using detail::beyond_32_bits;
      const __m128i beyond =
          _mm_or_si128(_mm_or_si128(_mm_or_si128(beyond_32_bits(x_lo), beyond_32_bits(y_lo)),
                                    _mm_or_si128(beyond_32_bits(z_lo), beyond_32_bits(x_hi))),
                       _mm_or_si128(beyond_32_bits(y_hi), beyond_32_bits(z_hi)));
      if (_mm_movemask_epi8(beyond) != 0) {
        for (std::size_t j = k; j < k + 8; ++j) exact(j);
        continue;
      }
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(x + k), detail::low_halves(tx_lo, tx_hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y + k), detail::low_halves(ty_lo, ty_hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(z + k), detail::low_halves(tz_lo, tz_hi));
  }
#endif
  for (; k < count; ++k) exact(k);
}

inline void write_projective_to_planes(const XnPoint3D* points, std::size_t n, std::uint16_t* planes) {
  write_projective_to_planes(points, n, 0, n, planes);
}

}  // namespace rgbd
