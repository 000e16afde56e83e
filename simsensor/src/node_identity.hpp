// SPDX-License-Identifier: BSD-3-Clause
// How the simulated sensor's nodes name themselves and which sensor a node serves.
#pragma once

#include <XnCppWrapper.h>

namespace rgbd_sim {

constexpr const char* kVendor = "RgbdToolbox";
constexpr const char* kName = "SimulatedSensor";

XnProductionNodeDescription describe(XnProductionNodeType type);
// Creation info of entry i: "sensor=i".
void formatCreationInfo(int sensor, char* out, unsigned size);
// Sensor index from a creation info, or -1.
int parseSensor(const char* creationInfo);
// Sensor served by a node of this module, or -1 for a node of another module.
int sensorOf(const xn::NodeInfo& info);
int sensorOfNode(xn::ProductionNode& node);

}  // namespace rgbd_sim
