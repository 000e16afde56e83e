// SPDX-License-Identifier: BSD-3-Clause
// rgbdSync: waits for new frames and latches them, optionally first aligning the depth view point
// with the colour camera's (or taking that alignment away).
//   rgbdSync(handle)
//   rgbdSync(handle, options)        options.adjust_view_point: 1 aligns, 0 un-aligns
//                                    options.wait: 'both' (default), 'all' or 'any'
//   latched = rgbdSync(...)          true when the waits delivered new frames
#include <new>
#include <string>

#include "host.hpp"
#include "sensor_handle.hpp"

using namespace rgbd;

namespace {

// How the context is waited on before the latch.
enum class WaitMode {
  kBoth,  // any-update, then all-update: the behaviour callers have always had
  kAll,   // all-update alone: every generator has a new frame (full rate, every recorded frame)
  kAny,   // any-update alone: as soon as one stream has a new frame
};

struct SyncOptions {
  bool view_point_given = false;
  bool adjust_view_point = false;
  WaitMode wait = WaitMode::kBoth;
};

[[noreturn]] void invalid_options(const std::string& why) {
  throw Error("rgbd:invalidOptions",
              "the options must be a struct with the field adjust_view_point (a real numeric or logical scalar), "
              "the field wait ('both', 'all' or 'any'), or both (" + why + "); see its help text.");
}

// The options' adjust_view_point flag: set when not 0, NaN included.
bool read_adjust_view_point(const host::Arg& flag) {
  if (!flag.is_real_scalar()) invalid_options("adjust_view_point is not a real scalar");
  return flag.scalar() != 0.0;
}

WaitMode read_wait(const host::Arg& wait) {
  std::string text;
  read_text(wait, text);  // a character vector or a string scalar; anything else matches nothing
  if (text == "both") return WaitMode::kBoth;
  if (text == "all") return WaitMode::kAll;
  if (text == "any") return WaitMode::kAny;
  invalid_options("wait must be 'both', 'all' or 'any'");
}

// A missing field keeps what a call without options does for it; a struct with neither field is
// most likely a misspelt one, and is refused.
SyncOptions read_options(const host::Arg& options) {
  if (!options.is_struct()) invalid_options("got a " + options.class_name());
  if (options.empty()) invalid_options("got an empty struct array");
  const host::Arg flag = options.field("adjust_view_point");
  const host::Arg wait = options.field("wait");
  if (!flag && !wait) invalid_options("neither field is there");
  SyncOptions result;
  if (flag) {
    result.view_point_given = true;
    result.adjust_view_point = read_adjust_view_point(flag);
  }
  if (wait) result.wait = read_wait(wait);
  return result;
}

// Changes the depth node's view point only when it differs from what is asked.
void follow_view_point(XnNodeHandle depth, XnNodeHandle image, bool aligned) {
  const bool is_aligned = xnIsViewPointAs(depth, image) != FALSE;
  if (is_aligned == aligned) return;
  if (aligned) {
    xnSetViewPoint(depth, image);
  } else {
    xnResetViewPoint(depth);
  }
}

// The waits of one latch; true when each of them delivered new data.
bool wait_and_latch(XnContext* context, WaitMode mode) {
  switch (mode) {
    case WaitMode::kAll: return xnWaitAndUpdateAll(context) == XN_STATUS_OK;
    case WaitMode::kAny: return xnWaitAnyUpdateAll(context) == XN_STATUS_OK;
    case WaitMode::kBoth: break;
  }
  // When no stream delivered within the first wait, the second would only time out too: a stalled
  // sensor is reported after one wait (2 s), not two.
  if (xnWaitAnyUpdateAll(context) != XN_STATUS_OK) return false;
  return xnWaitAndUpdateAll(context) == XN_STATUS_OK;
}

}  // namespace

RGBD_PLUGIN(rgbdSync) {
  call.require_args(1, 2);
  call.require_outputs(1);
  const DecodedHandle handle = decode_live_handle(call.arg(0));
  // Options are checked whenever given, so that a wrong call fails the same way on every sensor.
  const SyncOptions options = call.nargin() >= 2 ? read_options(call.arg(1)) : SyncOptions{};

  const SensorObjects& o = handle.objects;
  const XnNodeHandle depth_node = node_of(o.depth);
  const XnNodeHandle image_node = node_of(o.image);
  if (options.view_point_given && handle.context_initialised && handle.nodes.depth && handle.nodes.image &&
      depth_node != nullptr && image_node != nullptr) {
    follow_view_point(depth_node, image_node, options.adjust_view_point);
  }

  bool latched = false;
  XnContext* context = o.context != nullptr ? o.context->GetUnderlyingObject() : nullptr;
  if (handle.context_initialised && context != nullptr) {
    latched = wait_and_latch(context, options.wait);
    runtime::note_latch(o, latched);
  }
  if (call.nargout() >= 1) call.set_output(0, host::logical(latched));
}
