// SPDX-License-Identifier: BSD-3-Clause
// Simulated IR generator: 16-bit intensity falling with the square of the distance, seen from
// the depth camera.
#pragma once

#include "sim_map_node.hpp"

namespace rgbd_sim {

class IrNode : public SimMapNode<xn::ModuleIRGenerator> {
 public:
  IrNode(int sensor, const Settings& settings) : SimMapNode(sensor, NodeKind::IR, settings, irModes()) { resizeBuffer(); }
  ~IrNode() override { stopPacing(); }
  XnIRPixel* GetIRMap() override { return static_cast<XnIRPixel*>(const_cast<void*>(GetData())); }

 protected:
  unsigned bytesPerPixel() override { return sizeof(XnIRPixel); }
  View viewAt(XnUInt32 frame) const override { return View{sensor_, frame, int(mode_.nXRes), int(mode_.nYRes), mirror_, 0.0}; }
  void renderSpan(const View& view, int row, int begin, int end, std::uint8_t* frame) override;
};

}  // namespace rgbd_sim
