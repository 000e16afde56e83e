#include "ir_node.hpp"

#include "../scene.hpp"

namespace rgbd_sim {

void IrNode::render(std::uint8_t* out) {
  const View view{sensor_, frameId_, int(mode_.nXRes), int(mode_.nYRes), mirror_, 0.0};
  auto* pixels = reinterpret_cast<XnIRPixel*>(out);
  for (int v = 0; v < view.height; ++v)
    for (int u = 0; u < view.width; ++u) *pixels++ = irAt(view, u, v);
}

}  // namespace rgbd_sim
