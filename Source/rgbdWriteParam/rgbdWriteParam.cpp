// SPDX-License-Identifier: BSD-3-Clause
// rgbdWriteParam: sets a named device property on a generator node of an open sensor.
//   rgbdWriteParam(handle, name, value)
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/host.hpp"
#include "runtime/property_catalogue.hpp"
#include "host/property_node.hpp"
#include "host/sensor_handle.hpp"
#include "runtime/serialised.hpp"

using namespace rgbd;

namespace {

template <class Whole>
std::uint64_t whole_value(const host::Arg& value) {
  // Signed values wrap modulo 2^64, as negative doubles do.
  return static_cast<std::uint64_t>(*static_cast<const Whole*>(value.data()));
}

// Whole-number classes convert exactly; a double would round every value above 2^53 and turn
// 2^64 - 1 into 2^64, which is out of range. Other classes keep the rule for doubles.
std::uint64_t integer_value(const host::Arg& value) {
  switch (value.type()) {
    case host::Type::kInt8: return whole_value<std::int8_t>(value);
    case host::Type::kUint8: return whole_value<std::uint8_t>(value);
    case host::Type::kInt16: return whole_value<std::int16_t>(value);
    case host::Type::kUint16: return whole_value<std::uint16_t>(value);
    case host::Type::kInt32: return whole_value<std::int32_t>(value);
    case host::Type::kUint32: return whole_value<std::uint32_t>(value);
    case host::Type::kInt64: return whole_value<std::int64_t>(value);
    case host::Type::kUint64: return whole_value<std::uint64_t>(value);
    default: return property_integer_from_double(value.scalar());
  }
}

std::string real_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// A write that OpenNI refuses must not pass as done: the property keeps its old value.
void require_accepted(XnStatus status, const std::string& name, const std::string& value_text) {
  if (status == XN_STATUS_OK) return;
  throw Error("rgbd:propertyRejected", "the sensor refused to set property '" + name + "' to " + value_text +
                                           ": " + xnGetStatusString(status));
}

}  // namespace

RGBD_PLUGIN(rgbdWriteParam) {
  ensure_catalogue_built();
  call.require_args(3, 3);
  call.require_outputs(0);
  const DecodedHandle handle = decode_live_handle(call.arg(0));
  const std::string name = require_text(call.arg(1), "the property name");
  const double value = require_real_scalar(call.arg(2), "the property value");

  const PropertyInfo info = lookup_property(name.c_str());
  if (info.node_kind == kNoNode) {
    const std::string warning = unknown_property_warning(name);
    if (!warning.empty()) host::warn("rgbd:unknownProperty", warning.c_str());
  }
  if (info.value_kind == kGeneralValue) {
    // A table cannot be written from one number; refusing beats a silent no-op.
    throw Error("rgbd:readOnlyProperty",
                "property '" + name + "' holds a table and cannot be written; read it with rgbdReadParam.");
  }
  if (!handle.context_initialised) return;
  const XnNodeHandle node = node_of(select_generator(handle, info.node_kind));
  if (node == nullptr) return;  // also every name that is not listed

  XnStatus status = XN_STATUS_OK;
  if (info.value_kind == kIntegerValue) {
    const std::uint64_t integer = integer_value(call.arg(2));
    serialised(handle.objects, [&] { status = xnSetIntProperty(node, name.c_str(), integer); });
    require_accepted(status, name, std::to_string(integer));
  } else if (info.value_kind == kRealValue) {
    serialised(handle.objects, [&] { status = xnSetRealProperty(node, name.c_str(), value); });
    require_accepted(status, name, real_text(value));
  }
}
