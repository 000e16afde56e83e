// SPDX-License-Identifier: BSD-3-Clause
#include "host/sensor_handle.hpp"

#include <cstring>
#include <string>

namespace rgbd {

// Packs the addresses, flags and counts of an open sensor into a host struct and unpacks them
// again. This table ties the two directions together: make_handle writes by position in it, and
// decode_handle fetches the fields in the same order and picks them out with the Field enum. The
// table, the enum and the two arrays in make_handle must therefore change together, addresses
// first. decode_handle judges form alone and follows no address; decode_live_handle then asks the
// runtime whether the objects are still live.
const char* const kHandleFields[kHandleFieldCount] = {
    "ni_context_obj", "depth_obj",      "image_obj",           "ir_obj",         "user_obj",
    "scene_obj",      "hands_obj",      "depthMD_obj",         "imageMD_obj",    "irMD_obj",
    "context_initialised", "has_depth_node", "has_image_node", "has_ir_node",   "has_scene_node",
    "has_hands_node", "has_user_node",  "sensor_index",        "num_sensors"};

namespace {

// Splits the table by position: 0 to 9 are addresses, 10 to 18 are double scalars.
constexpr int kAddressFieldCount = 10;

// The fields in the order of kHandleFields.
enum Field {
  // The user object stands before scene and hands, but its flag comes after theirs, so no fixed
  // offset leads from an address to its flag: kDepth is 1 and kHasDepth 11, while kUser is 4 and
  // kHasUser 16.
  kContext, kDepth, kImage, kIr, kUser, kScene, kHands, kDepthMd, kImageMd, kIrMd,
  kInitialised, kHasDepth, kHasImage, kHasIr, kHasScene, kHasHands, kHasUser, kSensorIndex, kNumSensors,
};

// Guards the raw copy in address_of, which needs exactly kAddressBytes plain bytes. The count is
// checked but not the orientation, so a column passes too.
bool is_address_field(const host::Arg& field) {
  return field.type() == host::Type::kUint8 && !field.is_complex() && !field.is_sparse() &&
         field.numel() == kAddressBytes;
}

[[noreturn]] void invalid_handle(const std::string& why) {
  throw Error("rgbd:invalidHandle",
              std::string("the first argument is not a sensor handle (" + why + "). Pass the struct that rgbdOpen returned."));
}

// Passing true leaves the new elements unset, so the copy below has to fill all of them.
host::Value address_value(const void* address) {
  host::Numeric<std::uint8_t> bytes = host::numeric<std::uint8_t>({1, kAddressBytes}, true);
  std::memcpy(bytes.data, &address, kAddressBytes);
  return bytes.value;
}

// Reads kAddressBytes without a check of its own, so the field must have passed is_address_field.
// Copying the bytes avoids relying on the array being aligned for a pointer.
void* address_of(const host::Arg& field) {
  void* address = nullptr;
  std::memcpy(&address, field.data(), kAddressBytes);
  return address;
}

bool flag_of(const host::Arg& field) { return field.scalar() != 0.0; }  // NaN compares unequal: set

}  // namespace

host::Value make_handle(const SensorObjects& o, bool context_initialised, const NodeFlags& f,
                        std::int32_t sensor_index, std::int32_t num_sensors) {
  host::Struct handle(kHandleFields, kHandleFieldCount);
  const void* const addresses[kAddressFieldCount] = {o.context, o.depth, o.image,    o.ir,       o.user,
                                                     o.scene,   o.hands, o.depth_md, o.image_md, o.ir_md};
  for (int i = 0; i < kAddressFieldCount; ++i) handle.set(kHandleFields[i], address_value(addresses[i]));
  // Same order as the enum from kInitialised on; field 17, kSensorIndex, takes numbers[7].
  const double numbers[kHandleFieldCount - kAddressFieldCount] = {
      context_initialised ? 1.0 : 0.0, double(f.depth), double(f.image), double(f.ir), double(f.scene),
      double(f.hands), double(f.user), double(sensor_index), double(num_sensors)};
  for (int i = kAddressFieldCount; i < kHandleFieldCount; ++i) {
    handle.set(kHandleFields[i], host::scalar(numbers[i - kAddressFieldCount]));
  }
  return handle.release();
}

DecodedHandle decode_handle(const host::Arg& handle) {
  if (!handle.is_struct()) invalid_handle("not a struct");
  if (handle.numel() != 1) invalid_handle("not a 1-by-1 struct");
  host::Arg fields[kHandleFieldCount];
  // The returned index of the first missing field is not needed, since the loop below tests each
  // field and names the one at fault.
  handle.fields(kHandleFields, kHandleFieldCount, fields);
  for (int i = 0; i < kHandleFieldCount; ++i) {
    if (!fields[i]) invalid_handle(std::string("no field ") + kHandleFields[i]);
    if (i < kAddressFieldCount ? !is_address_field(fields[i]) : !fields[i].is_real_scalar()) {
      invalid_handle(std::string("field ") + kHandleFields[i] + " has the wrong class or size");
    }
  }

  DecodedHandle d;
  SensorObjects& o = d.objects;
  // The stored bytes carry no type, so the position alone decides which class an address is cast
  // to; two swapped entries would compile and give wrong pointers.
  o.context = static_cast<xn::Context*>(address_of(fields[kContext]));
  o.depth = static_cast<xn::DepthGenerator*>(address_of(fields[kDepth]));
  o.image = static_cast<xn::ImageGenerator*>(address_of(fields[kImage]));
  o.ir = static_cast<xn::IRGenerator*>(address_of(fields[kIr]));
  o.user = static_cast<xn::UserGenerator*>(address_of(fields[kUser]));
  o.scene = static_cast<xn::SceneAnalyzer*>(address_of(fields[kScene]));
  o.hands = static_cast<xn::HandsGenerator*>(address_of(fields[kHands]));
  o.depth_md = static_cast<xn::DepthMetaData*>(address_of(fields[kDepthMd]));
  o.image_md = static_cast<xn::ImageMetaData*>(address_of(fields[kImageMd]));
  o.ir_md = static_cast<xn::IRMetaData*>(address_of(fields[kIrMd]));
  d.context_initialised = flag_of(fields[kInitialised]);
  d.nodes.depth = flag_of(fields[kHasDepth]);
  d.nodes.image = flag_of(fields[kHasImage]);
  d.nodes.ir = flag_of(fields[kHasIr]);
  d.nodes.scene = flag_of(fields[kHasScene]);
  d.nodes.hands = flag_of(fields[kHasHands]);
  d.nodes.user = flag_of(fields[kHasUser]);
  d.sensor_index = truncate_to_int32(fields[kSensorIndex].scalar());
  d.num_sensors = truncate_to_int32(fields[kNumSensors].scalar());
  return d;
}

// The handle is a plain value, so copies of it can outlast the objects they point to. A copy kept
// after closing still passes decode_handle, and the runtime's check is what stops it here.
DecodedHandle decode_live_handle(const host::Arg& handle) {
  DecodedHandle d = decode_handle(handle);
  if (!runtime::is_live(d.objects)) {
    throw Error("rgbd:closedHandle", std::string(
                                         "this sensor handle is not live: it was closed with rgbdClose, or the "
                                         "toolbox's functions were cleared since it was opened. Open the sensor "
                                         "again with rgbdOpen."));
  }
  return d;
}

}  // namespace rgbd
