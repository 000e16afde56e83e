// SPDX-License-Identifier: BSD-3-Clause
// rgbdFrameInfo: which frames the last rgbdSync latched: per stream, OpenNI's frame ID and
// timestamp, the map size and frame rate, and whether the stream got a new frame.
//   info = rgbdFrameInfo(handle)     info.depth, info.image, info.ir: a struct each, or [] for a
//                                    stream the handle did not open; info.acquisition: [] or the
//                                    state of background acquisition; per stream, position is the
//                                    frame's index in a recording (1 to N), [] for a live sensor
#include "host/frame_info_output.hpp"
#include "host/host.hpp"
#include "host/sensor_handle.hpp"

using namespace rgbd;

RGBD_PLUGIN(rgbdFrameInfo) {
  call.require_args(1, 1);
  call.require_outputs(1);
  const DecodedHandle handle = decode_live_handle(call.arg(0));
  // An error of the acquisition thread is raised here, before anything is built.
  AcquisitionStatus acquisition;
  const CallOutcome outcome = runtime::acquisition_status(handle.objects, &acquisition);
  if (!outcome.ok) throw Error(outcome.error_id, outcome.message);

  host::Struct info(kFrameInfoFields, kFrameInfoFieldCount);
  put_frame_info(info, 0, handle, acquisition, plays_recording(handle));
  call.set_output(0, info.release());
}
