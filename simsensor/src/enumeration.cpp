// SPDX-License-Identifier: BSD-3-Clause
#include "enumeration.hpp"

#include "node_identity.hpp"

namespace rgbd_sim {
namespace {

// Adds the existing node of this sensor and type, if any, to `needed`.
bool addExisting(xn::Context& context, XnProductionNodeType type, int sensor, xn::NodeInfoList& needed) {
  xn::NodeInfoList existing;
  if (context.EnumerateExistingNodes(existing, type) != XN_STATUS_OK) return false;
  for (xn::NodeInfoList::Iterator it = existing.Begin(); it != existing.End(); ++it) {
    xn::NodeInfo info = *it;
    // The first match ends the search. A failed AddNode also gives false, which callers treat as
    // no existing node.
    if (sensorOf(info) == sensor) return needed.AddNode(info) == XN_STATUS_OK;
  }
  return false;
}

// The creation info carries the sensor index, which ties the entry to its sensor. needed is null
// for an entry that depends on no other node, such as a device.
XnStatus addEntry(XnProductionNodeType type, int sensor, xn::NodeInfoList* needed, xn::NodeInfoList& trees) {
  XnProductionNodeDescription description = describe(type);
  char creationInfo[32];
  formatCreationInfo(sensor, creationInfo, sizeof creationInfo);
  return trees.Add(description, creationInfo, needed);
}

// The device this sensor's generators need: its existing device node, else a new one.
XnStatus addDeviceOf(xn::Context& context, int sensor, xn::NodeInfoList& needed) {
  if (addExisting(context, XN_NODE_TYPE_DEVICE, sensor, needed)) return XN_STATUS_OK;
  return addEntry(XN_NODE_TYPE_DEVICE, sensor, nullptr, needed);
}

}  // namespace

// On a failure the entries already added stay in trees.
XnStatus enumerateDevices(xn::Context&, xn::NodeInfoList& trees, int sensors) {
  if (sensors == 0) return XN_STATUS_DEVICE_NOT_CONNECTED;
  for (int i = 0; i < sensors; ++i) {
    const XnStatus status = addEntry(XN_NODE_TYPE_DEVICE, i, nullptr, trees);
    if (status != XN_STATUS_OK) return status;
  }
  return XN_STATUS_OK;
}

XnStatus enumerateSensorGenerators(xn::Context& context, XnProductionNodeType type, xn::NodeInfoList& trees, int sensors) {
  if (sensors == 0) return XN_STATUS_DEVICE_NOT_CONNECTED;
  for (int i = 0; i < sensors; ++i) {
    // A fresh list for each sensor, so that a generator depends on its own device only.
    xn::NodeInfoList needed;
    XnStatus status = addDeviceOf(context, i, needed);
    if (status == XN_STATUS_OK) status = addEntry(type, i, &needed, trees);
    if (status != XN_STATUS_OK) return status;
  }
  return XN_STATUS_OK;
}

// Offers one analyser for each usable depth input, first for existing depth nodes that are not
// ours, then for each simulated sensor. With zero sensors it can still succeed through an external
// depth node, unlike the two functions above.
XnStatus enumerateAnalysers(xn::Context& context, XnProductionNodeType type, xn::NodeInfoList& trees, int sensors) {
  bool any = false;
  xn::NodeInfoList depths;
  if (context.EnumerateExistingNodes(depths, XN_NODE_TYPE_DEPTH) == XN_STATUS_OK) {
    for (xn::NodeInfoList::Iterator it = depths.Begin(); it != depths.End(); ++it) {
      xn::NodeInfo info = *it;
      // Our own depth nodes have a sensor index of 0 or more and are handled by the loop below;
      // without this test they would be listed twice.
      if (sensorOf(info) >= 0) continue;
      xn::NodeInfoList needed;
      needed.AddNode(info);
      XnProductionNodeDescription description = describe(type);
      if (trees.Add(description, "input=external", &needed) == XN_STATUS_OK) any = true;
    }
  }
  for (int i = 0; i < sensors; ++i) {
    xn::NodeInfoList needed;
    // Without an existing depth node the whole chain is described: the analyser needs a new depth
    // entry, which in turn needs the sensor's device, existing or new.
    if (!addExisting(context, XN_NODE_TYPE_DEPTH, i, needed)) {
      xn::NodeInfoList deviceNeeded;
      XnStatus status = addDeviceOf(context, i, deviceNeeded);
      if (status == XN_STATUS_OK) status = addEntry(XN_NODE_TYPE_DEPTH, i, &deviceNeeded, needed);
      if (status != XN_STATUS_OK) return status;
    }
    // A failure here only leaves out this sensor's analyser, whereas a failure to build its inputs
    // above ends the enumeration.
    if (addEntry(type, i, &needed, trees) == XN_STATUS_OK) any = true;
  }
  if (!any) return XN_STATUS_DEVICE_NOT_CONNECTED;
  return XN_STATUS_OK;
}

}  // namespace rgbd_sim
