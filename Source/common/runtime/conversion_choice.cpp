// SPDX-License-Identifier: BSD-3-Clause
// The per-open choice between the toolbox's own conversion kernels and OpenNI's calls.
#include "runtime/conversion_choice.hpp"

#include "kernels/conversion_probe.hpp"
#include "runtime/sensor_registry.hpp"
#include "runtime/set_lock.hpp"

namespace rgbd {
namespace runtime {

bool own_conversion(const SensorObjects& objects, DepthProjection* projection) {
  const auto lock = lock_set_of(objects);  // the node is read, and probed, never during an update
  if (!lock.owns_lock()) return false;
  OpenRecord* record = find_live(objects);
  if (record == nullptr || !record->depth.IsValid()) return false;
  const XnNodeHandle node = record->depth.GetHandle();
  DepthProjection now;
  if (!read_depth_projection(node, now)) return false;
  ConversionChoice& choice = record->conversion;
  if (!choice.probed || !choice.projection.same_node_state(now)) {
    // The probe's arrays are the only memory taken here; without it OpenNI's calls convert, and
    // the next question probes again. No exception leaves the library.
    try {
      choice.own = own_conversions_match(node, now);
    } catch (...) {
      choice.probed = false;
      return false;
    }
    choice.projection = now;
    choice.probed = true;
  }
  *projection = now;
  return choice.own;
}

}  // namespace runtime
}  // namespace rgbd
