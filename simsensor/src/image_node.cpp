#include "image_node.hpp"

#include "../scene.hpp"

namespace rgbd_sim {
namespace {

XnPixelFormat formatNamed(const std::string& name) {
  if (name == "yuv422") return XN_PIXEL_FORMAT_YUV422;
  if (name == "grayscale8") return XN_PIXEL_FORMAT_GRAYSCALE_8_BIT;
  return XN_PIXEL_FORMAT_RGB24;
}

std::uint8_t clampByte(double value) { return static_cast<std::uint8_t>(std::min(255.0, std::max(0.0, std::round(value)))); }

}  // namespace

ImageNode::ImageNode(int sensor, const Settings& settings)
    : SimMapNode(sensor, settings, imageModes()), format_(formatNamed(settings.imageFormat)) {
  resizeBuffer();
}

unsigned ImageNode::bytesPerPixel() {
  switch (format_) {
    case XN_PIXEL_FORMAT_YUV422: return 2;
    case XN_PIXEL_FORMAT_GRAYSCALE_8_BIT: return 1;
    default: return 3;
  }
}

void ImageNode::render(std::uint8_t* out) {
  const View view{sensor_, frameId_, int(mode_.nXRes), int(mode_.nYRes), mirror_, kColorCameraOffsetMm};
  for (int v = 0; v < view.height; ++v) {
    for (int u = 0; u < view.width; ++u) {
      const Rgb c = colorAt(view, u, v);
      if (format_ == XN_PIXEL_FORMAT_RGB24) {
        *out++ = c.r;
        *out++ = c.g;
        *out++ = c.b;
      } else if (format_ == XN_PIXEL_FORMAT_GRAYSCALE_8_BIT) {
        *out++ = lumaOf(c);
      } else if (u % 2 == 0) {
        // UYVY: chroma of the left pixel of each pair, luma of both.
        const Rgb right = u + 1 < view.width ? colorAt(view, u + 1, v) : c;
        *out++ = clampByte(128 - 0.168736 * c.r - 0.331264 * c.g + 0.5 * c.b);
        *out++ = lumaOf(c);
        *out++ = clampByte(128 + 0.5 * c.r - 0.418688 * c.g - 0.081312 * c.b);
        *out++ = lumaOf(right);
      }
    }
  }
}

}  // namespace rgbd_sim
