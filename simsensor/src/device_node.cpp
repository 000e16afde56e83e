// SPDX-License-Identifier: BSD-3-Clause
#include "device_node.hpp"

#include <cstdio>
#include <cstring>

#include "node_identity.hpp"

namespace rgbd_sim {
namespace {

// Answers identification queries for a simulated device with texts that depend at most on the
// sensor index. Each getter passes its text to this helper, which copies it with its terminating
// zero only if it fits, and then sets size to the bytes written, so "abc" gives 4.
XnStatus copyOut(const char* text, XnChar* buffer, XnUInt32& size) {
  const XnUInt32 needed = static_cast<XnUInt32>(std::strlen(text) + 1);
  if (size < needed) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
  std::memcpy(buffer, text, needed);
  size = needed;
  return XN_STATUS_OK;
}

}  // namespace

XnBool DeviceNode::IsCapabilitySupported(const XnChar* name) {
  return std::strcmp(name, XN_CAPABILITY_DEVICE_IDENTIFICATION) == 0;
}

XnStatus DeviceNode::GetDeviceName(XnChar* buffer, XnUInt32& size) {
  char text[64];
  deviceNameOf(sensor_, text, sizeof text);
  return copyOut(text, buffer, size);
}

XnStatus DeviceNode::GetVendorSpecificData(XnChar* buffer, XnUInt32& size) { return copyOut("RgbdToolbox simulation", buffer, size); }

XnStatus DeviceNode::GetSerialNumber(XnChar* buffer, XnUInt32& size) {
  return copyOut(serialOf(sensor_), buffer, size);
}

}  // namespace rgbd_sim
