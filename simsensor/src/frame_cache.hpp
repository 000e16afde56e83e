// SPDX-License-Identifier: BSD-3-Clause
// Renders a node's frames from cached pixels. The floor and the wall do not change with the frame
// number, so the background is rendered once per (sensor, size, mirror, viewpoint, format); a
// frame is that background with the sphere's footprint on top. The sphere's track repeats, so
// the footprint's pixels are kept per sphere position too, and a frame whose position was seen
// before is only copied. Every pixel comes from the node's own per-pixel renderer, so frames stay
// exactly those of rendering the scene at every pixel.
#pragma once

#include "../scene.hpp"
#include "sphere_footprint.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace rgbd_sim {

class FrameCache {
 public:
  // Writes exactly the pixels [begin, end) of row `row` of `view` into the frame they belong to.
  // Spans start and end on even columns.
  using SpanRenderer = std::function<void(const View& view, int row, int begin, int end, std::uint8_t* frame)>;

  // Writes the frame of `view`, `frameBytes` bytes, into `frame`.
  void render(const View& view, std::size_t frameBytes, const SpanRenderer& renderSpan, std::uint8_t* frame);
  // True when the background of `view` is built: its frames cost a copy and at most one patch.
  bool holds(const View& view, std::size_t frameBytes) const;

 private:
  // The sphere's footprint at one position, and the frame's bytes inside it, row after row.
  struct Patch {
    double sphereX = 0;
    std::vector<ColumnSpan> spans;
    std::vector<std::uint8_t> bytes;
  };

  void build(const View& view, std::size_t frameBytes, const SpanRenderer& renderSpan);
  const Patch* patchFor(const View& view) const;
  void renderPatch(const View& view, const SpanRenderer& renderSpan, std::uint8_t* frame);
  void copyPatch(const Patch& patch, std::uint8_t* frame) const;

  bool valid_ = false;
  bool usable_ = false;  // false if the background could not be told apart from the sphere
  View key_;
  std::size_t pixelBytes_ = 0;
  std::vector<std::uint8_t> background_;
  std::vector<Patch> patches_;
};

}  // namespace rgbd_sim
