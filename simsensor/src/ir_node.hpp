// Simulated IR generator: 16-bit intensity falling with the square of the distance, seen from
// the depth camera.
#pragma once

#include "sim_map_node.hpp"

namespace rgbd_sim {

class IrNode : public SimMapNode<xn::ModuleIRGenerator> {
 public:
  IrNode(int sensor, const Settings& settings) : SimMapNode(sensor, settings, depthModes()) { resizeBuffer(); }
  XnIRPixel* GetIRMap() override { return static_cast<XnIRPixel*>(const_cast<void*>(GetData())); }

 protected:
  unsigned bytesPerPixel() override { return sizeof(XnIRPixel); }
  void render(std::uint8_t* out) override;
};

}  // namespace rgbd_sim
