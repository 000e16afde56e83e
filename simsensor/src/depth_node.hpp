// SPDX-License-Identifier: BSD-3-Clause
// Simulated depth generator: 16-bit depth in mm of the sensor's scene, optionally rendered from
// the viewpoint of the same sensor's colour camera.
#pragma once

#include "depth_properties.hpp"
#include "sim_map_node.hpp"

namespace rgbd_sim {

class DepthNode : public SimMapNode<xn::ModuleDepthGenerator>,
                  public virtual xn::ModuleAlternativeViewPointInterface {
 public:
  DepthNode(int sensor, const Settings& settings);
  // Pacing has to end here, while this class's members and its overrides of viewAt and renderSpan
  // still exist; after this body they are gone.
  ~DepthNode() override { stopPacing(); }

  XnBool IsCapabilitySupported(const XnChar* name) override;
  XnStatus SetIntProperty(const XnChar* name, XnUInt64 value) override;
  XnStatus GetIntProperty(const XnChar* name, XnUInt64& value) const override { return properties_.getInt(name, value); }
  XnStatus SetRealProperty(const XnChar* name, XnDouble value) override;
  XnStatus GetRealProperty(const XnChar* name, XnDouble& value) const override { return properties_.getReal(name, value); }
  XnStatus GetGeneralProperty(const XnChar* name, XnUInt32 size, void* buffer) const override { return properties_.getGeneral(name, size, buffer); }

  // The interface asks for a writable pointer, so the const of GetData is cast away; the map is
  // the node's own buffer, not a copy.
  XnDepthPixel* GetDepthMap() override { return static_cast<XnDepthPixel*>(const_cast<void*>(GetData())); }
  XnDepthPixel GetDeviceMaxDepth() override;
  void GetFieldOfView(XnFieldOfView& fov) override;
  XnStatus RegisterToFieldOfViewChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override { return fovChange_.add(h, c, out); }
  void UnregisterFromFieldOfViewChange(XnCallbackHandle h) override { fovChange_.remove(h); }
  xn::ModuleAlternativeViewPointInterface* GetAlternativeViewPointInterface() override { return this; }

  XnBool IsViewPointSupported(xn::ProductionNode& other) override;
  XnStatus SetViewPoint(xn::ProductionNode& other) override;
  XnBool IsViewPointAs(xn::ProductionNode& other) override;
  XnStatus ResetViewPoint() override;
  XnStatus RegisterToViewPointChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override { return viewPointChange_.add(h, c, out); }
  void UnregisterFromViewPointChange(XnCallbackHandle h) override { viewPointChange_.remove(h); }

 protected:
  unsigned bytesPerPixel() override { return sizeof(XnDepthPixel); }
  View viewAt(XnUInt32 frame) const override;
  void renderSpan(const View& view, int row, int begin, int end, std::uint8_t* frame) override;
  XnStatus notifyOwnState() override { return properties_.notifyAll(recorded_); }

 private:
  // The view point, and the Registration property that tells it, as a real sensor's driver does.
  void viewFromColorCamera(bool yes);

  DepthProperties properties_;
  CallbackList fovChange_, viewPointChange_;
  // False means the depth camera's own position, which is also the state after ResetViewPoint.
  bool fromColorCamera_ = false;
};

}  // namespace rgbd_sim
