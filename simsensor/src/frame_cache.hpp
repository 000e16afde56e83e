// Renders a node's frames from a cached background. The floor and the wall do not change with
// the frame number, so the background is rendered once per (sensor, size, mirror, viewpoint,
// format) and each frame is that background with the sphere's footprint rendered again on top.
// Every pixel still comes from the node's own per-pixel renderer, so frames stay exactly those
// of rendering the scene at every pixel.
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
  // Writes the pixels [begin, end) of row `row` of `view` into the frame they belong to. It may
  // write a few more pixels of the same row (for formats that pack pixel pairs).
  using SpanRenderer = std::function<void(const View& view, int row, int begin, int end, std::uint8_t* frame)>;

  // Writes the frame of `view`, `frameBytes` bytes, into `frame`.
  void render(const View& view, std::size_t frameBytes, const SpanRenderer& renderSpan, std::uint8_t* frame);

 private:
  bool holds(const View& view, std::size_t frameBytes) const;
  void build(const View& view, std::size_t frameBytes, const SpanRenderer& renderSpan);

  bool valid_ = false;
  bool usable_ = false;  // false if the background could not be told apart from the sphere
  View key_;
  std::vector<std::uint8_t> background_;
  std::vector<ColumnSpan> footprint_, otherFootprint_;
};

}  // namespace rgbd_sim
