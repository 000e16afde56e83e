// SPDX-License-Identifier: BSD-3-Clause
// rgbdReadParam: reads a named device property from a generator node of an open sensor.
//   value = rgbdReadParam(handle, name)
//   [value, ok] = rgbdReadParam(handle, name)
#include <string>

#include "host/host.hpp"
#include "runtime/property_catalogue.hpp"
#include "host/property_node.hpp"
#include "host/sensor_handle.hpp"
#include "runtime/serialised.hpp"

using namespace rgbd;

namespace {

// Length of the shift-to-depth table when the node does not report a usable "MaxShift".
constexpr XnUInt64 kDefaultTableLength = 2048;
// A 16-bit shift cannot index a longer table; a larger "MaxShift" is treated as unreadable.
constexpr XnUInt64 kMaxTableLength = 65536;

// A getter that reports failure gives 0, whatever it left in its output, and ok false.
host::Value read_integer(XnNodeHandle node, const char* name, bool& ok) {
  XnUInt64 value = 0;
  ok = xnGetIntProperty(node, name, &value) == XN_STATUS_OK;
  return host::scalar(ok ? static_cast<double>(value) : 0);  // nearest double above 2^53
}

host::Value read_real(XnNodeHandle node, const char* name, bool& ok) {
  XnDouble value = 0;
  ok = xnGetRealProperty(node, name, &value) == XN_STATUS_OK;
  return host::scalar(ok ? value : 0);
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
host::Value read_table(XnNodeHandle node, const char* name, bool& ok) {
  const XnUInt64 length = table_length(node);
  host::Numeric<std::uint16_t> table = host::numeric<std::uint16_t>({1, static_cast<std::size_t>(length)}, false);
  const auto bytes = static_cast<XnUInt32>(length * sizeof(XnUInt16));
  ok = xnGetGeneralProperty(node, name, bytes, table.data) == XN_STATUS_OK;
  if (ok) return table.value;
  return host::numeric<std::uint16_t>({1, 0}, false).value;
}

}  // namespace

RGBD_PLUGIN(rgbdReadParam) {
  ensure_catalogue_built();
  call.require_args(2, 2);
  call.require_outputs(2);
  const DecodedHandle handle = decode_live_handle(call.arg(0));
  const std::string name = require_text(call.arg(1), "the property name");

  // The value is set even when the caller asks for no output. ok is true only when the
  // sensor delivered the value: a 0 read from the sensor can then be told from a failure.
  const PropertyInfo info = lookup_property(name.c_str());
  if (info.node_kind == kNoNode) {
    const std::string warning = unknown_property_warning(name);
    if (!warning.empty()) host::warn("rgbd:unknownProperty", warning.c_str());
  }
  const XnNodeHandle node =
      handle.context_initialised ? node_of(select_generator(handle, info.node_kind)) : nullptr;
  bool ok = false;
  host::Value value;
  if (node == nullptr) {  // also every name that is not listed
    value = host::scalar(0);
  } else {
    serialised(handle.objects, [&] {
      if (info.value_kind == kIntegerValue) {
        value = read_integer(node, name.c_str(), ok);
      } else if (info.value_kind == kRealValue) {
        value = read_real(node, name.c_str(), ok);
      } else {
        value = read_table(node, name.c_str(), ok);
      }
    });
  }
  call.set_output(0, value);
  if (call.nargout() >= 2) call.set_output(1, host::logical(ok));
}
