// SPDX-License-Identifier: BSD-3-Clause
// rgbdOpen: opens an RGB-D sensor from an OpenNI XML file, a recording or a configuration struct.
//   handle = rgbdOpen(xml_path)
//   handle = rgbdOpen(oni_path)
//   handle = rgbdOpen(oni_path, playback)      playback.repeat, playback.playback_speed
//   handle = rgbdOpen(config)
//   handle = rgbdOpen(config, sensor_index)
#include <cmath>
#include <string>

#include "host/host.hpp"
#include "host/option_struct.hpp"
#include "runtime/conversion_choice.hpp"
#include "host/sensor_handle.hpp"

using namespace rgbd;

namespace {

constexpr const char* kFunction = "rgbdOpen";

// The settings of one node's sub-struct; fields that are missing keep their defaults.
NodeSettings read_node_settings(const host::Arg& sub, const char* node_field) {
  NodeSettings settings;
  if (!sub.is_struct() || sub.empty()) return settings;
  auto read = [&](const char* name) -> host::Arg {
    const host::Arg value = sub.field(name);
    if (value && !value.is_real_scalar()) {
      throw Error("rgbd:invalidConfig", std::string(node_field) + "." + name +
                                            " must be a real numeric scalar.");
    }
    return value;
  };
  // Any of width, height and fps asks for that mode; none asks for the default or the node's own.
  const struct { const char* name; std::int32_t& value; } mode_fields[] = {
      {"width", settings.width}, {"height", settings.height}, {"fps", settings.fps}};
  for (const auto& field : mode_fields) {
    if (const host::Arg v = read(field.name)) {
      field.value = truncate_to_int32(v.scalar());
      settings.mode_given = true;
    }
  }
  if (const host::Arg v = read("mirror")) {
    settings.mirror = v.scalar() != 0.0;  // NaN is on
    settings.mirror_given = true;
  }
  return settings;
}

// A field that is present asks for its node, whatever it holds.
NodeRequest node_request(const host::Arg& config, const char* node_field) {
  NodeRequest request;
  if (!config.is_struct() || config.empty()) return request;
  const host::Arg sub = config.field(node_field);
  if (!sub) return request;
  request.requested = true;
  request.settings = read_node_settings(sub, node_field);
  return request;
}

// A path whose extension is .oni (any case) names a recording to play directly.
bool names_recording(const std::string& path) {
  const std::string extension = ".oni";
  if (path.size() <= extension.size()) return false;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    const char c = path[path.size() - extension.size() + i];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != extension[i]) return false;
  }
  return true;
}

PlaybackSettings read_playback(const host::Arg& options) {
  PlaybackSettings settings;
  if (is_no_options(options)) return settings;
  require_options(kFunction, options, {"repeat", "playback_speed"});
  settings.repeat_given = static_cast<bool>(options.field("repeat"));
  settings.speed_given = static_cast<bool>(options.field("playback_speed"));
  settings.repeat = option_flag(kFunction, options, "repeat", settings.repeat);
  settings.speed = option_number(kFunction, options, "playback_speed", settings.speed);
  if (!std::isfinite(settings.speed) || settings.speed < 0) {
    throw Error("rgbd:invalidOptions", "playback_speed must be 0 (as fast as frames are read) or a positive "
                                       "ratio of the recorded frame rate. See 'help rgbdOpen'.");
  }
  return settings;
}

SensorConfig read_config(const host::Arg& config) {
  SensorConfig c;
  c.image = node_request(config, "image_node");
  c.depth = node_request(config, "depth_node");
  c.ir = node_request(config, "ir_node");
  c.scene = node_request(config, "scene_node");
  c.hands = node_request(config, "hands_node");
  c.user = node_request(config, "user_node");
  if (config.is_struct() && !config.empty()) {
    if (const host::Arg flag = config.field("frame_sync")) {
      if (!flag.is_real_scalar()) {
        throw Error("rgbd:invalidConfig", "frame_sync must be a real numeric or logical scalar.");
      }
      c.frame_sync = flag.scalar() != 0.0;  // NaN is on, as for mirror
    }
    if (const host::Arg serial = config.field("serial")) {
      std::string text;
      bool is_text = false;
      try {
        is_text = read_text(serial, text);
      } catch (const Error&) {  // a NUL in the text: refused below like any other bad serial
      }
      if (!is_text || text.empty() || text.size() >= sizeof c.serial) {
        throw Error("rgbd:invalidConfig", "serial must be the serial number of a sensor as text (rgbdSensorList "
                                          "lists them).");
      }
      copy_text(c.serial, text.c_str());
    }
  }
  return c;
}

