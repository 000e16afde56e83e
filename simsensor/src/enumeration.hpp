// SPDX-License-Identifier: BSD-3-Clause
// Production trees offered by the simulated sensor: exactly one entry per attached sensor, in
// sensor order (entry i serves sensor i), each needing that sensor's device node.
#pragma once

#include <XnCppWrapper.h>

namespace rgbd_sim {

XnStatus enumerateDevices(xn::Context& context, xn::NodeInfoList& trees, int sensors);
XnStatus enumerateSensorGenerators(xn::Context& context, XnProductionNodeType type, xn::NodeInfoList& trees, int sensors);
// User, scene and hands: one entry per existing depth node of another module (a recording's),
// then one per simulated sensor, needing its existing depth node or else a new one.
XnStatus enumerateAnalysers(xn::Context& context, XnProductionNodeType type, xn::NodeInfoList& trees, int sensors);

}  // namespace rgbd_sim
