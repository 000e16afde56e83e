// SPDX-License-Identifier: BSD-3-Clause
// The point fill and write-back of the conversion plug-ins, and the storing rule of projective
// coordinates.
#include "kernels/point_conversion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

using rgbd::projective_to_u16;

TEST(PointConversion, StoresProjectiveCoordinatesTruncatedModulo65536) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    std::uint16_t stored;
  } cases[] = {
      {319.9f, 319},       {-0.7f, 0},        {-1.0f, 65535},        {-3.7f, 65533},
      {0.0f, 0},           {65535.9f, 65535}, {65536.0f, 0},         {70000.5f, 70000 - 65536},
      {kNaN, 0},           {kInf, 0},         {-kInf, 0},
      // 2^31 and beyond keep the low 16 bits of the 64-bit truncation.
      {2147483648.0f, 0},  {2147483904.0f, 256},  // 2^31 + 256
      {-2147483904.0f, 65280},                  // -(2^31 + 256): low bits of a 64-bit negative
      {1e15f, static_cast<std::uint16_t>(static_cast<std::int64_t>(1e15f))},
      // Beyond the 64-bit range (2^63 and up): 0, whatever the sign.
      {9223372036854775808.0f, 0}, {-9223372036854775808.0f, 0}, {1e30f, 0}, {-1e30f, 0},
      // The largest float below 2^63 still fits: its low 16 bits are 0.
      {std::nextafter(9223372036854775808.0f, 0.0f), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(projective_to_u16(c.value), c.stored) << "value " << c.value;
}

TEST(PointConversion, DepthMapBecomesColumnRowDepthInColumnMajorOrder) {
  // A 2-by-3 host map, column-major: element (r, c) is at c*2 + r.
  const std::uint16_t depth[6] = {10, 11, 20, 21, 30, 65535};
  XnPoint3D points[6];
  rgbd::fill_projective_from_depth(depth, 2, 3, points);
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t r = 0; r < 2; ++r) {
      const XnPoint3D& p = points[c * 2 + r];
      EXPECT_EQ(p.X, static_cast<float>(c));
      EXPECT_EQ(p.Y, static_cast<float>(r));
      EXPECT_EQ(p.Z, static_cast<float>(depth[c * 2 + r]));
    }
  }
}

TEST(PointConversion, PlanesAndPointsRoundTripBitForBit) {
  // Three planes of n = 4 values, with a NaN and a negative zero that must survive unchanged.
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> planes = {1.5f, -2.f, 3e10f, kNaN, 5.f, -0.f, 7.f, 8.f, 9.f, 10.f, 11.f, -12.25f};
  std::vector<XnPoint3D> points(4);
  rgbd::fill_points_from_planes(planes.data(), 4, points.data());
  EXPECT_EQ(points[1].X, -2.f);
  EXPECT_EQ(points[1].Y, -0.f);
  EXPECT_EQ(points[3].Z, -12.25f);

  std::vector<float> back(12, 42.f);
  rgbd::write_points_to_planes(points.data(), 4, back.data());
  EXPECT_EQ(std::memcmp(back.data(), planes.data(), sizeof(float) * planes.size()), 0);
}

