// SPDX-License-Identifier: BSD-3-Clause
// rgbdReadParam: reads a named device property from a generator node of an open sensor.
//   value = rgbdReadParam(handle, name)
//   [value, ok] = rgbdReadParam(handle, name)
#include <string>

#include "mex_glue.hpp"
#include "property_catalogue.hpp"
#include "property_node.hpp"
#include "context_guard.hpp"
#include "sensor_handle.hpp"

using namespace rgbd;

namespace {

constexpr const char* kFunction = "rgbdReadParam";

// Length of the shift-to-depth table when the node does not report a usable "MaxShift".
constexpr XnUInt64 kDefaultTableLength = 2048;
// A 16-bit shift cannot index a longer table; a larger "MaxShift" is treated as unreadable.
constexpr XnUInt64 kMaxTableLength = 65536;

// A getter that reports failure gives 0, whatever it left in its output, and ok false.
mxArray* read_integer(XnNodeHandle node, const char* name, bool& ok) {
  XnUInt64 value = 0;
  ok = xnGetIntProperty(node, name, &value) == XN_STATUS_OK;
  return mxCreateDoubleScalar(ok ? static_cast<double>(value) : 0);  // nearest double above 2^53
}

mxArray* read_real(XnNodeHandle node, const char* name, bool& ok) {
  XnDouble value = 0;
  ok = xnGetRealProperty(node, name, &value) == XN_STATUS_OK;
  return mxCreateDoubleScalar(ok ? value : 0);
}

// The table has one uint16 entry per shift value, "MaxShift" + 1 of them as the same node reports.
XnUInt64 table_length(XnNodeHandle node) {
  XnUInt64 max_shift = 0;
  if (xnGetIntProperty(node, "MaxShift", &max_shift) != XN_STATUS_OK || max_shift >= kMaxTableLength) {
    return kDefaultTableLength;
  }
  return max_shift + 1;
}

// A 1-row uint16 array holding the table; 1-by-0 when the node does not hand it over.
mxArray* read_table(XnNodeHandle node, const char* name, bool& ok) {
  const XnUInt64 length = table_length(node);
  const mwSize dims[2] = {1, static_cast<mwSize>(length)};
  mxArray* table = mxCreateNumericArray(2, dims, mxUINT16_CLASS, mxREAL);
  const auto bytes = static_cast<XnUInt32>(length * sizeof(XnUInt16));
  ok = xnGetGeneralProperty(node, name, bytes, mxGetData(table)) == XN_STATUS_OK;
  if (ok) return table;
  mxDestroyArray(table);
  const mwSize empty[2] = {1, 0};
  return mxCreateNumericArray(2, empty, mxUINT16_CLASS, mxREAL);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  run_plugin([&] {
    ensure_catalogue_built();
    require_arg_count(kFunction, nrhs, 2, 2);
    require_output_count(kFunction, nlhs, 2);
    const DecodedHandle handle = decode_live_handle(kFunction, prhs[0]);
    const ContextGuard guard(handle.objects);  // never during an update by the acquisition thread
    const std::string name = require_text(kFunction, prhs[1], "the property name");

    // The value is set even when the caller asks for no output. ok is true only when the
    // sensor delivered the value: a 0 read from the sensor can then be told from a failure.
    const PropertyInfo info = lookup_property(name.c_str());
    const XnNodeHandle node =
        handle.context_initialised ? node_of(select_generator(handle, info.node_kind)) : nullptr;
    bool ok = false;
    if (node == nullptr) {  // also every name that is not listed
      plhs[0] = mxCreateDoubleScalar(0);
    } else if (info.value_kind == kIntegerValue) {
      plhs[0] = read_integer(node, name.c_str(), ok);
    } else if (info.value_kind == kRealValue) {
      plhs[0] = read_real(node, name.c_str(), ok);
    } else {
      plhs[0] = read_table(node, name.c_str(), ok);
    }
    if (nlhs >= 2) plhs[1] = mxCreateLogicalScalar(ok);
  });
}
