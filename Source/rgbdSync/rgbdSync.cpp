// rgbdSync: waits for new frames and latches them, optionally first aligning the depth view point
// with the colour camera's (or taking that alignment away).
//   rgbdSync(handle)
//   rgbdSync(handle, options)        options.adjust_view_point: 1 aligns, 0 un-aligns
//   latched = rgbdSync(...)          true when both waits delivered new frames
#include <string>

#include "mex_glue.hpp"
#include "sensor_handle.hpp"

using namespace rgbd;

namespace {

constexpr const char* kFunction = "rgbdSync";

[[noreturn]] void invalid_options(const std::string& why) {
  throw Error("rgbd:invalidOptions", "the options must be a struct with the field adjust_view_point, a real "
                                     "numeric or logical scalar (" + why + "). See 'help " + kFunction + "'.");
}

// The options' adjust_view_point flag: set when not 0, NaN included.
bool read_adjust_view_point(const mxArray* options) {
  if (!mxIsStruct(options)) invalid_options("got a " + std::string(mxGetClassName(options)));
  if (mxGetNumberOfElements(options) == 0) invalid_options("got an empty struct array");
  const mxArray* flag = mxGetField(options, 0, "adjust_view_point");
  if (flag == nullptr) invalid_options("the field is missing");
  if (!is_real_scalar(flag)) invalid_options("adjust_view_point is not a real scalar");
  return mxGetScalar(flag) != 0.0;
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

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  run_plugin([&] {
    require_arg_count(kFunction, nrhs, 1, 2);
    require_output_count(kFunction, nlhs, 1);
    const DecodedHandle handle = decode_live_handle(kFunction, prhs[0]);
    // Options are checked whenever given, so that a wrong call fails the same way on every sensor.
    const bool options_given = nrhs >= 2;
    const bool adjust_view_point = options_given && read_adjust_view_point(prhs[1]);

    const SensorObjects& o = handle.objects;
    const XnNodeHandle depth_node = node_of(o.depth);
    const XnNodeHandle image_node = node_of(o.image);
    if (options_given && handle.context_initialised && handle.nodes.depth && handle.nodes.image &&
        depth_node != nullptr && image_node != nullptr) {
      follow_view_point(depth_node, image_node, adjust_view_point);
    }

    bool latched = false;
    XnContext* context = o.context != nullptr ? o.context->GetUnderlyingObject() : nullptr;
    if (handle.context_initialised && context != nullptr) {
      const XnStatus any = xnWaitAnyUpdateAll(context);
      const XnStatus all = xnWaitAndUpdateAll(context);
      latched = any == XN_STATUS_OK && all == XN_STATUS_OK;
    }
    if (nlhs >= 1) plhs[0] = mxCreateLogicalScalar(latched);
  });
}
