// SPDX-License-Identifier: BSD-3-Clause
// The state of background acquisition as a host struct, shared by rgbdStart and rgbdFrameInfo.
#pragma once

#include "host/host.hpp"
#include "runtime/sensor_runtime.hpp"

namespace rgbd {

inline host::Value acquisition_state(const AcquisitionStatus& status) {
  host::Struct state({"buffered", "dropped", "overflowed", "capacity", "bytes", "stalled"});
  state.set("buffered", host::scalar(static_cast<double>(status.buffered)));
  state.set("dropped", host::scalar(static_cast<double>(status.dropped)));
  state.set("overflowed", host::scalar(static_cast<double>(status.overflowed)));
  state.set("capacity", host::scalar(static_cast<double>(status.capacity)));
  state.set("bytes", host::scalar(static_cast<double>(status.bytes)));
  state.set("stalled", host::logical(status.stalled));
  return state.release();
}

}  // namespace rgbd
