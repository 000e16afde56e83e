// SPDX-License-Identifier: BSD-3-Clause
#include "depth_node.hpp"

#include "../scene.hpp"
#include "node_identity.hpp"

namespace rgbd_sim {

// Renders the scene's depth into the frame buffer and answers queries about range, field of view
// and viewpoint. The viewpoint is one flag: viewAt combines it with sensor, mode and mirror state
// into a View, from which renderSpan computes each pixel.
DepthNode::DepthNode(int sensor, const Settings& settings) : SimMapNode(sensor, NodeKind::Depth, settings, depthModes(settings)) {
  // Called in this body, where virtual calls such as bytesPerPixel already reach DepthNode.
  resizeBuffer();
}

XnBool DepthNode::IsCapabilitySupported(const XnChar* name) {
  return SimMapNode::IsCapabilitySupported(name) || std::strcmp(name, XN_CAPABILITY_ALTERNATIVE_VIEW_POINT) == 0;
}

XnStatus DepthNode::SetIntProperty(const XnChar* name, XnUInt64 value) {
  const XnStatus status = properties_.setInt(name, value);
  return status == XN_STATUS_OK ? recorded_.intChanged(name, value) : status;
}

XnStatus DepthNode::SetRealProperty(const XnChar* name, XnDouble value) {
  const XnStatus status = properties_.setReal(name, value);
  return status == XN_STATUS_OK ? recorded_.realChanged(name, value) : status;
}

XnDepthPixel DepthNode::GetDeviceMaxDepth() {
  XnUInt64 value = kDeviceMaxDepth;
  // An unknown name would leave value as preset above.
  properties_.getInt("DeviceMaxDepth", value);
  return static_cast<XnDepthPixel>(value);
}

void DepthNode::GetFieldOfView(XnFieldOfView& fov) {
  fov.fHFOV = horizontalFov();
  fov.fVFOV = verticalFov();
}

// Only this sensor's own colour camera is a supported viewpoint.
XnBool DepthNode::IsViewPointSupported(xn::ProductionNode& other) {
  return other.GetInfo().GetDescription().Type == XN_NODE_TYPE_IMAGE && sensorOfNode(other) == sensor_;
}

XnStatus DepthNode::SetViewPoint(xn::ProductionNode& other) {
  if (!IsViewPointSupported(other)) return XN_STATUS_BAD_PARAM;
  viewFromColorCamera(true);
  return XN_STATUS_OK;
}

XnBool DepthNode::IsViewPointAs(xn::ProductionNode& other) { return fromColorCamera_ && IsViewPointSupported(other); }

XnStatus DepthNode::ResetViewPoint() {
  viewFromColorCamera(false);
  return XN_STATUS_OK;
}

void DepthNode::viewFromColorCamera(bool yes) {
  changeView([&] { fromColorCamera_ = yes; });
  SetIntProperty("Registration", yes ? 1 : 0);
  viewPointChange_.raise();
}

View DepthNode::viewAt(XnUInt32 frame) const {
  return View{sensor_, frame, int(mode_.nXRes), int(mode_.nYRes), mirror_, fromColorCamera_ ? kColorCameraOffsetMm : 0.0};
}

void DepthNode::renderSpan(const View& view, int row, int begin, int end, std::uint8_t* frame) {
  // frame points to the whole image: at width 640, row 2 starts at pixel 1280.
  auto* pixels = reinterpret_cast<XnDepthPixel*>(frame) + std::size_t(row) * view.width;
  for (int u = begin; u < end; ++u) pixels[u] = depthAt(view, u, row);
}

}  // namespace rgbd_sim
