// SPDX-License-Identifier: BSD-3-Clause
// rgbdSensorInfo's and rgbdSensorList's half in the runtime: device identity, modes, intrinsics
// and depth range of an open, and the attached sensors listed without streaming.
#include "runtime/sensor_info.hpp"

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/sensor_registry.hpp"
#include "runtime/set_lock.hpp"

namespace rgbd {

namespace {

std::string key_of(xn::NodeInfo& info) {
  const XnProductionNodeDescription& d = info.GetDescription();
  return std::string(d.strVendor) + "/" + d.strName + "/" + info.GetCreationInfo();
}

std::string version_text(const XnVersion& v) {
  return std::to_string(v.nMajor) + "." + std::to_string(v.nMinor) + "." + std::to_string(v.nMaintenance) + "." +
         std::to_string(v.nBuild);
}

// Name and serial number through the device identification capability, where the device has it.
void identify(xn::Device& device, char (&name)[128], char (&serial)[128]) {
  if (!device.IsValid() || !device.IsCapabilitySupported(XN_CAPABILITY_DEVICE_IDENTIFICATION)) return;
  xn::DeviceIdentificationCapability id = device.GetIdentificationCap();
  char text[256] = {};
  XnUInt32 size = sizeof text;
  if (id.GetDeviceName(text, size) == XN_STATUS_OK) copy_text(name, text);
  char number[256] = {};
  size = sizeof number;
  if (id.GetSerialNumber(number, size) == XN_STATUS_OK) copy_text(serial, number);
}

// The device node an open's generator was built on, or an invalid one.
xn::Device device_of(xn::ProductionNode& generator) {
  xn::Device device;
  xn::NodeInfo info = generator.GetInfo();
  xn::NodeInfoList& needed = info.GetNeededNodes();
  for (xn::NodeInfoList::Iterator it = needed.Begin(); it != needed.End(); ++it) {
    xn::NodeInfo entry = *it;
    if (entry.GetDescription().Type == XN_NODE_TYPE_DEVICE && entry.GetInstance(device) == XN_STATUS_OK) break;
  }
  return device;
}

// fx = W / (2 tan(hfov/2)) and cx = W / 2 give OpenNI's conversion X = (u/W - 0.5) Z 2 tan(hfov/2);
// rows likewise, with Y up.
Intrinsics intrinsics_for(const XnFieldOfView& fov, const StreamMode& mode, bool from_depth) {
  Intrinsics k;
  if (mode.width <= 0 || mode.height <= 0 || !(fov.fHFOV > 0) || !(fov.fVFOV > 0)) return k;
  k.known = true;
  k.from_depth = from_depth;
  k.hfov = fov.fHFOV;
  k.vfov = fov.fVFOV;
  k.fx = mode.width / (2 * std::tan(fov.fHFOV / 2));
  k.fy = mode.height / (2 * std::tan(fov.fVFOV / 2));
  k.cx = mode.width / 2.0;
  k.cy = mode.height / 2.0;
  return k;
}

// A playback offers the one mode it was recorded in, whatever modes the recording sensor listed.
void describe_stream(xn::MapGenerator& generator, const xn::MapMetaData& md, bool played, StreamInfo& out) {
  out.present = true;
  XnMapOutputMode now{};
  if (generator.GetMapOutputMode(now) == XN_STATUS_OK) {
    out.mode = {static_cast<std::int32_t>(now.nXRes), static_cast<std::int32_t>(now.nYRes),
                static_cast<std::int32_t>(now.nFPS)};
  }
  if (played) {
    out.modes[0] = out.mode;
    out.mode_count = 1;
    const char* format = xnPixelFormatToString(md.PixelFormat());
    copy_text(out.pixel_format, format != nullptr ? format : "");
    return;
  }
  XnUInt32 count = generator.GetSupportedMapOutputModesCount();
  std::vector<XnMapOutputMode> modes(count);
  if (count > 0 && generator.GetSupportedMapOutputModes(modes.data(), count) == XN_STATUS_OK) {
    for (XnUInt32 i = 0; i < count && i < modes.size() && out.mode_count < kMaxListedModes; ++i) {
      const StreamMode m{static_cast<std::int32_t>(modes[i].nXRes), static_cast<std::int32_t>(modes[i].nYRes),
                         static_cast<std::int32_t>(modes[i].nFPS)};
      bool seen = false;
      for (int j = 0; j < out.mode_count; ++j) {
        seen = seen || (out.modes[j].width == m.width && out.modes[j].height == m.height && out.modes[j].fps == m.fps);
      }
      if (!seen) out.modes[out.mode_count++] = m;
    }
  }
  const char* format = xnPixelFormatToString(md.PixelFormat());
  copy_text(out.pixel_format, format != nullptr ? format : "");
}

// Names of the string properties under which a driver that writes its sensor's identity into a
// recording (the simulated sensor does) stores it on each recorded node.
constexpr const char* kRecordedVendor = "SensorVendor";
constexpr const char* kRecordedName = "SensorName";
constexpr const char* kRecordedSerial = "SerialNumber";
constexpr const char* kRecordedAt = "RecordedAt";

// The recording sensor's identity, where the played node holds it; a file of another recorder
// keeps the player's own description.
void identify_recorded(xn::ProductionNode& node, SensorInfo& info) {
  auto read = [&](const char* property, auto& field) {
    char text[256] = {};
    if (node.GetStringProperty(property, text, sizeof text) != XN_STATUS_OK) return false;
    copy_text(field, text);
    return true;
  };
  char vendor[128] = {};
  if (!read(kRecordedVendor, vendor)) return;
  copy_text(info.vendor, vendor);
  read(kRecordedName, info.name);
  read(kRecordedSerial, info.serial);
  read(kRecordedAt, info.recorded_at);
}

// Whether depth is drawn from a colour camera's view point. A playback's depth node cannot tell
// its view point; its Registration property, which drivers record, tells how it was recorded.
// Live, the view point is compared with the context's image node, whether or not this handle
// opened it (a second handle of a registered sensor may hold depth alone).
bool registered(xn::Context& context, xn::DepthGenerator& depth, bool played) {
  if (played) {
    XnUInt64 registration = 0;
    return depth.GetIntProperty("Registration", registration) == XN_STATUS_OK && registration != 0;
  }
  if (!depth.IsCapabilitySupported(XN_CAPABILITY_ALTERNATIVE_VIEW_POINT)) return false;
  xn::NodeInfoList images;
  if (context.EnumerateExistingNodes(images, XN_NODE_TYPE_IMAGE) != XN_STATUS_OK) return false;
  for (xn::NodeInfoList::Iterator it = images.Begin(); it != images.End(); ++it) {
    xn::ImageGenerator image;
    if ((*it).GetInstance(image) == XN_STATUS_OK && depth.GetAlternativeViewPointCap().IsViewPointAs(image)) {
      return true;
    }
  }
  return false;
}

SensorInfo describe(OpenRecord& record, const NodeFlags& flags) {
  SensorInfo info;
  info.ok = true;
  xn::Context& context = record.set->context;
  xn::ProductionNode* first = flags.depth ? static_cast<xn::ProductionNode*>(&record.depth)
                              : flags.image ? static_cast<xn::ProductionNode*>(&record.image)
                              : flags.ir    ? static_cast<xn::ProductionNode*>(&record.ir)
                                            : nullptr;
  if (first != nullptr && first->IsValid()) {
    xn::NodeInfo node = first->GetInfo();
    const XnProductionNodeDescription& d = node.GetDescription();
    copy_text(info.vendor, d.strVendor);
    copy_text(info.module, (std::string(d.strName) + " " + version_text(d.Version)).c_str());
    xn::Device device = device_of(*first);
    if (device.IsValid()) {
      copy_text(info.name, device.GetInfo().GetDescription().strName);
      identify(device, info.name, info.serial);
    }
  }

  xn::Player player;
  info.from_recording = context.FindExistingNode(XN_NODE_TYPE_PLAYER, player) == XN_STATUS_OK;
  info.repeat = info.from_recording && record.set->repeat;
  if (info.from_recording && first != nullptr && first->IsValid()) identify_recorded(*first, info);
  auto frames_of = [&](xn::ProductionNode& node) {
    XnUInt32 frames = 0;
    if (!info.from_recording || player.GetNumFrames(node.GetName(), frames) != XN_STATUS_OK) return -1.0;
    return static_cast<double>(frames);
  };

  XnFieldOfView fov{0, 0};
  const bool depth = flags.depth && record.depth.IsValid();
  if (depth) {
    xn::DepthMetaData md;
    record.depth.GetMetaData(md);
    describe_stream(record.depth, md, info.from_recording, info.depth);
    record.depth.GetFieldOfView(fov);
    info.depth.intrinsics = intrinsics_for(fov, info.depth.mode, false);
    info.depth.frames = frames_of(record.depth);
    info.max_depth = record.depth.GetDeviceMaxDepth();
    XnUInt64 zpd = 0;
    XnDouble zpps = 0;
    info.has_zero_plane = record.depth.GetIntProperty("ZPD", zpd) == XN_STATUS_OK &&
                          record.depth.GetRealProperty("ZPPS", zpps) == XN_STATUS_OK;
    if (info.has_zero_plane) {
      info.zero_plane_distance = static_cast<double>(zpd);
      info.zero_plane_pixel_size = zpps;
    }
  }
  // Image and IR nodes have no field of view in OpenNI: the depth node's applies, at their size.
  if (flags.image && record.image.IsValid()) {
    xn::ImageMetaData md;
    record.image.GetMetaData(md);
    describe_stream(record.image, md, info.from_recording, info.image);
    if (depth) info.image.intrinsics = intrinsics_for(fov, info.image.mode, true);
    info.image.frames = frames_of(record.image);
  }
  info.registration = depth && registered(context, record.depth, info.from_recording);
  if (flags.ir && record.ir.IsValid()) {
    xn::IRMetaData md;
    record.ir.GetMetaData(md);
    describe_stream(record.ir, md, info.from_recording, info.ir);
    if (depth) info.ir.intrinsics = intrinsics_for(fov, info.ir.mode, true);
    info.ir.frames = frames_of(record.ir);
  }
  // A recording lasts its counted stream's frames, one frame period each.
  const StreamInfo& counted = info.depth.present ? info.depth : info.image.present ? info.image : info.ir;
  if (info.from_recording && counted.frames >= 0 && counted.mode.fps > 0) {
    info.duration = counted.frames / counted.mode.fps;
  }
  return info;
}

// Marks, for every device, whether a tree of the node type needs it.
void mark_streams(xn::Context& context, XnProductionNodeType type, std::vector<DeviceEntry>& devices,
                  bool ListedSensor::*offers) {
  xn::NodeInfoList trees;
  if (context.EnumerateProductionTrees(type, nullptr, trees, nullptr) != XN_STATUS_OK) return;
  for (xn::NodeInfoList::Iterator it = trees.Begin(); it != trees.End(); ++it) {
    const std::string key = device_key_of(*it);
    for (DeviceEntry& device : devices) {
      if (device.module_key == key) device.listed.*offers = true;
    }
  }
}

}  // namespace

std::string device_key_of(xn::NodeInfo info) {
  if (info.GetDescription().Type == XN_NODE_TYPE_DEVICE) return key_of(info);
  xn::NodeInfoList& needed = info.GetNeededNodes();
  for (xn::NodeInfoList::Iterator it = needed.Begin(); it != needed.End(); ++it) {
    const std::string key = device_key_of(*it);
    if (!key.empty()) return key;
  }
  return "";
}

bool find_devices(std::vector<DeviceEntry>& devices, std::string& why) {
  devices.clear();
  xn::Context context;
  const XnStatus status = context.Init();
  if (status != XN_STATUS_OK) {
    why = std::string("OpenNI could not be initialised: ") + xnGetStatusString(status) + ".";
    return false;
  }
  xn::NodeInfoList list;
  if (context.EnumerateProductionTrees(XN_NODE_TYPE_DEVICE, nullptr, list, nullptr) == XN_STATUS_OK) {
    for (xn::NodeInfoList::Iterator it = list.Begin(); it != list.End(); ++it) {
      xn::NodeInfo info = *it;
      DeviceEntry entry;
      entry.listed.index = static_cast<std::int32_t>(devices.size());
      entry.module_key = key_of(info);
      copy_text(entry.listed.vendor, info.GetDescription().strVendor);
      copy_text(entry.listed.name, info.GetDescription().strName);
      devices.push_back(entry);
    }
  }
  // Streams first: their enumeration would list a device created before as an existing node.
  mark_streams(context, XN_NODE_TYPE_DEPTH, devices, &ListedSensor::depth);
  mark_streams(context, XN_NODE_TYPE_IMAGE, devices, &ListedSensor::image);
  mark_streams(context, XN_NODE_TYPE_IR, devices, &ListedSensor::ir);
  // The identity needs the device node; it is released at once, before the next one is made.
  std::size_t position = 0;
  for (xn::NodeInfoList::Iterator it = list.Begin(); it != list.End() && position < devices.size();
       ++it, ++position) {
    xn::NodeInfo info = *it;
    xn::Device device;
    if (context.CreateProductionTree(info, device) == XN_STATUS_OK) {
      identify(device, devices[position].listed.name, devices[position].listed.serial);
      device.Release();
    }
  }
  context.Release();
  return true;
}

std::string list_serials(const std::vector<DeviceEntry>& devices) {
  std::string text;
  for (const DeviceEntry& device : devices) {
    if (device.listed.serial[0] == '\0') continue;
    text += (text.empty() ? "" : ", ") + std::string(device.listed.serial);
  }
  return text;
}

namespace runtime {

SensorInfo sensor_info(const SensorObjects& objects, const NodeFlags& flags) {
  SensorInfo info;
  try {
    OpenRecord* record = find_live(objects);
    if (record == nullptr) {
      copy_text(info.error_id, "rgbd:closedHandle");
      copy_text(info.message, "the handle's sensor is closed.");
      return info;
    }
    // A handle whose open failed may claim otherwise: its context was never initialised.
    if (record->set->context.GetUnderlyingObject() == nullptr) {
      copy_text(info.error_id, "rgbd:openFailed");
      copy_text(info.message, "the open of this handle did not succeed, so there is no sensor to describe.");
      return info;
    }
    const auto lock = lock_set_of(objects);  // never during an update by the acquisition thread
    return describe(*record, flags);
  } catch (...) {
    SensorInfo failed;
    copy_text(failed.error_id, "rgbd:outOfMemory");
    copy_text(failed.message, "Out of memory while describing the sensor.");
    return failed;
  }
}

CallOutcome check_view_point(const SensorObjects& objects, const NodeFlags& flags, bool adjust_view_point) {
  CallOutcome outcome;
  OpenRecord* record = find_live(objects);
  if (record == nullptr || !flags.depth || !flags.image || !record->depth.IsValid() || !record->image.IsValid()) {
    return outcome;
  }
  std::lock_guard<std::recursive_mutex> guard(record->set->lock);
  xn::Context& context = record->set->context;
  if (context.GetUnderlyingObject() == nullptr) return outcome;
  xn::Player player;
  const bool played = context.FindExistingNode(XN_NODE_TYPE_PLAYER, player) == XN_STATUS_OK;
  const bool aligned = registered(context, record->depth, played);
  if (aligned == adjust_view_point) return outcome;
  const bool changeable = !played && record->depth.IsCapabilitySupported(XN_CAPABILITY_ALTERNATIVE_VIEW_POINT) &&
                          record->depth.GetAlternativeViewPointCap().IsViewPointSupported(record->image);
  if (changeable) return outcome;
  outcome.ok = false;
  copy_text(outcome.error_id, "rgbd:viewPointUnavailable");
  const std::string now = aligned ? "from the colour camera's view point" : "from its own view point";
  const std::string why = played ? "a recording plays depth as it was recorded, here " + now
                                 : "the depth node cannot change its view point; it draws depth " + now;
  copy_text(outcome.message, ("adjust_view_point " + std::string(adjust_view_point ? "1" : "0") +
                              " cannot be done: " + why + ". Leave adjust_view_point out, or give " +
                              (aligned ? "1" : "0") + ".").c_str());
  return outcome;
}

SensorList list_sensors() {
  SensorList result;
  try {
    std::vector<DeviceEntry> devices;
    std::string why;
    result.ok = find_devices(devices, why);
    copy_text(result.message, why.c_str());
    for (const DeviceEntry& device : devices) {
      if (result.count == kMaxListedSensors) break;
      result.sensors[result.count++] = device.listed;
    }
  } catch (...) {
    result = SensorList{};
    copy_text(result.message, "Out of memory while listing the sensors.");
  }
  return result;
}

}  // namespace runtime
}  // namespace rgbd
