// SPDX-License-Identifier: BSD-3-Clause
// rgbdFrameInfo: which frames the last rgbdSync latched: per stream, OpenNI's frame ID and
// timestamp, the map size and frame rate, and whether the stream got a new frame.
//   info = rgbdFrameInfo(handle)     info.depth, info.image, info.ir: a struct each, or [] for a
//                                    stream the handle did not open; info.acquisition: [] or the
//                                    state of background acquisition; per stream, position is the
//                                    frame's index in a recording (1 to N), [] for a live sensor
#include "host/acquisition_output.hpp"
#include "host/host.hpp"
#include "runtime/sensor_handle.hpp"

using namespace rgbd;

namespace {

// The latched frame of one stream (no map is copied).
// A playback's frame IDs are the frames' indexes in the recording: its position; a live sensor has none.
host::Value stream_info(const LatchedFrame& frame, bool playback) {
  host::Struct info({"frame_id", "timestamp", "width", "height", "fps", "is_new", "position"});
  if (playback && frame.frame_id > 0) info.set("position", host::scalar(frame.frame_id));
  info.set("frame_id", host::scalar(frame.frame_id));
  info.set("timestamp", host::scalar(static_cast<double>(frame.timestamp) / 1e6));  // µs
  info.set("width", host::scalar(frame.width));
  info.set("height", host::scalar(frame.height));
  info.set("fps", host::scalar(frame.fps));
  info.set("is_new", host::logical(frame.is_new));
  return info.release();
}

}  // namespace

RGBD_PLUGIN(rgbdFrameInfo) {
  call.require_args(1, 1);
  call.require_outputs(1);
  const DecodedHandle handle = decode_live_handle(call.arg(0));
  // An error of the acquisition thread is raised here, before anything is built.
  AcquisitionStatus acquisition;
  const CallOutcome outcome = runtime::acquisition_status(handle.objects, &acquisition);
  if (!outcome.ok) throw Error(outcome.error_id, outcome.message);

  // A stream the handle opened, with its node there, gives its latched frame; others are [].
  const struct {
    const char* field;
    bool opened;
    StreamKind kind;
  } streams[] = {{"depth", handle.nodes.depth, kDepthStream},
                 {"image", handle.nodes.image, kImageStream},
                 {"ir", handle.nodes.ir, kIrStream}};
  host::Struct info({"depth", "image", "ir", "acquisition"});
  const bool playback = handle.context_initialised && runtime::is_playback(handle.objects);
  for (const auto& stream : streams) {
    if (!handle.context_initialised || !stream.opened) continue;
    const LatchedFrame frame = runtime::latched_frame(handle.objects, stream.kind);
    if (frame.present) info.set(stream.field, stream_info(frame, playback));
  }
  if (acquisition.acquiring) info.set("acquisition", acquisition_state(acquisition));
  call.set_output(0, info.release());
}
