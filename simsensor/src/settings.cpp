// SPDX-License-Identifier: BSD-3-Clause
#include "settings.hpp"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace rgbd_sim {
namespace {

// Raw pointer on purpose: the module keeps no global with a destructor, because at process exit
// such destructors may run before the client has shut OpenNI down.
Settings* g_settings = nullptr;

// Matches the whole name, case included. On false, `kind` is left as it was, so a caller may read
// it only after true.
bool parseKind(const std::string& name, NodeKind& kind) {
  static const struct { const char* name; NodeKind kind; } kKinds[] = {
      {"device", NodeKind::Device}, {"depth", NodeKind::Depth}, {"image", NodeKind::Image},
      {"ir", NodeKind::IR},         {"user", NodeKind::User},   {"scene", NodeKind::Scene},
      {"hands", NodeKind::Hands}};
  for (const auto& k : kKinds)
    if (name == k.name) {
      kind = k.kind;
      return true;
    }
  return false;
}

// "WxH" or "WxH@F" (30 fps when F is left out), each within 1 to 4096; anything else is ignored.
void parseMode(const std::string& text, XnMapOutputMode& mode) {
  unsigned w = 0, h = 0, f = 30;
  char tail = 0;
  // sscanf returns 2 for "640x480", which leaves f at its preset 30, and 3 for "640x480@60". The
  // final %c catches text after the rate: "640x480@60z" returns 4 and is refused.
  const int n = std::sscanf(text.c_str(), "%ux%u@%u%c", &w, &h, &f, &tail);
  // A refused text leaves `mode` untouched; for depth_mode that is the earlier value, initially
  // 0x0, with which depthModes offers its full list.
  if ((n != 2 && n != 3) || w == 0 || h == 0 || f == 0 || w > 4096 || h > 4096 || f > 4096) return;
  mode = XnMapOutputMode{w, h, f};
}

// Applies one list item to `s`. Items are applied in order, so a repeated key overwrites its
// earlier value, except fail_create, which adds a bit for each kind named.
void applyFault(Settings& s, const std::string& item) {
  const auto eq = item.find('=');
  // Without an equals sign `eq` is npos and substr takes the whole item, so a bare "no_data"
  // becomes the key with an empty value.
  const std::string key = item.substr(0, eq);
  const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
  // Uninitialised here: the branches that use it call parseKind in their condition, and run only
  // when that has set it.
  NodeKind kind;
  const auto colon = value.find(':');
  // A colon separates the per-kind form: "5:depth" fails this test, the next branch parses
  // "depth", and strtoul stops at the colon, storing 5 at index 1 of stallAfterOf. An unknown kind
  // matches no branch, so the item is dropped.
  if (key == "stall_after" && colon == std::string::npos)
    s.stallAfter = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
  else if (key == "stall_after" && parseKind(value.substr(colon + 1), kind))
    s.stallAfterOf[static_cast<unsigned>(kind)] = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
  else if (key == "fail_create" && parseKind(value, kind))
    s.failCreateMask |= 1u << static_cast<unsigned>(kind);
  else if (key == "image_format" && (value == "yuv422" || value == "grayscale8" || value == "rgb24"))
    s.imageFormat = value;
  else if (key == "no_data")
    s.noData = true;
  else if (key == "no_frame_sync")
    s.noFrameSync = true;
  else if (key == "fail_start")
    s.failStart = true;
  else if (key == "depth_mode")
    parseMode(value, s.depthOnlyMode);
  else if (key == "clock_skew")
    s.clockSkewMs = static_cast<unsigned>(std::min(std::strtoul(value.c_str(), nullptr, 10), 3600000ul));
}

}  // namespace

Settings readSettingsFromEnvironment() {
  Settings s;
  if (const char* n = std::getenv("RGBD_SIM_SENSORS")) {
    char* end = nullptr;
    const long value = std::strtol(n, &end, 10);
    // `end` equals `n` when no number was read, which keeps the default of 1. The limit of 8
    // matches the serial number table in serialOf.
    if (end != n && value >= 0 && value <= 8) s.sensors = static_cast<int>(value);
  }
  if (const char* p = std::getenv("RGBD_SIM_PACING")) s.paced = std::string(p) != "fast";
  if (const char* f = std::getenv("RGBD_SIM_FAULTS")) {
    std::stringstream list(f);
    std::string item;
    while (std::getline(list, item, ','))
      if (!item.empty()) applyFault(s, item);
  }
  return s;
}

// The reference lasts only until the next reloadSettings, which deletes the object behind it; code
// that needs the values longer must copy them, as the map nodes do.
const Settings& currentSettings() {
  if (g_settings == nullptr) reloadSettings();
  return *g_settings;
}

void reloadSettings() {
  // Built before the old object is deleted, so an exception while reading leaves the earlier
  // settings in force.
  Settings* fresh = new Settings(readSettingsFromEnvironment());
  delete g_settings;
  g_settings = fresh;
}

}  // namespace rgbd_sim