TEST(PointConversion, ProjectivePointsBecomeThreeUint16Planes) {
  const XnPoint3D points[3] = {{0.f, 479.99f, 4000.f}, {639.5f, -1.f, 65535.f}, {std::numeric_limits<float>::quiet_NaN(), 1.f, -0.5f}};
  std::uint16_t planes[9];
  rgbd::write_projective_to_planes(points, 3, planes);
  const std::uint16_t expected[9] = {0, 639, 0, 479, 65535, 1, 4000, 65535, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(planes[i], expected[i]) << "element " << i;
}

// The vector paths take four or eight points at a time; every count around those steps must give
// what the plain per-point rule gives, tails included.
TEST(PointConversion, EveryPassMatchesThePlainRuleWhateverTheCount) {
  for (std::size_t rows : {1u, 3u, 4u, 5u, 7u, 8u, 9u, 17u}) {
    const std::size_t columns = 3, n = rows * columns;
    std::vector<std::uint16_t> depth(n);
    std::vector<float> planes(3 * n);
    for (std::size_t k = 0; k < n; ++k) {
      depth[k] = static_cast<std::uint16_t>(65535 - 977 * k);
      planes[k] = -3.5f + 1.25f * k;                    // X: negative and positive, fractions
      planes[n + k] = 479.99f - 37.f * k;               // Y
      planes[2 * n + k] = k == n / 2 ? 1e30f : 300.f * k;  // Z: one value takes the exact path
    }
    std::vector<XnPoint3D> points(n);
    rgbd::fill_projective_from_depth(depth.data(), rows, columns, points.data());
    for (std::size_t k = 0; k < n; ++k) {
      ASSERT_EQ(points[k].X, static_cast<float>(k / rows)) << rows << " rows, point " << k;
      ASSERT_EQ(points[k].Y, static_cast<float>(k % rows)) << rows << " rows, point " << k;
      ASSERT_EQ(points[k].Z, static_cast<float>(depth[k])) << rows << " rows, point " << k;
    }

    rgbd::fill_points_from_planes(planes.data(), n, points.data());
    std::vector<float> back(3 * n);
    rgbd::write_points_to_planes(points.data(), n, back.data());
    ASSERT_EQ(back, planes) << n << " points";

    std::vector<std::uint16_t> stored(3 * n);
    rgbd::write_projective_to_planes(points.data(), n, stored.data());
    for (std::size_t i = 0; i < 3 * n; ++i) {
      ASSERT_EQ(stored[i], projective_to_u16(planes[i])) << n << " points, element " << i;
    }
  }
}

TEST(PointConversion, ProjectiveWriteBackFollowsTheRuleForAnyBits) {
  // Random bit patterns (NaN, infinities, huge and tiny values) mixed with the rule's edges and
  // ordinary pixels, so that every group of eight meets each path.
  const float specials[] = {0.0f, -0.0f, 319.9f, -0.7f, -1.0f, -3.7f, 2147483648.0f, -2147483648.0f,
                            2147483520.0f, 2147483904.0f, 549755813888.0f, 9223372036854775808.0f,
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min()};
  std::mt19937 random(15);
  const std::size_t n = 100003;
  std::vector<XnPoint3D> points(n);
  float* values = &points[0].X;
  for (std::size_t i = 0; i < 3 * n; ++i) {
    const std::uint32_t bits = random();
    std::memcpy(&values[i], &bits, sizeof bits);
    if (i % 5 < 3) values[i] = float(int(random() % 5000)) - 500.5f;  // most groups take the fast path
    if (i % 97 == 0) values[i] = specials[random() % (sizeof specials / sizeof specials[0])];
  }
  std::vector<std::uint16_t> stored(3 * n);
  rgbd::write_projective_to_planes(points.data(), n, stored.data());
  for (std::size_t k = 0; k < n; ++k) {
    ASSERT_EQ(stored[k], projective_to_u16(points[k].X)) << "point " << k << " X " << points[k].X;
    ASSERT_EQ(stored[n + k], projective_to_u16(points[k].Y)) << "point " << k << " Y " << points[k].Y;
    ASSERT_EQ(stored[2 * n + k], projective_to_u16(points[k].Z)) << "point " << k << " Z " << points[k].Z;
  }
}

TEST(PointConversion, APassOverAnyRangeDoesWhatTheWholePassDoesThere) {
  const std::size_t rows = 13, columns = 11, n = rows * columns;
  std::vector<std::uint16_t> depth(n);
  std::vector<float> planes(3 * n);
  for (std::size_t k = 0; k < n; ++k) depth[k] = static_cast<std::uint16_t>(40000 + 7 * k);
  for (std::size_t i = 0; i < 3 * n; ++i) planes[i] = 0.25f * float(i) - 100.0f;
  std::vector<XnPoint3D> whole_depth(n), whole_planes(n);
  rgbd::fill_projective_from_depth(depth.data(), rows, columns, whole_depth.data());
  rgbd::fill_points_from_planes(planes.data(), n, whole_planes.data());
  std::vector<float> whole_back(3 * n);
  std::vector<std::uint16_t> whole_stored(3 * n);
  rgbd::write_points_to_planes(whole_planes.data(), n, whole_back.data());
  rgbd::write_projective_to_planes(whole_planes.data(), n, whole_stored.data());

  // Ranges starting mid-column and ending in another column, of every length up to 40.
  for (std::size_t first = 0; first < n; first += 5) {
    for (std::size_t count = 0; count <= 40 && first + count <= n; ++count) {
      std::vector<XnPoint3D> part(count + 1, XnPoint3D{-9.f, -9.f, -9.f});
      rgbd::fill_projective_from_depth(depth.data(), rows, first, count, part.data());
      for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(std::memcmp(&part[i], &whole_depth[first + i], sizeof(XnPoint3D)), 0) << first << "+" << i;
      }
      ASSERT_EQ(part[count].X, -9.f) << "wrote past the range";
      rgbd::fill_points_from_planes(planes.data(), n, first, count, part.data());
      for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(std::memcmp(&part[i], &whole_planes[first + i], sizeof(XnPoint3D)), 0) << first << "+" << i;
      }
      std::vector<float> back(3 * n, -9.f);
      std::vector<std::uint16_t> stored(3 * n, 9);
      rgbd::write_points_to_planes(whole_planes.data() + first, n, first, count, back.data());
      rgbd::write_projective_to_planes(whole_planes.data() + first, n, first, count, stored.data());
      for (std::size_t i = 0; i < 3 * n; ++i) {
        const bool inside = i % n >= first && i % n < first + count;
        ASSERT_EQ(back[i], inside ? whole_back[i] : -9.f) << first << "+" << count << " element " << i;
        ASSERT_EQ(stored[i], inside ? whole_stored[i] : 9) << first << "+" << count << " element " << i;
      }
    }
  }
}

}  // namespace
