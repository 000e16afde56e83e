// SPDX-License-Identifier: BSD-3-Clause
#include "ir_node.hpp"

#include "../scene.hpp"

namespace rgbd_sim {

void IrNode::renderSpan(const View& view, int row, int begin, int end, std::uint8_t* frame) {
  // The cast comes before the addition, so the offset counts pixels, not bytes; u is then the
  // column itself.
  auto* pixels = reinterpret_cast<XnIRPixel*>(frame) + std::size_t(row) * view.width;
  for (int u = begin; u < end; ++u) pixels[u] = irAt(view, u, row);
}

}  // namespace rgbd_sim
