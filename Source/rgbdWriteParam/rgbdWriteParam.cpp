// rgbdWriteParam: sets a named device property on a generator node of an open sensor.
//   rgbdWriteParam(handle, name, value)
#include <string>

#include "mex_glue.hpp"
#include "property_catalogue.hpp"
#include "property_node.hpp"
#include "sensor_handle.hpp"

using namespace rgbd;

namespace {

constexpr const char* kFunction = "rgbdWriteParam";

}  // namespace

void mexFunction(int nlhs, mxArray* [], int nrhs, const mxArray* prhs[]) {
  run_plugin([&] {
    ensure_catalogue_built();
    require_arg_count(kFunction, nrhs, 3, 3);
    require_output_count(kFunction, nlhs, 0);
    const DecodedHandle handle = decode_live_handle(kFunction, prhs[0]);
    const std::string name = require_text(kFunction, prhs[1], "the property name");
    const double value = require_real_scalar(kFunction, prhs[2], "the property value");

    const PropertyInfo info = lookup_property(name.c_str());
    if (info.value_kind == kGeneralValue) {
      // A table cannot be written from one number; refusing beats a silent no-op.
      throw Error("rgbd:readOnlyProperty",
                  "property '" + name + "' holds a table and cannot be written; read it with rgbdReadParam.");
    }
    if (!handle.context_initialised) return;
    const XnNodeHandle node = node_of(select_generator(handle, info.node_kind));
    if (node == nullptr) return;  // also every name that is not listed

    // OpenNI's status is dropped: a refused write leaves the property as it was.
    if (info.value_kind == kIntegerValue) {
      xnSetIntProperty(node, name.c_str(), property_integer_from_double(value));
    } else if (info.value_kind == kRealValue) {
      xnSetRealProperty(node, name.c_str(), value);
    }
  });
}
