// SPDX-License-Identifier: BSD-3-Clause
#include "host/frame_output.hpp"

#include <cstdint>

#include "kernels/copy_kernels.hpp"

namespace rgbd {

namespace {

// The buffer must hold every pixel the copy reads.
bool holds_whole_map(const LatchedFrame& frame, std::size_t bytes_per_pixel) {
  // Both factors are widened before multiplying, so the product is not computed in int. A 640 by
  // 480 map needs 921600 bytes as RGB24 and 614400 as 16-bit values.
  const std::size_t needed = std::size_t(frame.width) * std::size_t(frame.height) * bytes_per_pixel;
  return frame.data != nullptr && frame.data_size >= needed;
}

// Replaces Frame's default 640 by 480 with the latched size. A negative dimension becomes 0, since
// as a size_t it would turn into a huge array extent. The data stays null until the caller has
// checked the buffer.
Frame sized(const LatchedFrame& frame) {
  Frame f;
  f.width = frame.width > 0 ? std::size_t(frame.width) : 0;
  f.height = frame.height > 0 ? std::size_t(frame.height) : 0;
  return f;
}

}  // namespace

Frame colour_frame(const LatchedFrame& frame) {
  Frame f = sized(frame);
  // The kernel reads three bytes per pixel, so a map in another format keeps its size but gives
  // zeros.
  if (frame.pixel_format == XN_PIXEL_FORMAT_RGB24 && holds_whole_map(frame, sizeof(XnRGB24Pixel))) f.data = frame.data;
  return f;
}

Frame u16_frame(const LatchedFrame& frame) {
  Frame f = sized(frame);
  if (holds_whole_map(frame, sizeof(std::uint16_t))) f.data = frame.data;
  return f;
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
