// SPDX-License-Identifier: BSD-3-Clause
// How much memory a call can still ask for without pushing the system into swapping or the
// out-of-memory killer: allocations on Linux are granted lazily, so a request larger than this
// would seem to succeed and fail only when its pages are touched.
#pragma once

#include <cstddef>

#include "runtime/sensor_runtime.hpp"

namespace rgbd {
namespace runtime {

// The kernel's estimate of memory available to new allocations (MemAvailable), or the free
// memory when the kernel gives no estimate; SIZE_MAX when neither can be read.
RGBD_RUNTIME_API std::size_t available_memory();

}  // namespace runtime
}  // namespace rgbd
