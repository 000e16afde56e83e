// SPDX-License-Identifier: BSD-3-Clause
// Latched frames into host arrays, shared by rgbdColor and rgbdInfrared.
#pragma once

#include <XnCppWrapper.h>

#include <cstddef>

#include "host/host.hpp"
#include "runtime/sensor_runtime.hpp"

namespace rgbd {

// A map's size and, when it can be copied safely, its data; without data its output is zeros.
struct Frame {
  std::size_t width = 640;   // the size of a map that has no data
  std::size_t height = 480;
  const void* data = nullptr;
};

// The latched colour frame: data only when it is RGB24 and the buffer holds every pixel.
Frame colour_frame(const LatchedFrame& frame);

// A latched 16-bit frame (depth or IR): data only when the buffer holds every pixel.
Frame u16_frame(const LatchedFrame& frame);

// Host arrays of the frame's size, H-by-W-by-3 uint8 and H-by-W uint16, filled by the map-copy
// rule, or zeros when the frame has no data.
host::Value colour_output(const Frame& frame);
host::Value u16_output(const Frame& frame);

}  // namespace rgbd
