// SPDX-License-Identifier: BSD-3-Clause
// Which frames a latch holds, as the host struct that rgbdFrameInfo returns and rgbdGetFrames gives
// per frame set: per stream the frame ID, timestamp, size, frame rate, whether it is new and its
// position in a recording (while acquiring, its lost frames and whether it stalled), and the state
// of background acquisition.
#pragma once

#include "host/acquisition_output.hpp"
#include "host/host.hpp"
#include "host/sensor_handle.hpp"
#include "runtime/sensor_runtime.hpp"

namespace rgbd {

inline const char* const kFrameInfoFields[] = {"depth", "image", "ir", "acquisition"};
constexpr int kFrameInfoFieldCount = 4;

// The latched frame of one stream (no map is copied); while acquiring, with the stream's lost
// frames and whether it stalled. A playback's frame IDs are the frames' indexes in the recording:
// its position; a live sensor has none ([]).
inline host::Value stream_info(const LatchedFrame& frame, bool acquiring, bool playback) {
  static const char* const fields[] = {"frame_id", "timestamp", "width", "height", "fps", "is_new", "position",
                                       "dropped", "stalled"};
  host::Struct info(fields, acquiring ? 9 : 7);
  if (playback && frame.frame_id > 0) info.set("position", host::scalar(frame.frame_id));
  info.set("frame_id", host::scalar(frame.frame_id));
  info.set("timestamp", host::scalar(static_cast<double>(frame.timestamp) / 1e6));  // µs
  info.set("width", host::scalar(frame.width));
  info.set("height", host::scalar(frame.height));
  info.set("fps", host::scalar(frame.fps));
  info.set("is_new", host::logical(frame.is_new));
  if (acquiring) {
    info.set("dropped", host::scalar(static_cast<double>(frame.dropped)));
    info.set("stalled", host::logical(frame.stalled));
  }
  return info.release();
}

// Whether the handle plays a recording: what put_frame_info's positions need, asked once per call.
inline bool plays_recording(const DecodedHandle& handle) {
  return handle.context_initialised && runtime::is_playback(handle.objects);
}

// Fills element index of a struct with kFrameInfoFields from the handle's latched frames: a stream
// the handle opened, with its node there, gives its frame; the others, and acquisition when the set
// is not acquiring, stay [].
inline void put_frame_info(host::Struct& info, std::size_t index, const DecodedHandle& handle,
                           const AcquisitionStatus& acquisition, bool playback) {
  const struct {
    const char* field;
    bool opened;
    StreamKind kind;
  } streams[] = {{"depth", handle.nodes.depth, kDepthStream},
                 {"image", handle.nodes.image, kImageStream},
                 {"ir", handle.nodes.ir, kIrStream}};
  for (const auto& stream : streams) {
    if (!handle.context_initialised || !stream.opened) continue;
    const LatchedFrame frame = runtime::latched_frame(handle.objects, stream.kind);
    if (frame.present) info.set(stream.field, stream_info(frame, acquisition.acquiring, playback), index);
  }
  if (acquisition.acquiring) info.set("acquisition", acquisition_state(acquisition), index);
}

}  // namespace rgbd
