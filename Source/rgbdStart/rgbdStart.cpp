// SPDX-License-Identifier: BSD-3-Clause
// rgbdStart: starts background acquisition of a sensor's whole set: a thread takes every frame set
// at the sensor's rate into a buffer of preallocated slots, which rgbdSync then latches in order.
//   rgbdStart(handle)
//   rgbdStart(handle, options)     options.buffer, options.overflow, options.adjust_view_point
//   state = rgbdStart(...)         buffered, dropped, capacity, bytes and stalled, as rgbdFrameInfo
#include <cmath>
#include <string>

#include "host/acquisition_output.hpp"
#include "host/host.hpp"
#include "host/option_struct.hpp"
#include "host/sensor_handle.hpp"

using namespace rgbd;

namespace {

constexpr const char* kFunction = "rgbdStart";

[[noreturn]] void invalid_options(const std::string& why) {
  throw Error("rgbd:invalidOptions", "the options " + why + ". See 'help rgbdStart'.");
}

AcquisitionSettings read_settings(const host::Arg& options) {
  AcquisitionSettings settings;
  if (is_no_options(options)) return settings;
  require_options(kFunction, options, {"buffer", "overflow", "adjust_view_point"});
  if (options.field("buffer")) {
    const double buffer = option_number(kFunction, options, "buffer", 0);
    if (!(buffer >= 1) || buffer != std::floor(buffer) || std::isinf(buffer)) {
      invalid_options("field buffer must be a whole number of frame sets, 1 or more");
    }
    // Any whole number is a buffer size; one beyond the memory there is is refused by the start,
    // with the bytes it would take.
    settings.buffer = buffer < 4e18 ? static_cast<std::int64_t>(buffer) : std::int64_t(4e18);
  }
  if (const host::Arg overflow = options.field("overflow")) {
    std::string text;
    if (!read_text(overflow, text) || (text != "keep_oldest" && text != "keep_newest")) {
      invalid_options("field overflow must be 'keep_oldest' or 'keep_newest'");
    }
    settings.keep_newest = text == "keep_newest";
  }
  if (options.field("adjust_view_point")) {
    settings.view_point_given = true;
    settings.adjust_view_point = option_flag(kFunction, options, "adjust_view_point", false);
  }
  return settings;
}

}  // namespace

RGBD_PLUGIN(rgbdStart) {
  call.require_args(1, 2);
  call.require_outputs(1);
  const DecodedHandle handle = decode_live_handle(call.arg(0));
  const AcquisitionSettings settings = call.nargin() >= 2 ? read_settings(call.arg(1)) : AcquisitionSettings{};
  if (!handle.context_initialised) {
    throw Error("rgbd:noMapNode", "this sensor's open failed: it has no stream to acquire.");
  }
  if (settings.view_point_given) {
    const CallOutcome view = runtime::check_view_point(handle.objects, handle.nodes, settings.adjust_view_point);
    if (!view.ok) throw Error(view.error_id, view.message);
  }
  AcquisitionStatus status;
  const CallOutcome outcome = runtime::start_acquisition(handle.objects, settings, &status);
  if (!outcome.ok) throw Error(outcome.error_id, outcome.message);
  if (call.nargout() >= 1) call.set_output(0, acquisition_state(status));
}
