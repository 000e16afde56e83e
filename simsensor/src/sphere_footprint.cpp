// SPDX-License-Identifier: BSD-3-Clause
#include "sphere_footprint.hpp"

#include <algorithm>
#include <cmath>

namespace rgbd_sim {
namespace {

constexpr int kMarginPixels = 2;

// Interval of camera columns (before mirroring, fractional) whose rays meet the sphere in row v.
// The ray (dx, dy, 1) meets the sphere of centre c when (d.c)^2 >= |d|^2 (|c|^2 - r^2), which is
// trace()'s discriminant test; for a fixed row it is a downward parabola in dx.
bool rowInterval(const View& view, int v, double& lo, double& hi) {
  const double dy = (0.5 - static_cast<double>(v) / view.height) * 2.0 * kTanHalfVFov;
  const double cx = sphereX(view.frame) - view.originX, cy = kSphereY, cz = sphereZ(view.sensor);
  const double k = cx * cx + cy * cy + cz * cz - kSphereRadius * kSphereRadius;
  const double p = dy * cy + cz;
  const double a = cx * cx - k, b = 2.0 * cx * p, c = p * p - k * (dy * dy + 1.0);
  const double disc = b * b - 4.0 * a * c;
  if (disc < 0.0) return false;
  const double root = std::sqrt(disc);
  const double dx1 = (-b + root) / (2.0 * a), dx2 = (-b - root) / (2.0 * a);
  // dx = (column / width - 0.5) * 2 * tan(hFOV/2)
  const auto column = [&](double dx) { return (dx / (2.0 * kTanHalfHFov) + 0.5) * view.width; };
  lo = column(std::min(dx1, dx2));
  hi = column(std::max(dx1, dx2));
  return true;
}

}  // namespace

void sphereFootprint(const View& view, std::vector<ColumnSpan>& rows) {
  const int h = view.height, w = view.width;
  std::vector<double> lo(h), hi(h);
  std::vector<char> hit(h);
  for (int v = 0; v < h; ++v) hit[v] = rowInterval(view, v, lo[v], hi[v]);
  rows.assign(h, ColumnSpan{});
  for (int v = 0; v < h; ++v) {
    // A row next to a touched one may graze the sphere where the rounding of the test above
    // says it misses: give it its neighbours' interval too.
    double first = 1e30, last = -1e30;
    for (int n = std::max(0, v - 1); n <= std::min(h - 1, v + 1); ++n)
      if (hit[n]) {
        first = std::min(first, lo[n]);
        last = std::max(last, hi[n]);
      }
    if (first > last) continue;
    int begin = std::max(0, static_cast<int>(std::floor(first)) - kMarginPixels);
    int end = std::min(w, static_cast<int>(std::ceil(last)) + 1 + kMarginPixels);
    begin -= begin % 2;
    end = std::min(w, end + end % 2);
    if (begin >= end) continue;
    rows[v] = view.mirror ? ColumnSpan{w - end, w - begin} : ColumnSpan{begin, end};
  }
}

}  // namespace rgbd_sim
