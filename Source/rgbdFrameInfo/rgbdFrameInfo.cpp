// SPDX-License-Identifier: BSD-3-Clause
// rgbdFrameInfo: which frames the last rgbdSync latched: per stream, OpenNI's frame ID and
// timestamp, the map size and frame rate, and whether the stream got a new frame.
//   info = rgbdFrameInfo(handle)     info.depth, info.image, info.ir: a struct each, or [] for a
//                                    stream the handle did not open
#include "host.hpp"
#include "sensor_handle.hpp"

using namespace rgbd;

namespace {

// The latched frame of one stream, from its metadata refreshed in place (no map is copied).
host::Value stream_info(const xn::MapMetaData& map, bool latch_failed) {
  host::Struct info({"frame_id", "timestamp", "width", "height", "fps", "is_new"});
  info.set("frame_id", host::scalar(map.FrameID()));
  info.set("timestamp", host::scalar(static_cast<double>(map.Timestamp()) / 1e6));  // µs
  info.set("width", host::scalar(map.XRes()));
  info.set("height", host::scalar(map.YRes()));
  info.set("fps", host::scalar(map.FPS()));
  info.set("is_new", host::logical(map.IsDataNew() != FALSE && !latch_failed));
  return info.release();
}

}  // namespace

RGBD_PLUGIN(rgbdFrameInfo) {
  call.require_args(1, 1);
  call.require_outputs(1);
  const DecodedHandle handle = decode_live_handle(call.arg(0));
  const SensorObjects& o = handle.objects;
  const XnNodeHandle depth_node = node_of(o.depth);
  const XnNodeHandle image_node = node_of(o.image);
  const XnNodeHandle ir_node = node_of(o.ir);

  // A stream the handle opened, with its node there, refreshes its metadata; others are [].
  const bool open = handle.context_initialised;
  const bool latch_failed = runtime::last_latch_failed(o);
  host::Struct info({"depth", "image", "ir"});
  if (open && handle.nodes.depth && depth_node != nullptr) {
    xnGetDepthMetaData(depth_node, o.depth_md->GetUnderlying());
    info.set("depth", stream_info(*o.depth_md, latch_failed));
  }
  if (open && handle.nodes.image && image_node != nullptr) {
    xnGetImageMetaData(image_node, o.image_md->GetUnderlying());
    info.set("image", stream_info(*o.image_md, latch_failed));
  }
  if (open && handle.nodes.ir && ir_node != nullptr) {
    xnGetIRMetaData(ir_node, o.ir_md->GetUnderlying());
    info.set("ir", stream_info(*o.ir_md, latch_failed));
  }
  call.set_output(0, info.release());
}
