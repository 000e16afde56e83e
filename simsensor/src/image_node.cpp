// SPDX-License-Identifier: BSD-3-Clause
#include "image_node.hpp"

#include "../scene.hpp"

namespace rgbd_sim {
namespace {

// Names other than these two, "rgb24" among them, give RGB24.
XnPixelFormat formatNamed(const std::string& name) {
  if (name == "yuv422") return XN_PIXEL_FORMAT_YUV422;
  if (name == "grayscale8") return XN_PIXEL_FORMAT_GRAYSCALE_8_BIT;
  return XN_PIXEL_FORMAT_RGB24;
}

// Clamping comes before the cast because rounding can leave the byte range: pure blue has a first
// chroma of 128 + 127.5 = 255.5, which rounds to 256 and is stored as 255.
std::uint8_t clampByte(double value) { return static_cast<std::uint8_t>(std::min(255.0, std::max(0.0, std::round(value)))); }

}  // namespace

ImageNode::ImageNode(int sensor, const Settings& settings)
    : SimMapNode(sensor, NodeKind::Image, settings, imageModes()), format_(formatNamed(settings.imageFormat)) {
  // Called here and not in the base constructor, where format_ is not yet set and a virtual call
  // would not reach this class's bytesPerPixel.
  resizeBuffer();
}

unsigned ImageNode::bytesPerPixel() {
  switch (format_) {
    case XN_PIXEL_FORMAT_YUV422: return 2;
    case XN_PIXEL_FORMAT_GRAYSCALE_8_BIT: return 1;
    default: return 3;
  }
}

void ImageNode::renderSpan(const View& view, int row, int begin, int end, std::uint8_t* frame) {
  if (format_ == XN_PIXEL_FORMAT_YUV422) {
    // UYVY: pixel pairs (spans start on even columns), with the chroma of the left pixel and the luma of both.
    std::uint8_t* out = frame + (std::size_t(row) * view.width + begin) * 2;
    // Each turn writes four bytes for two pixels, so columns 4 and 5 fill bytes 8 to 11 of their
    // row.
    for (int u = begin; u < end; u += 2) {
      const Rgb c = colorAt(view, u, row);
      const Rgb right = u + 1 < view.width ? colorAt(view, u + 1, row) : c;
      *out++ = clampByte(128 - 0.168736 * c.r - 0.331264 * c.g + 0.5 * c.b);
      *out++ = lumaOf(c);
      *out++ = clampByte(128 + 0.5 * c.r - 0.418688 * c.g - 0.081312 * c.b);
      *out++ = lumaOf(right);
    }
    return;
  }
  // The frame is packed without row padding: in RGB24 at width 640, row 1, column 2 starts at byte
  // (640 + 2) * 3 = 1926.
  std::uint8_t* out = frame + (std::size_t(row) * view.width + begin) * bytesPerPixel();
  for (int u = begin; u < end; ++u) {
    const Rgb c = colorAt(view, u, row);
    if (format_ == XN_PIXEL_FORMAT_GRAYSCALE_8_BIT) {
      *out++ = lumaOf(c);
    } else {
      *out++ = c.r;
      *out++ = c.g;
      *out++ = c.b;
    }
  }
}

}  // namespace rgbd_sim
