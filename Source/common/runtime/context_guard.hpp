// SPDX-License-Identifier: BSD-3-Clause
// Holds a sensor's context lock for a scope, so that a plug-in's own OpenNI calls on the sensor
// (property reads and writes, conversions, recording start and stop) never run while the set's
// acquisition thread updates the context.
#pragma once

#include "runtime/sensor_runtime.hpp"

namespace rgbd {

class ContextGuard {
 public:
  explicit ContextGuard(const SensorObjects& objects) : token_(runtime::lock_context(objects)) {}
  ~ContextGuard() { runtime::unlock_context(token_); }
  ContextGuard(const ContextGuard&) = delete;
  ContextGuard& operator=(const ContextGuard&) = delete;

 private:
  void* token_;
};

}  // namespace rgbd
