// SPDX-License-Identifier: BSD-3-Clause
#include "depth_properties.hpp"

#include "../scene.hpp"

#include <cmath>
#include <cstring>

namespace rgbd_sim {

DepthProperties::DepthProperties()
    : ints_{{"Gain", 50},          {"HoleFilter", 1},      {"MinDepthValue", 0},
            {"MaxDepthValue", kDeviceMaxDepth},            {"ShadowValue", 0},
            {"NoSampleValue", 0},  {"Registration", 0},    {"RegistrationType", 2},
            {"WhiteBalancedEnabled", 1},                   {"ConstShift", 200},
            {"PixelSizeFactor", 1}, {"MaxShift", 2047},    {"ParamCoeff", 4},
            {"ShiftScale", 10},    {"DeviceMaxDepth", kDeviceMaxDepth},
            {"ZPD", 120},          {"GmcMode", 1},         {"OutputFormat", 0}},
      // ZPD / (2 ZPPS) is the focal length in pixels at 640x480 that the field of view gives:
      // 640 / (2 tan(hFOV / 2)) = 571.43.
      reals_{{"ZPPS", 0.105}, {"LDDIS", 7.5}},
      shiftToDepth_(shiftToDepthTable()) {}

// Inverse-disparity curve of a structured-light sensor: depth = 348000 / (1091.5 - shift) mm,
// 0 where the depth would exceed the device's maximum depth.
std::vector<std::uint16_t> DepthProperties::shiftToDepthTable() {
  std::vector<std::uint16_t> table(2048, 0);
  // Stops before the last entry, so table[2047] keeps its 0.
  for (int shift = 0; shift < 2047; ++shift) {
    // Shift 0 gives 318.8, stored as 319; shift 1056 gives 9803; shift 1057 gives about 10087,
    // over the limit, and stays 0. From 1092 on the result is negative and is dropped too. The
    // half in 1091.5 keeps the divisor from being zero for a whole shift.
    const double depth = 348000.0 / (1091.5 - shift);
    if (depth > 0 && depth <= kDeviceMaxDepth) table[shift] = static_cast<std::uint16_t>(std::lround(depth));
  }
  return table;
}

XnStatus DepthProperties::getInt(const std::string& name, XnUInt64& value) const {
  const auto it = ints_.find(name);
  if (it == ints_.end()) return XN_STATUS_NO_MATCH;
  value = it->second;
  return XN_STATUS_OK;
}

XnStatus DepthProperties::setInt(const std::string& name, XnUInt64 value) {
  const auto it = ints_.find(name);
  if (it == ints_.end()) return XN_STATUS_NO_MATCH;
  it->second = value;
  return XN_STATUS_OK;
}

XnStatus DepthProperties::getReal(const std::string& name, XnDouble& value) const {
  const auto it = reals_.find(name);
  if (it == reals_.end()) return XN_STATUS_NO_MATCH;
  value = it->second;
  return XN_STATUS_OK;
}

XnStatus DepthProperties::setReal(const std::string& name, XnDouble value) {
  const auto it = reals_.find(name);
  if (it == reals_.end()) return XN_STATUS_NO_MATCH;
  it->second = value;
  return XN_STATUS_OK;
}

XnStatus DepthProperties::getGeneral(const std::string& name, XnUInt32 size, void* buffer) const {
  if (name != "S2D") return XN_STATUS_NO_MATCH;
  const std::size_t bytes = shiftToDepth_.size() * sizeof(std::uint16_t);
  // The table takes 4096 bytes. A larger buffer is accepted, and only its first 4096 bytes are
  // written.
  if (buffer == nullptr || size < bytes) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
  std::memcpy(buffer, shiftToDepth_.data(), bytes);
  return XN_STATUS_OK;
}

}  // namespace rgbd_sim

namespace rgbd_sim {

XnStatus DepthProperties::notifyAll(RecordedState& state) const {
  for (const auto& entry : ints_) {
    const XnStatus status = state.intChanged(entry.first.c_str(), entry.second);
    if (status != XN_STATUS_OK) return status;
  }
  for (const auto& entry : reals_) {
    const XnStatus status = state.realChanged(entry.first.c_str(), entry.second);
    if (status != XN_STATUS_OK) return status;
  }
  return state.generalChanged("S2D", static_cast<XnUInt32>(shiftToDepth_.size() * sizeof(std::uint16_t)),
                              shiftToDepth_.data());
}

}  // namespace rgbd_sim
