// SPDX-License-Identifier: BSD-3-Clause
// How the simulated sensor's nodes name themselves and which sensor a node serves.
#pragma once

#include <XnCppWrapper.h>

namespace rgbd_sim {

constexpr const char* kVendor = "RgbdToolbox";
constexpr const char* kName = "SimulatedSensor";

XnProductionNodeDescription describe(XnProductionNodeType type);
// Serial number of sensor i: distinct per sensor, the same at every load, and on purpose not in
// index order, so that an open by serial number is told apart from an open by index.
const char* serialOf(int sensor);
// Device name of sensor i, as its device node reports it.
void deviceNameOf(int sensor, char* out, unsigned size);
// Creation info of entry i: "sensor=i;serial=<serial number>".
void formatCreationInfo(int sensor, char* out, unsigned size);
// Sensor index from a creation info, or -1.
int parseSensor(const char* creationInfo);
// Sensor served by a node of this module, or -1 for a node of another module.
int sensorOf(const xn::NodeInfo& info);
int sensorOfNode(xn::ProductionNode& node);

}  // namespace rgbd_sim
