// SPDX-License-Identifier: BSD-3-Clause
// The lock that serialises every OpenNI call on a set of sensors with the set's acquisition thread,
// taken inside the runtime library wherever it calls OpenNI for the host. Not part of the library's
// interface.
#pragma once

#include <mutex>

#include "runtime/sensor_runtime.hpp"

namespace rgbd {

// Holds the lock of the set of the live open objects for its lifetime; holds nothing when objects
// are not a live open.
std::unique_lock<std::recursive_mutex> lock_set_of(const SensorObjects& objects);

}  // namespace rgbd
