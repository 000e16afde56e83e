// SPDX-License-Identifier: BSD-3-Clause
// Settings of the simulated sensor, read from the environment when OpenNI loads the module.
#pragma once

#include <XnTypes.h>

#include <cstdint>
#include <string>

namespace rgbd_sim {

enum class NodeKind { Device, Depth, Image, IR, User, Scene, Hands };

struct Settings {
  int sensors = 1;                      // RGBD_SIM_SENSORS
  bool paced = true;                    // RGBD_SIM_PACING=paced|fast
  std::uint32_t stallAfter = 0;         // stall_after=K (0: never)
  std::uint32_t stallAfterOf[7] = {};   // stall_after=K:KIND, that kind's stream only (per NodeKind)
  unsigned failCreateMask = 0;          // fail_create=kind (bit per NodeKind, may repeat)
  std::string imageFormat = "rgb24";    // image_format=rgb24|yuv422|grayscale8
  bool noData = false;                  // no_data
  bool noFrameSync = false;             // no_frame_sync: depth and image offer no frame sync
  bool failStart = false;               // fail_start: depth, image and IR refuse to start
  XnMapOutputMode depthOnlyMode{0, 0, 0};  // depth_mode=WxH[@F]: the depth node's one mode (0: all)
  unsigned clockSkewMs = 0;             // clock_skew=MS: sensor i's clock started i * MS earlier

  bool failsCreate(NodeKind kind) const { return failCreateMask & (1u << static_cast<unsigned>(kind)); }
  // The settings a node of this kind follows: its own stall_after=K:KIND as its stallAfter.
  Settings forKind(NodeKind kind) const {
    Settings own = *this;
    if (stallAfterOf[static_cast<unsigned>(kind)] > 0) own.stallAfter = stallAfterOf[static_cast<unsigned>(kind)];
    return own;
  }
};

// Parses the environment; unknown or malformed values fall back to the defaults above.
Settings readSettingsFromEnvironment();

// The settings in force since the module was last loaded (module load reads them again).
const Settings& currentSettings();
void reloadSettings();

}  // namespace rgbd_sim
