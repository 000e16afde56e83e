// SPDX-License-Identifier: BSD-3-Clause
// What an open is and which sensors are attached, inside the runtime library: the devices found
// in a short-lived context of their own, which the configuration route also uses to find a sensor
// by its serial number. Not part of the library's interface.
#pragma once

#include <XnCppWrapper.h>

#include <string>
#include <vector>

#include "runtime/sensor_runtime.hpp"

namespace rgbd {

// One device entry of OpenNI's enumeration, with what identifies it across contexts.
struct DeviceEntry {
  ListedSensor listed;
  std::string module_key;  // vendor, name and creation info of the entry: equal in every context
};

// The device entries of a fresh enumeration, in OpenNI's order; false when OpenNI cannot be
// initialised (why then says so). A device that no stream needs is listed all the same.
bool find_devices(std::vector<DeviceEntry>& devices, std::string& why);

// The key of the device node that the tree of info needs (or of info itself when it is a device),
// or empty when it needs none.
std::string device_key_of(xn::NodeInfo info);

// "SIM7301, SIM2514" for a refusal that lists the serial numbers present.
std::string list_serials(const std::vector<DeviceEntry>& devices);

}  // namespace rgbd
