// SPDX-License-Identifier: BSD-3-Clause
#include "frame_output.hpp"

#include <cstdint>

#include "copy_kernels.hpp"

namespace rgbd {

namespace {

// The buffer must hold every pixel the copy reads.
bool holds_whole_map(const xn::MapMetaData& md, std::size_t bytes_per_pixel) {
  const std::size_t needed = std::size_t(md.XRes()) * md.YRes() * bytes_per_pixel;
  return md.Data() != nullptr && md.DataSize() >= needed;
}

}  // namespace

Frame colour_frame(const xn::ImageMetaData& md) {
  const bool copyable = md.PixelFormat() == XN_PIXEL_FORMAT_RGB24 && holds_whole_map(md, sizeof(XnRGB24Pixel));
  return {md.XRes(), md.YRes(), copyable ? md.Data() : nullptr};
}

Frame u16_frame(const xn::MapMetaData& md) {
  return {md.XRes(), md.YRes(), holds_whole_map(md, sizeof(std::uint16_t)) ? md.Data() : nullptr};
}

host::Value colour_output(const Frame& f) {
  // A copy overwrites every element, so the host's zero-fill is skipped for it.
  host::Numeric<std::uint8_t> out = host::numeric<std::uint8_t>({f.height, f.width, 3}, f.data != nullptr);
  if (f.data != nullptr) copy_rgb24_to_planes(static_cast<const std::uint8_t*>(f.data), f.width, f.height, out.data);
  return out.value;
}

host::Value u16_output(const Frame& f) {
  host::Numeric<std::uint16_t> out = host::numeric<std::uint16_t>({f.height, f.width}, f.data != nullptr);
  if (f.data != nullptr) copy_u16_to_columns(static_cast<const std::uint16_t*>(f.data), f.width, f.height, out.data);
  return out.value;
}

}  // namespace rgbd
