// SPDX-License-Identifier: BSD-3-Clause
#include "sensor_handle.hpp"

#include <cstring>
#include <string>

#include "mex_glue.hpp"

namespace rgbd {

// Converts between the MATLAB struct that stands for an open sensor and the native pointers and
// flags behind it. create_handle makes an empty struct with these fields, and the handle_put
// functions fill it, storing each pointer as raw bytes. On the way back, decode_handle checks the
// shape of every field before any getter reads one, and decode_live_handle then asks the runtime
// whether the decoded objects are still open. The order of the names matters: the address fields
// come first, and decode_handle picks its check by position.
const char* const kHandleFields[kHandleFieldCount] = {
    "ni_context_obj", "depth_obj",      "image_obj",           "ir_obj",         "user_obj",
    "scene_obj",      "hands_obj",      "depthMD_obj",         "imageMD_obj",    "irMD_obj",
    "context_initialised", "has_depth_node", "has_image_node", "has_ir_node",   "has_scene_node",
    "has_hands_node", "has_user_node",  "sensor_index",        "num_sensors"};

namespace {

// Splits kHandleFields by index: 0 to 9 (ni_context_obj to irMD_obj) hold addresses, and 10
// onwards (from context_initialised) hold real scalars. An address field added to the table must
// go before the split and raise this count.
constexpr int kAddressFieldCount = 10;

bool is_address_field(const mxArray* field) {
  return field != nullptr && mxIsUint8(field) && !mxIsComplex(field) && !mxIsSparse(field) &&
         mxGetNumberOfElements(field) == kAddressBytes;
}

[[noreturn]] void invalid_handle(const char*, const std::string& why) {
  throw Error("rgbd:invalidHandle",
              std::string("the first argument is not a sensor handle (" + why + "). Pass the struct that rgbdOpen returned."));
}

}  // namespace

// mxSetField does not free the value it replaces: the handle is filled twice, so free it here.
static void replace_field(mxArray* handle, const char* name, mxArray* value) {
  // On the first fill the field is still null and there is nothing to free.
  if (mxArray* old = mxGetField(handle, 0, name)) mxDestroyArray(old);
  mxSetField(handle, 0, name, value);
}

void handle_put_address(mxArray* handle, const char* name, const void* address) {
  mxArray* bytes = mxCreateNumericMatrix(1, kAddressBytes, mxUINT8_CLASS, mxREAL);
  // Copies the pointer's own value, not what it points to, so a null address is stored as bytes
  // too and reads back as null.
  std::memcpy(mxGetData(bytes), &address, kAddressBytes);
  replace_field(handle, name, bytes);
}

void handle_put_number(mxArray* handle, const char* name, double value) {
  replace_field(handle, name, mxCreateDoubleScalar(value));
}

void* handle_get_address(const mxArray* handle, const char* name) {
  void* address = nullptr;
  // Neither the field's presence nor its size is checked here, so the handle must have passed
  // decode_handle's checks or have been filled by handle_put_address.
  std::memcpy(&address, mxGetData(mxGetField(handle, 0, name)), kAddressBytes);
  return address;
}

bool handle_get_flag(const mxArray* handle, const char* name) {
  return mxGetScalar(mxGetField(handle, 0, name)) != 0.0;  // NaN compares unequal: set
}

std::int32_t handle_get_number(const mxArray* handle, const char* name) {
  return truncate_to_int32(mxGetScalar(mxGetField(handle, 0, name)));
}

mxArray* create_handle() {
  // The fields start out null, and decode_handle rejects the struct until each one has been
  // filled.
  return mxCreateStructMatrix(1, 1, kHandleFieldCount, const_cast<const char**>(kHandleFields));
}

DecodedHandle decode_handle(const char* function, const mxArray* handle) {
  if (handle == nullptr || !mxIsStruct(handle)) invalid_handle(function, "not a struct");
  if (mxGetNumberOfElements(handle) != 1) invalid_handle(function, "not a 1-by-1 struct");
  for (int i = 0; i < kHandleFieldCount; ++i) {
    const mxArray* field = mxGetField(handle, 0, kHandleFields[i]);
    if (field == nullptr) invalid_handle(function, std::string("no field ") + kHandleFields[i]);
    // For example, i = 9 (irMD_obj) must be a uint8 array of kAddressBytes elements, while i = 10
    // (context_initialised) must be a real scalar.
    if (i < kAddressFieldCount ? !is_address_field(field) : !is_real_scalar(field)) {
      invalid_handle(function, std::string("field ") + kHandleFields[i] + " has the wrong class or size");
    }
  }

  DecodedHandle d;
  SensorObjects& o = d.objects;
  // The addresses are only copied here, never dereferenced: a well-formed struct can still name
  // objects that were freed long ago.
  o.context = static_cast<xn::Context*>(handle_get_address(handle, "ni_context_obj"));
  o.depth = static_cast<xn::DepthGenerator*>(handle_get_address(handle, "depth_obj"));
  o.image = static_cast<xn::ImageGenerator*>(handle_get_address(handle, "image_obj"));
  o.ir = static_cast<xn::IRGenerator*>(handle_get_address(handle, "ir_obj"));
  o.user = static_cast<xn::UserGenerator*>(handle_get_address(handle, "user_obj"));
  o.scene = static_cast<xn::SceneAnalyzer*>(handle_get_address(handle, "scene_obj"));
  o.hands = static_cast<xn::HandsGenerator*>(handle_get_address(handle, "hands_obj"));
  o.depth_md = static_cast<xn::DepthMetaData*>(handle_get_address(handle, "depthMD_obj"));
  o.image_md = static_cast<xn::ImageMetaData*>(handle_get_address(handle, "imageMD_obj"));
  o.ir_md = static_cast<xn::IRMetaData*>(handle_get_address(handle, "irMD_obj"));
  d.context_initialised = handle_get_flag(handle, "context_initialised");
  d.nodes.depth = handle_get_flag(handle, "has_depth_node");
  d.nodes.image = handle_get_flag(handle, "has_image_node");
  d.nodes.ir = handle_get_flag(handle, "has_ir_node");
  d.nodes.scene = handle_get_flag(handle, "has_scene_node");
  d.nodes.hands = handle_get_flag(handle, "has_hands_node");
  d.nodes.user = handle_get_flag(handle, "has_user_node");
  d.sensor_index = handle_get_number(handle, "sensor_index");
  d.num_sensors = handle_get_number(handle, "num_sensors");
  return d;
}

DecodedHandle decode_live_handle(const char* function, const mxArray* handle) {
  DecodedHandle d = decode_handle(function, handle);
  // Must come before any use of the pointers, since the checks in decode_handle cover only the
  // struct's form.
  if (!runtime::is_live(d.objects)) {
    throw Error("rgbd:closedHandle", std::string(
                                         "this sensor handle is not live: it was closed with rgbdClose, or the "
                                         "toolbox's functions were cleared since it was opened. Open the sensor "
                                         "again with rgbdOpen."));
  }
  return d;
}

}  // namespace rgbd
