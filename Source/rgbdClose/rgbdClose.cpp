// SPDX-License-Identifier: BSD-3-Clause
// rgbdClose: stops a sensor's streams and frees what rgbdOpen allocated for it; the close of the
// last live handle of a set of sensors shuts their shared OpenNI context down.
//   rgbdClose(handle)
//   count = rgbdClose('all')     closes every open sensor of the session
//   count: how many sensors the call closed
#include <string>

#include "host/host.hpp"
#include "host/sensor_handle.hpp"

using namespace rgbd;

RGBD_PLUGIN(rgbdClose) {
  call.require_args(1, 1);
  call.require_outputs(1);
  std::string all;
  if (call.arg(0).text(all) && all == "all") {  // any other text is not a handle
    const int count = runtime::live_count();
    runtime::close_all();
    if (call.nargout() >= 1) call.set_output(0, host::scalar(count));
    return;
  }
  const DecodedHandle handle = decode_handle(call.arg(0));
  if (!runtime::is_live(handle.objects)) {
    // Closing twice is harmless: nothing is freed again.
    host::warn("rgbd:alreadyClosed", "this sensor handle is already closed; nothing was freed.");
    if (call.nargout() >= 1) call.set_output(0, host::scalar(0));
    return;
  }
  runtime::close(handle.objects, handle.nodes, handle.context_initialised);
  if (call.nargout() >= 1) call.set_output(0, host::scalar(1));
}
