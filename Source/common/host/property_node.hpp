// SPDX-License-Identifier: BSD-3-Clause
// The generator node that a catalogued property lives on, for the two property plug-ins.
#pragma once

#include "runtime/property_catalogue.hpp"
#include "host/sensor_handle.hpp"

namespace rgbd {

// The generator object a node kind names, or null when the handle says the node is absent.
inline const xn::ProductionNode* select_generator(const DecodedHandle& h, std::int32_t node_kind) {
  switch (node_kind) {
    case kDepthNode: return h.nodes.depth ? h.objects.depth : nullptr;
    case kImageNode: return h.nodes.image ? h.objects.image : nullptr;
    case kIrNode: return h.nodes.ir ? h.objects.ir : nullptr;
    default: return nullptr;  // not listed
  }
}

}  // namespace rgbd
