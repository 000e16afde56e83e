// SPDX-License-Identifier: BSD-3-Clause
// rgbdStart: starts background acquisition of a sensor's whole set: a thread takes every frame set
// at the sensor's rate into a buffer of preallocated slots, which rgbdSync then latches in order.
//   rgbdStart(handle)
//   rgbdStart(handle, options)     options.buffer, options.overflow, options.adjust_view_point
//   state = rgbdStart(...)         buffered, dropped, capacity, bytes and stalled, as rgbdFrameInfo
#include <cmath>
#include <string>

#include "mex_glue.hpp"
#include "option_struct.hpp"
#include "sensor_handle.hpp"

using namespace rgbd;

namespace {

constexpr const char* kFunction = "rgbdStart";

[[noreturn]] void invalid_options(const std::string& why) {
  throw Error("rgbd:invalidOptions", "the options " + why + ". See 'help rgbdStart'.");
}

AcquisitionSettings read_settings(const mxArray* options) {
  AcquisitionSettings settings;
  if (is_no_options(options)) return settings;
  require_options(kFunction, options, {"buffer", "overflow", "adjust_view_point"});
  const double buffer = option_number(kFunction, options, "buffer", 0);
  if (mxGetField(options, 0, "buffer") != nullptr) {
    if (!(buffer >= 1) || buffer != std::floor(buffer) || buffer > 1e9) {
      invalid_options("field buffer must be a whole number of frame sets, 1 or more");
    }
    settings.buffer = static_cast<std::int64_t>(buffer);
  }
  if (const mxArray* overflow = mxGetField(options, 0, "overflow")) {
    std::string text;
    read_text(overflow, text);
    if (text == "keep_newest") {
      settings.keep_newest = true;
    } else if (text != "keep_oldest") {
      invalid_options("field overflow must be 'keep_oldest' or 'keep_newest'");
    }
  }
  if (mxGetField(options, 0, "adjust_view_point") != nullptr) {
    settings.view_point_given = true;
    settings.adjust_view_point = option_flag(kFunction, options, "adjust_view_point", false);
  }
  return settings;
}

mxArray* scalar(double value) {
  mxArray* a = mxCreateDoubleScalar(value);
  if (a == nullptr) throw std::bad_alloc();
  return a;
}

mxArray* state_struct(const AcquisitionStatus& status) {
  const char* fields[] = {"buffered", "dropped", "capacity", "bytes", "stalled"};
  mxArray* state = mxCreateStructMatrix(1, 1, 5, fields);
  if (state == nullptr) throw std::bad_alloc();
  mxSetField(state, 0, "buffered", scalar(static_cast<double>(status.buffered)));
  mxSetField(state, 0, "dropped", scalar(static_cast<double>(status.dropped)));
  mxSetField(state, 0, "capacity", scalar(static_cast<double>(status.capacity)));
  mxSetField(state, 0, "bytes", scalar(static_cast<double>(status.bytes)));
  mxSetField(state, 0, "stalled", mxCreateLogicalScalar(status.stalled));
  return state;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  run_plugin([&] {
    require_arg_count(kFunction, nrhs, 1, 2);
    require_output_count(kFunction, nlhs, 1);
    const DecodedHandle handle = decode_live_handle(kFunction, prhs[0]);
    const AcquisitionSettings settings = nrhs >= 2 ? read_settings(prhs[1]) : AcquisitionSettings{};
    if (!handle.context_initialised) {
      throw Error("rgbd:noMapNode", "this sensor's open failed: it has no stream to acquire.");
    }
    AcquisitionStatus status;
    const CallOutcome outcome = runtime::start_acquisition(handle.objects, settings, &status);
    if (!outcome.ok) throw Error(outcome.error_id, outcome.message);
    if (nlhs >= 1) plhs[0] = state_struct(status);
  });
}
