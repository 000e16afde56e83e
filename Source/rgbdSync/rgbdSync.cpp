// SPDX-License-Identifier: BSD-3-Clause
// rgbdSync: waits for new frames and latches them (or, while the set acquires in the background,
// latches the oldest buffered frame set), optionally first aligning the depth view point with the
// colour camera's (or taking that alignment away).
//   rgbdSync(handle)
//   rgbdSync(handle, options)        options.adjust_view_point: 1 aligns, 0 un-aligns
//                                    options.wait: 'both' (default), 'all' or 'any'
//                                    options.newest: while acquiring, a copy of the newest set
//   latched = rgbdSync(...)          true when a frame of some stream changed
#include <new>
#include <string>

#include "host/host.hpp"
#include "host/sensor_handle.hpp"

using namespace rgbd;

namespace {

struct SyncOptions {
  bool view_point_given = false;
  bool adjust_view_point = false;
  WaitMode wait = kWaitBoth;
  bool newest = false;
};

[[noreturn]] void invalid_options(const std::string& why) {
  throw Error("rgbd:invalidOptions",
              "the options must be a struct with the field adjust_view_point (a real numeric or logical scalar), "
              "the field wait ('both', 'all' or 'any'), or both, or the field newest alone (" + why +
                  "); see its help text.");
}

// The options' adjust_view_point flag: set when not 0, NaN included.
bool read_adjust_view_point(const host::Arg& flag) {
  if (!flag.is_real_scalar()) invalid_options("adjust_view_point is not a real scalar");
  return flag.scalar() != 0.0;
}

WaitMode read_wait(const host::Arg& wait) {
  std::string text;
  read_text(wait, text);  // a character vector or a string scalar; anything else matches nothing
  if (text == "both") return kWaitBoth;
  if (text == "all") return kWaitAll;
  if (text == "any") return kWaitAny;
  invalid_options("wait must be 'both', 'all' or 'any'");
}

// A missing field keeps what a call without options does for it; a struct with neither field is
// most likely a misspelt one, and is refused.
SyncOptions read_options(const host::Arg& options) {
  if (!options.is_struct()) invalid_options("got a " + options.class_name());
  if (options.empty()) invalid_options("got an empty struct array");
  const host::Arg flag = options.field("adjust_view_point");
  const host::Arg wait = options.field("wait");
  const host::Arg newest = options.field("newest");
  SyncOptions result;
  if (newest) {
    // The newest set is copied as it is: no wait and no view point go with it.
    if (wait || flag) invalid_options("newest goes with no other field");
    if (!newest.is_real_scalar()) invalid_options("newest is not a logical scalar");
    result.newest = newest.scalar() != 0.0;
    return result;
  }
  if (!flag && !wait) invalid_options("none of the fields is there");
  if (flag) {
    result.view_point_given = true;
    result.adjust_view_point = read_adjust_view_point(flag);
  }
  if (wait) result.wait = read_wait(wait);
  return result;
}

}  // namespace

RGBD_PLUGIN(rgbdSync) {
  call.require_args(1, 2);
  call.require_outputs(1);
  const DecodedHandle handle = decode_live_handle(call.arg(0));
  // Options are checked whenever given, so that a wrong call fails the same way on every sensor.
  const SyncOptions options = call.nargin() >= 2 ? read_options(call.arg(1)) : SyncOptions{};

  if (options.view_point_given && handle.context_initialised) {
    const CallOutcome view = runtime::check_view_point(handle.objects, handle.nodes, options.adjust_view_point);
    if (!view.ok) throw Error(view.error_id, view.message);
  }
  LatchRequest request;
  request.wait = options.wait;
  request.view_point_given = options.view_point_given;
  request.adjust_view_point = options.adjust_view_point;
  request.context_initialised = handle.context_initialised;
  request.nodes = handle.nodes;
  request.newest = options.newest;
  const LatchOutcome outcome = runtime::latch(handle.objects, request);
  if (!outcome.call.ok) throw Error(outcome.call.error_id, outcome.call.message);
  const bool latched = outcome.latched;
  // A recording that had to stop (a full disk) is reported, and the sensor goes on.
  const RecordingOutcome recording = runtime::after_latch(handle.objects);
  if (!recording.ok) host::warn(recording.error_id, recording.message);
  if (call.nargout() >= 1) call.set_output(0, host::logical(latched));
}
