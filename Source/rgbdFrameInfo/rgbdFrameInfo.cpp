// SPDX-License-Identifier: BSD-3-Clause
// rgbdFrameInfo: which frames the last rgbdSync latched: per stream, OpenNI's frame ID and
// timestamp, the map size and frame rate, and whether the stream got a new frame.
//   info = rgbdFrameInfo(handle)     info.depth, info.image, info.ir: a struct each, or [] for a
//                                    stream the handle did not open
#include <new>

#include "mex_glue.hpp"
#include "sensor_handle.hpp"

using namespace rgbd;

namespace {

constexpr const char* kFunction = "rgbdFrameInfo";

const char* const kStreamFields[] = {"depth", "image", "ir"};
const char* const kInfoFields[] = {"frame_id", "timestamp", "width", "height", "fps", "is_new"};

mxArray* new_scalar(double value) {
  mxArray* a = mxCreateDoubleScalar(value);
  if (a == nullptr) throw std::bad_alloc();
  return a;
}

// The latched frame of one stream, from its metadata refreshed in place (no map is copied).
mxArray* stream_info(const xn::MapMetaData& map, bool latch_failed) {
  mxArray* info = mxCreateStructMatrix(1, 1, 6, const_cast<const char**>(kInfoFields));
  if (info == nullptr) throw std::bad_alloc();
  mxSetField(info, 0, "frame_id", new_scalar(map.FrameID()));
  mxSetField(info, 0, "timestamp", new_scalar(static_cast<double>(map.Timestamp()) / 1e6));  // µs
  mxSetField(info, 0, "width", new_scalar(map.XRes()));
  mxSetField(info, 0, "height", new_scalar(map.YRes()));
  mxSetField(info, 0, "fps", new_scalar(map.FPS()));
  mxArray* is_new = mxCreateLogicalScalar(map.IsDataNew() != FALSE && !latch_failed);
  if (is_new == nullptr) throw std::bad_alloc();
  mxSetField(info, 0, "is_new", is_new);
  return info;
}

mxArray* no_stream() {
  mxArray* empty = mxCreateDoubleMatrix(0, 0, mxREAL);
  if (empty == nullptr) throw std::bad_alloc();
  return empty;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  run_plugin([&] {
    require_arg_count(kFunction, nrhs, 1, 1);
    require_output_count(kFunction, nlhs, 1);
    const DecodedHandle handle = decode_live_handle(kFunction, prhs[0]);
    const SensorObjects& o = handle.objects;
    const XnNodeHandle depth_node = node_of(o.depth);
    const XnNodeHandle image_node = node_of(o.image);
    const XnNodeHandle ir_node = node_of(o.ir);

    // A stream the handle opened, with its node there, refreshes its metadata; others are [].
    const bool open = handle.context_initialised;
    const bool latch_failed = runtime::last_latch_failed(o);
    mxArray* info = mxCreateStructMatrix(1, 1, 3, const_cast<const char**>(kStreamFields));
    if (info == nullptr) throw std::bad_alloc();
    if (open && handle.nodes.depth && depth_node != nullptr) {
      xnGetDepthMetaData(depth_node, o.depth_md->GetUnderlying());
      mxSetField(info, 0, "depth", stream_info(*o.depth_md, latch_failed));
    } else {
      mxSetField(info, 0, "depth", no_stream());
    }
    if (open && handle.nodes.image && image_node != nullptr) {
      xnGetImageMetaData(image_node, o.image_md->GetUnderlying());
      mxSetField(info, 0, "image", stream_info(*o.image_md, latch_failed));
    } else {
      mxSetField(info, 0, "image", no_stream());
    }
    if (open && handle.nodes.ir && ir_node != nullptr) {
      xnGetIRMetaData(ir_node, o.ir_md->GetUnderlying());
      mxSetField(info, 0, "ir", stream_info(*o.ir_md, latch_failed));
    } else {
      mxSetField(info, 0, "ir", no_stream());
    }
    plhs[0] = info;
  });
}
