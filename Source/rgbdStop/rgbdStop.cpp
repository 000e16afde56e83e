// SPDX-License-Identifier: BSD-3-Clause
// rgbdStop: stops the background acquisition of a sensor's set; the thread is joined, the buffer
// freed and its unread frame sets discarded.
//   rgbdStop(handle)
#include "host/host.hpp"
#include "host/sensor_handle.hpp"

using namespace rgbd;

RGBD_PLUGIN(rgbdStop) {
  call.require_args(1, 1);
  call.require_outputs(0);
  const DecodedHandle handle = decode_live_handle(call.arg(0));
  CallOutcome pending;
  if (!runtime::stop_acquisition(handle.objects, &pending)) {
    host::warn("rgbd:notAcquiring", "this sensor is not acquiring in the background; nothing was stopped.");
    return;
  }
  // Acquisition is stopped either way; what went wrong in it is still said.
  if (!pending.ok) throw Error(pending.error_id, pending.message);
}
