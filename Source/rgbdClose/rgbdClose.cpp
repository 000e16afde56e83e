// SPDX-License-Identifier: BSD-3-Clause
// rgbdClose: stops a sensor's streams and frees what rgbdOpen allocated for it; the close of the
// last live handle of a set of sensors shuts their shared OpenNI context down.
//   rgbdClose(handle)
#include <string>

#include "mex_glue.hpp"
#include "sensor_handle.hpp"

using namespace rgbd;

namespace {
constexpr const char* kFunction = "rgbdClose";
}  // namespace

void mexFunction(int nlhs, mxArray* [], int nrhs, const mxArray* prhs[]) {
  run_plugin([&] {
    require_arg_count(kFunction, nrhs, 1, 1);
    require_output_count(kFunction, nlhs, 0);
    const DecodedHandle handle = decode_handle(kFunction, prhs[0]);
    if (!runtime::is_live(handle.objects)) {
      // Closing twice is harmless: nothing is freed again.
      warn("rgbd:alreadyClosed", "this sensor handle is already closed; nothing was freed.");
      return;
    }
    runtime::close(handle.objects, handle.nodes, handle.context_initialised);
  });
}
