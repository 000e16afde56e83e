// SPDX-License-Identifier: BSD-3-Clause
// rgbdFlush: discards the frame sets that background acquisition buffered and rgbdSync has not
// latched yet, so that the next rgbdSync latches a set taken after the call.
//   count = rgbdFlush(handle)        the number of sets discarded
#include "host/host.hpp"
#include "host/sensor_handle.hpp"

using namespace rgbd;

RGBD_PLUGIN(rgbdFlush) {
  call.require_args(1, 1);
  call.require_outputs(1);
  const DecodedHandle handle = decode_live_handle(call.arg(0));
  // An error of the acquisition thread is raised before anything is discarded.
  const CallOutcome outcome = runtime::acquisition_status(handle.objects, nullptr);
  if (!outcome.ok) throw Error(outcome.error_id, outcome.message);
  std::int64_t flushed = 0;
  if (!runtime::flush_acquisition(handle.objects, &flushed)) {
    host::warn("rgbd:notAcquiring", "this sensor is not acquiring in the background; nothing was flushed.");
  }
  call.set_output(0, host::scalar(static_cast<double>(flushed)));
}
