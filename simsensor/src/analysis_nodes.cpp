// SPDX-License-Identifier: BSD-3-Clause
#include "analysis_nodes.hpp"

#include "../scene.hpp"

namespace rgbd_sim {

// No user is ever found, so every user's pixel map is all zero at the depth's resolution.
XnStatus UserNode::GetUserPixels(XnUserID, XnSceneMetaData* scene) {
  if (scene == nullptr || scene->pMap == nullptr) return XN_STATUS_NULL_INPUT_PTR;
  const XnMapOutputMode mode = depthMode();
  const std::vector<XnLabel>& labels = zeroLabels();
  scene->pData = labels.data();
  XnMapMetaData& map = *scene->pMap;
  map.Res.X = map.FullRes.X = mode.nXRes;
  map.Res.Y = map.FullRes.Y = mode.nYRes;
  map.Offset.X = map.Offset.Y = 0;
  map.PixelFormat = XN_PIXEL_FORMAT_GRAYSCALE_16_BIT;
  map.nFPS = mode.nFPS;
  if (map.pOutput != nullptr) {
    map.pOutput->nDataSize = static_cast<XnUInt32>(labels.size() * sizeof(XnLabel));
    map.pOutput->nFrameID = GetFrameID();
    map.pOutput->nTimestamp = GetTimestamp();
  }
  return XN_STATUS_OK;
}

XnStatus SceneNode::GetFloor(XnPlane3D& plane) {
  plane.ptPoint = XnPoint3D{0.0f, static_cast<float>(kFloorY), 0.0f};
  plane.vNormal = XnVector3D{0.0f, 1.0f, 0.0f};
  return XN_STATUS_OK;
}

XnStatus SceneNode::GetSupportedMapOutputModes(XnMapOutputMode modes[], XnUInt32& count) {
  if (count < 1) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
  modes[0] = depthMode();
  count = 1;
  return XN_STATUS_OK;
}

// The label map always has the input depth's resolution.
XnStatus SceneNode::SetMapOutputMode(const XnMapOutputMode& mode) {
  const XnMapOutputMode current = depthMode();
  if (mode.nXRes != current.nXRes || mode.nYRes != current.nYRes) return XN_STATUS_BAD_PARAM;
  return XN_STATUS_OK;
}

}  // namespace rgbd_sim
