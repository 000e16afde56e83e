// SPDX-License-Identifier: BSD-3-Clause
// A plug-in's own OpenNI calls on an open's nodes (property reads and writes, conversions), run by
// the runtime under the set's lock so that they never overlap an update by the acquisition thread.
#pragma once

#include <exception>
#include <type_traits>

#include "runtime/sensor_runtime.hpp"

namespace rgbd {

// Runs work() serialised with the set of the live open objects; false, without running it, when
// objects are not live. An exception from work is carried over the library boundary and rethrown
// here, after the lock is released.
template <class Work>
bool serialised(const SensorObjects& objects, Work&& work) {
  struct Call {
    std::remove_reference_t<Work>* work;
    std::exception_ptr failure;
  } call{&work, nullptr};
  const bool ran = runtime::run_serialised(
      objects,
      [](void* data) {
        Call& c = *static_cast<Call*>(data);
        try {
          (*c.work)();
        } catch (...) {
          c.failure = std::current_exception();
        }
      },
      &call);
  if (call.failure) std::rethrow_exception(call.failure);
  return ran;
}

}  // namespace rgbd