// The path of the path routes, as a character vector or a string scalar. A path with a NUL in it
// would reach the file system cut at the NUL, naming another file: refused as a bad file by both.
std::string read_path(const host::Arg& arg) {
  std::string path;
  if (!arg.text(path)) return require_text(arg, "the file path");  // raises the error for non-text
  const std::size_t nul = path.find('\0');
  if (nul != std::string::npos) {
    throw Error("rgbd:badFile", "The file path '" + path.substr(0, nul) +
                                    "...' contains a NUL character; no file can be named by it.");
  }
  return path;
}

}  // namespace

RGBD_PLUGIN(rgbdOpen) {
  call.require_args(1, 2);
  call.require_outputs(1);

  // Route and sensor index, from arguments that are all checked before anything is allocated.
  const host::Arg first = call.arg(0);
  const bool path_route = first.is_text();
  if (!path_route && !first.is_struct()) {
    throw Error("rgbd:invalidArgument", std::string(
                                            "the first argument must be the path of an OpenNI XML file or "
                                            "recording, or a configuration struct."));
  }
  std::string path;
  bool recording_route = false;
  PlaybackSettings playback;
  SensorConfig config;
  std::int32_t index = 0;
  if (path_route) {
    path = read_path(first);
    recording_route = names_recording(path);
    // An XML route reads a second argument only as playback options: a sensor index there, which
    // older callers pass, is not read.
    if (call.nargin() >= 2 && (recording_route || !call.arg(1).is_numeric() || is_no_options(call.arg(1)))) {
      playback = read_playback(call.arg(1));
    }
  } else {
    config = read_config(first);
    if (call.nargin() >= 2) index = truncate_to_int32(require_real_scalar(call.arg(1), "the sensor index"));
    if (call.nargin() >= 2 && config.serial[0] != '\0') {
      throw Error("rgbd:invalidConfig", "give the sensor either by its serial number (the serial field) or by "
                                        "its index, not both.");
    }
  }

  // An open by serial number joins the latest set like an open by an index other than 0.
  const bool by_serial = !path_route && config.serial[0] != '\0';
  const SensorObjects objects = runtime::allocate_open(path_route || (index == 0 && !by_serial));
  if (objects.context == nullptr) throw Error("rgbd:outOfMemory", "out of memory while allocating the sensor.");
  const NodeFlags everything{true, true, true, true, true, true};

  // The handle as it is before the open: a failed open that leaves the sensor to rgbdClose gives it.
  host::Value handle;
  try {
    handle = make_handle(objects, false, NodeFlags{}, index, runtime::sensor_count());
  } catch (...) {
    runtime::close(objects, everything, true);
    throw;
  }

  const OpenOutcome outcome = recording_route ? runtime::open_from_recording(objects, path.c_str(), playback)
                              : path_route    ? runtime::open_from_xml(objects, path.c_str(), playback)
                                              : runtime::open_from_config(objects, config, index);
  if (outcome.refused) {
    runtime::close(objects, everything, true);
    throw Error(outcome.error_id, outcome.message);
  }
  if (outcome.status != XN_STATUS_OK) {
    host::print(outcome.message);
    call.set_output(0, handle);  // rgbdClose frees its objects
    return;
  }
  if (outcome.sensor_index >= 0) index = outcome.sensor_index;
  if (outcome.flags.depth) {
    // The conversion plug-ins' choice of kernel for the depth node, made once here rather than
    // at the first conversion.
    DepthProjection projection;
    runtime::own_conversion(objects, &projection);
  }
  try {
    handle = make_handle(objects, true, outcome.flags, index, runtime::sensor_count());
  } catch (...) {
    runtime::close(objects, everything, true);
    throw;
  }
  call.set_output(0, handle);
}
