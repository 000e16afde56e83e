// SPDX-License-Identifier: BSD-3-Clause
// rgbdSeek: moves a recording's playback so that the next rgbdSync latches a given frame.
//   rgbdSeek(handle, frame)     frame: 1 to the recording's frame count (depth stream)
#include <cmath>

#include "host/host.hpp"
#include "host/sensor_handle.hpp"

using namespace rgbd;

RGBD_PLUGIN(rgbdSeek) {
  call.require_args(2, 2);
  call.require_outputs(0);
  const DecodedHandle handle = decode_live_handle(call.arg(0));
  const host::Arg frame_arg = call.arg(1);
  const double frame = frame_arg.is_real_scalar() && !frame_arg.is_logical() ? frame_arg.scalar() : NAN;
  if (!(frame >= 1) || !std::isfinite(frame) || frame != std::floor(frame)) {
    throw Error("rgbd:invalidArgument", "the frame must be a positive whole number, 1 for the recording's first.");
  }
  if (!handle.context_initialised) {
    throw Error("rgbd:openFailed", "the open of this handle did not succeed, so there is no recording to move.");
  }
  const CallOutcome outcome = runtime::seek(handle.objects, frame);
  if (!outcome.ok) throw Error(outcome.error_id, outcome.message);
}
