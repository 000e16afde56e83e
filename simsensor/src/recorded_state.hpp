// SPDX-License-Identifier: BSD-3-Clause
// The extended serialization of a simulated node: while OpenNI's recorder records the node, every
// property the node holds, and every later change of one, goes to the recorder, which writes it
// into the file; a player's node then answers the same reads as the live node did.
#pragma once

#include <XnTypes.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace rgbd_sim {

class RecordedState {
 public:
  // Starts (or restarts) telling `notifications` about the node named `node`.
  void begin(XnNodeNotifications* notifications, void* cookie, const std::string& node);
  void end();

  // Each passes one property on while a recorder listens; OK when none does.
  XnStatus intChanged(const char* property, XnUInt64 value);
  XnStatus realChanged(const char* property, XnDouble value);
  XnStatus stringChanged(const char* property, const char* value);
  XnStatus generalChanged(const char* property, XnUInt32 size, const void* value);

 private:
  std::mutex mutex_;
  XnNodeNotifications* notifications_ = nullptr;
  void* cookie_ = nullptr;
  std::string node_;
};

// The identity a recording carries of the sensor that made it, under these property names on
// each of its nodes: the sensor's vendor, device name and serial number, and the UTC instant the
// recording began (ISO 8601).
constexpr const char* kRecordedVendorProperty = "SensorVendor";
constexpr const char* kRecordedNameProperty = "SensorName";
constexpr const char* kRecordedSerialProperty = "SerialNumber";
constexpr const char* kRecordedAtProperty = "RecordedAt";

// Writes the identity of sensor `sensor` through `state`.
XnStatus notifyIdentity(RecordedState& state, int sensor);

}  // namespace rgbd_sim
