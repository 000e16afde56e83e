// SPDX-License-Identifier: BSD-3-Clause
// rgbdFrameInfo: which frames the last rgbdSync latched: per stream, OpenNI's frame ID and
// timestamp, the map size and frame rate, and whether the stream got a new frame.
//   info = rgbdFrameInfo(handle)     info.depth, info.image, info.ir: a struct each, or [] for a
//                                    stream the handle did not open; info.acquisition: [] or the
//                                    state of background acquisition
#include <new>

#include "mex_glue.hpp"
#include "sensor_handle.hpp"

using namespace rgbd;

namespace {

constexpr const char* kFunction = "rgbdFrameInfo";

const char* const kTopFields[] = {"depth", "image", "ir", "acquisition"};
const char* const kAcquisitionFields[] = {"buffered", "dropped", "capacity", "bytes", "stalled"};
const char* const kInfoFields[] = {"frame_id", "timestamp", "width", "height", "fps", "is_new"};

mxArray* new_scalar(double value) {
  mxArray* a = mxCreateDoubleScalar(value);
  if (a == nullptr) throw std::bad_alloc();
  return a;
}

// The latched frame of one stream (no map is copied).
mxArray* stream_info(const LatchedFrame& frame) {
  mxArray* info = mxCreateStructMatrix(1, 1, 6, const_cast<const char**>(kInfoFields));
  if (info == nullptr) throw std::bad_alloc();
  mxSetField(info, 0, "frame_id", new_scalar(frame.frame_id));
  mxSetField(info, 0, "timestamp", new_scalar(static_cast<double>(frame.timestamp) / 1e6));  // µs
  mxSetField(info, 0, "width", new_scalar(frame.width));
  mxSetField(info, 0, "height", new_scalar(frame.height));
  mxSetField(info, 0, "fps", new_scalar(frame.fps));
  mxArray* is_new = mxCreateLogicalScalar(frame.is_new);
  if (is_new == nullptr) throw std::bad_alloc();
  mxSetField(info, 0, "is_new", is_new);
  return info;
}

mxArray* acquisition_info(const AcquisitionStatus& status) {
  mxArray* info = mxCreateStructMatrix(1, 1, 5, const_cast<const char**>(kAcquisitionFields));
  if (info == nullptr) throw std::bad_alloc();
  mxSetField(info, 0, "buffered", new_scalar(static_cast<double>(status.buffered)));
  mxSetField(info, 0, "dropped", new_scalar(static_cast<double>(status.dropped)));
  mxSetField(info, 0, "capacity", new_scalar(static_cast<double>(status.capacity)));
  mxSetField(info, 0, "bytes", new_scalar(static_cast<double>(status.bytes)));
  mxArray* stalled = mxCreateLogicalScalar(status.stalled);
  if (stalled == nullptr) throw std::bad_alloc();
  mxSetField(info, 0, "stalled", stalled);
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
    // An error of the acquisition thread is raised here, before anything is built.
    AcquisitionStatus acquisition;
    const CallOutcome outcome = runtime::acquisition_status(handle.objects, &acquisition);
    if (!outcome.ok) throw Error(outcome.error_id, outcome.message);

    // A stream the handle opened, with its node there, gives its latched frame; others are [].
    mxArray* info = mxCreateStructMatrix(1, 1, 4, const_cast<const char**>(kTopFields));
    if (info == nullptr) throw std::bad_alloc();
    const struct {
      const char* field;
      bool opened;
      StreamKind kind;
    } streams[] = {{"depth", handle.nodes.depth, kDepthStream},
                   {"image", handle.nodes.image, kImageStream},
                   {"ir", handle.nodes.ir, kIrStream}};
    for (const auto& stream : streams) {
      const LatchedFrame frame = handle.context_initialised && stream.opened
                                     ? runtime::latched_frame(handle.objects, stream.kind)
                                     : LatchedFrame{};
      mxSetField(info, 0, stream.field, frame.present ? stream_info(frame) : no_stream());
    }
    mxSetField(info, 0, "acquisition", acquisition.acquiring ? acquisition_info(acquisition) : no_stream());
    plhs[0] = info;
  });
}
