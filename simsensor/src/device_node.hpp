// SPDX-License-Identifier: BSD-3-Clause
// Device node of one simulated sensor. It holds no state: any number of device nodes of the same
// sensor (for example one created from a list enumerated before another) share one simulated
// device, identified by its sensor index.
#pragma once

#include <XnModuleCppInterface.h>

namespace rgbd_sim {

class DeviceNode : public virtual xn::ModuleDevice, public virtual xn::ModuleDeviceIdentificationInterface {
 public:
  explicit DeviceNode(int sensor) : sensor_(sensor) {}

  XnBool IsCapabilitySupported(const XnChar* name) override;
  xn::ModuleDeviceIdentificationInterface* GetIdentificationInterface() override { return this; }
  XnStatus GetDeviceName(XnChar* buffer, XnUInt32& size) override;
  XnStatus GetVendorSpecificData(XnChar* buffer, XnUInt32& size) override;
  XnStatus GetSerialNumber(XnChar* buffer, XnUInt32& size) override;

 private:
  const int sensor_;
};

}  // namespace rgbd_sim
