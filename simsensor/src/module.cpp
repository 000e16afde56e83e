// SPDX-License-Identifier: BSD-3-Clause
// OpenNI module entry points: registers the simulated sensor's node types with OpenNI.
//
// All exported objects are created with new and never destroyed: the module has no global with
// a non-trivial destructor, since those can run before the client's at process exit.
#include "analysis_nodes.hpp"
#include "depth_node.hpp"
#include "device_node.hpp"
#include "enumeration.hpp"
#include "image_node.hpp"
#include "ir_node.hpp"
#include "node_identity.hpp"
#include "settings.hpp"

#include <XnModuleCppRegistratration.h>

namespace rgbd_sim {
namespace {

class SimulatedSensorModule : public xn::Module {
 public:
  // OpenNI loads the module at every context init: that is when the settings are read.
  XnStatus Load() override {
    reloadSettings();
    return xn::Module::Load();
  }
};

template <XnProductionNodeType Type, NodeKind Kind>
class Exporter : public xn::ModuleExportedProductionNode {
 public:
  void GetDescription(XnProductionNodeDescription* description) override { *description = describe(Type); }

  XnStatus EnumerateProductionTrees(xn::Context& context, xn::NodeInfoList& trees, xn::EnumerationErrors*) override {
    const int sensors = currentSettings().sensors;
    switch (Kind) {
      case NodeKind::Device: return enumerateDevices(context, trees, sensors);
      case NodeKind::User:
      case NodeKind::Scene:
      case NodeKind::Hands: return enumerateAnalysers(context, Type, trees, sensors);
      default: return enumerateSensorGenerators(context, Type, trees, sensors);
    }
  }

  XnStatus Create(xn::Context& context, const XnChar* instanceName, const XnChar* creationInfo,
                  xn::NodeInfoList* needed, const XnChar*, xn::ModuleProductionNode** instance) override {
    const Settings settings = currentSettings().forKind(Kind);
    if (settings.failsCreate(Kind)) return XN_STATUS_ERROR;
    const int sensor = parseSensor(creationInfo);
    switch (Kind) {
      case NodeKind::User:
      case NodeKind::Scene:
      case NodeKind::Hands: return createAnalyser(needed, instance);
      default: break;
    }
    if (sensor < 0 || sensor >= settings.sensors) return XN_STATUS_DEVICE_NOT_CONNECTED;
    // Map generators are enrolled so that a frame-sync partner can be found from OpenNI's node.
    const auto enrolled = [&](auto* node) {
      node->enrol(context.GetUnderlyingObject(), instanceName);
      return node;
    };
    switch (Kind) {
      case NodeKind::Device: *instance = new DeviceNode(sensor); break;
      case NodeKind::Depth: *instance = enrolled(new DepthNode(sensor, settings)); break;
      case NodeKind::Image: *instance = enrolled(new ImageNode(sensor, settings)); break;
      default: *instance = enrolled(new IrNode(sensor, settings)); break;
    }
    return XN_STATUS_OK;
  }

  void Destroy(xn::ModuleProductionNode* instance) override { delete instance; }

 private:
  static XnStatus createAnalyser(xn::NodeInfoList* needed, xn::ModuleProductionNode** instance) {
    if (needed == nullptr) return XN_STATUS_MISSING_NEEDED_TREE;
    XnNodeHandle depth = nullptr;
    for (xn::NodeInfoList::Iterator it = needed->Begin(); it != needed->End() && depth == nullptr; ++it) {
      xn::NodeInfo info = *it;
      if (info.GetDescription().Type != XN_NODE_TYPE_DEPTH) continue;
      // OpenNI keeps the needed node alive as long as this node exists, so a plain handle will do.
      xn::ProductionNode node;
      if (info.GetInstance(node) == XN_STATUS_OK) depth = node.GetHandle();
    }
    if (depth == nullptr) return XN_STATUS_MISSING_NEEDED_TREE;
    switch (Kind) {
      case NodeKind::User: *instance = new UserNode(depth); break;
      case NodeKind::Scene: *instance = new SceneNode(depth); break;
      default: *instance = new HandsNode(depth); break;
    }
    return XN_STATUS_OK;
  }
};

class DeviceExporter : public Exporter<XN_NODE_TYPE_DEVICE, NodeKind::Device> {};
class DepthExporter : public Exporter<XN_NODE_TYPE_DEPTH, NodeKind::Depth> {};
class ImageExporter : public Exporter<XN_NODE_TYPE_IMAGE, NodeKind::Image> {};
class IrExporter : public Exporter<XN_NODE_TYPE_IR, NodeKind::IR> {};
class UserExporter : public Exporter<XN_NODE_TYPE_USER, NodeKind::User> {};
class SceneExporter : public Exporter<XN_NODE_TYPE_SCENE, NodeKind::Scene> {};
class HandsExporter : public Exporter<XN_NODE_TYPE_HANDS, NodeKind::Hands> {};

}  // namespace
}  // namespace rgbd_sim

// Defined before the exporters below, whose static initialisers register with it.
xn::Module* _XN_MODULE_INST = new rgbd_sim::SimulatedSensorModule();

using namespace rgbd_sim;
XN_EXPORT_DEVICE(DeviceExporter)
XN_EXPORT_DEPTH(DepthExporter)
XN_EXPORT_IMAGE(ImageExporter)
XN_EXPORT_IR(IrExporter)
XN_EXPORT_USER(UserExporter)
XN_EXPORT_SCENE(SceneExporter)
XN_EXPORT_HANDS(HandsExporter)
