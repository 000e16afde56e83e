// SPDX-License-Identifier: BSD-3-Clause
// Simulated colour generator, seen from the colour camera (25 mm right of the depth camera).
// RGB24 unless the image_format fault makes it report YUV422 or 8-bit grayscale instead.
#pragma once

#include "sim_map_node.hpp"

namespace rgbd_sim {

class ImageNode : public SimMapNode<xn::ModuleImageGenerator> {
 public:
  ImageNode(int sensor, const Settings& settings);
  ~ImageNode() override { stopPacing(); }

  XnUInt8* GetImageMap() override { return static_cast<XnUInt8*>(const_cast<void*>(GetData())); }
  XnBool IsPixelFormatSupported(XnPixelFormat format) override { return format == format_; }
  XnStatus SetPixelFormat(XnPixelFormat format) override { return format == format_ ? XnStatus(XN_STATUS_OK) : XnStatus(XN_STATUS_BAD_PARAM); }
  XnPixelFormat GetPixelFormat() override { return format_; }
  XnStatus RegisterToPixelFormatChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override { return formatChange_.add(h, c, out); }
  void UnregisterFromPixelFormatChange(XnCallbackHandle h) override { formatChange_.remove(h); }

 protected:
  unsigned bytesPerPixel() override;
  View viewAt(XnUInt32 frame) const override { return View{sensor_, frame, int(mode_.nXRes), int(mode_.nYRes), mirror_, kColorCameraOffsetMm}; }
  void renderSpan(const View& view, int row, int begin, int end, std::uint8_t* frame) override;

 private:
  XnPixelFormat format_;
  CallbackList formatChange_;
};

}  // namespace rgbd_sim
