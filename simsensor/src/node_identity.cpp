// SPDX-License-Identifier: BSD-3-Clause
#include "node_identity.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rgbd_sim {

// Writes the same two constants that sensorOf compares, which is how a node made here is
// recognised later. snprintf cuts a text that outgrows its fixed array, and a cut vendor or name
// would no longer match there.
XnProductionNodeDescription describe(XnProductionNodeType type) {
  XnProductionNodeDescription d;
  d.Type = type;
  std::snprintf(d.strVendor, sizeof d.strVendor, "%s", kVendor);
  std::snprintf(d.strName, sizeof d.strName, "%s", kName);
  d.Version.nMajor = 1;
  d.Version.nMinor = 0;
  d.Version.nMaintenance = 0;
  d.Version.nBuild = 0;
  return d;
}

const char* serialOf(int sensor) {
  static const char* const kSerials[] = {"SIM7301", "SIM2514", "SIM9026", "SIM0468",
                                         "SIM5839", "SIM1152", "SIM6687", "SIM3975"};
  const int count = static_cast<int>(sizeof kSerials / sizeof kSerials[0]);
  // An index outside 0 to 7 gives an empty string rather than null, so formatCreationInfo can
  // print the result with %s.
  return sensor >= 0 && sensor < count ? kSerials[sensor] : "";
}

void deviceNameOf(int sensor, char* out, unsigned size) { std::snprintf(out, size, "Simulated RGB-D sensor %d", sensor); }

void formatCreationInfo(int sensor, char* out, unsigned size) {
  std::snprintf(out, size, "sensor=%d;serial=%s", sensor, serialOf(sensor));
}

int parseSensor(const char* creationInfo) {
  if (creationInfo == nullptr || std::strncmp(creationInfo, "sensor=", 7) != 0) return -1;
  // Skips the 7 characters of the prefix; atoi then stops at the semicolon, so
  // "sensor=3;serial=SIM0468" gives 3.
  return std::atoi(creationInfo + 7);
}

int sensorOf(const xn::NodeInfo& info) {
  const XnProductionNodeDescription& d = const_cast<xn::NodeInfo&>(info).GetDescription();
  // Vendor and name are checked first because another module's creation info could begin with the
  // same prefix.
  if (std::strcmp(d.strVendor, kVendor) != 0 || std::strcmp(d.strName, kName) != 0) return -1;
  return parseSensor(const_cast<xn::NodeInfo&>(info).GetCreationInfo());
}

int sensorOfNode(xn::ProductionNode& node) { return sensorOf(node.GetInfo()); }

}  // namespace rgbd_sim
