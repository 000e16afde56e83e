// SPDX-License-Identifier: BSD-3-Clause
// Serialised OpenNI calls: the runtime's own calls for the host (information, recording) and the
// plug-ins' work on a set's nodes (properties, conversions) run under the set's lock, which the
// acquisition thread holds while it updates the set's context.
#include "runtime/set_lock.hpp"
#include "runtime/sensor_registry.hpp"

namespace rgbd {

std::unique_lock<std::recursive_mutex> lock_set_of(const SensorObjects& objects) {
  OpenRecord* record = find_live(objects);
  if (record == nullptr) return {};
  return std::unique_lock<std::recursive_mutex>(record->set->lock);
}

namespace runtime {

bool run_serialised(const SensorObjects& objects, void (*work)(void*), void* data) {
  const std::unique_lock<std::recursive_mutex> lock = lock_set_of(objects);
  if (!lock.owns_lock()) return false;
  work(data);
  return true;
}

}  // namespace runtime
}  // namespace rgbd
