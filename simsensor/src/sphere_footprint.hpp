// SPDX-License-Identifier: BSD-3-Clause
// Screen-space footprint of the scene's sphere: per image row, a span of output columns that
// holds every pixel whose ray hits the sphere. Outside it, a pixel sees only the static floor and
// wall, so its value does not depend on the frame number.
#pragma once

#include "../scene.hpp"

#include <vector>

namespace rgbd_sim {

struct ColumnSpan {
  int begin = 0;  // first column
  int end = 0;    // one past the last column; begin == end for a row the sphere does not touch
  bool empty() const { return begin >= end; }
};

// One span per row of the view, in output columns (after mirroring). The spans are conservative:
// they are widened by a few pixels so that rounding never leaves a sphere pixel outside. They
// start and end on even columns (the widths are even), so formats that pack pixel pairs get whole
// pairs.
void sphereFootprint(const View& view, std::vector<ColumnSpan>& rows);

}  // namespace rgbd_sim
