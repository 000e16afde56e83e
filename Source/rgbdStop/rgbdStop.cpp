// SPDX-License-Identifier: BSD-3-Clause
// rgbdStop: stops the background acquisition of a sensor's set; the thread is joined, the buffer
// freed and its unread frame sets discarded.
//   rgbdStop(handle)
#include "mex_glue.hpp"
#include "sensor_handle.hpp"

using namespace rgbd;

namespace {
constexpr const char* kFunction = "rgbdStop";
}  // namespace

void mexFunction(int nlhs, mxArray* [], int nrhs, const mxArray* prhs[]) {
  run_plugin([&] {
    require_arg_count(kFunction, nrhs, 1, 1);
    require_output_count(kFunction, nlhs, 0);
    const DecodedHandle handle = decode_live_handle(kFunction, prhs[0]);
    CallOutcome pending;
    if (!runtime::stop_acquisition(handle.objects, &pending)) {
      warn("rgbd:notAcquiring", "this sensor is not acquiring in the background; nothing was stopped.");
      return;
    }
    // Acquisition is stopped either way; what went wrong in it is still said.
    if (!pending.ok) throw Error(pending.error_id, pending.message);
  });
}
