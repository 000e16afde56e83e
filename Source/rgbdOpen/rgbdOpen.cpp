// SPDX-License-Identifier: BSD-3-Clause
// rgbdOpen: opens an RGB-D sensor from an OpenNI XML file, a recording or a configuration struct.
//   handle = rgbdOpen(xml_path)
//   handle = rgbdOpen(oni_path)
//   handle = rgbdOpen(oni_path, playback)      playback.repeat, playback.playback_speed
//   handle = rgbdOpen(config)
//   handle = rgbdOpen(config, sensor_index)
#include <cmath>
#include <string>

#include "mex_glue.hpp"
#include "option_struct.hpp"
#include "sensor_handle.hpp"

using namespace rgbd;

namespace {

constexpr const char* kFunction = "rgbdOpen";

// The settings of one node's sub-struct; fields that are missing keep their defaults.
NodeSettings read_node_settings(const mxArray* sub, const char* node_field) {
  NodeSettings settings;
  if (sub == nullptr || !mxIsStruct(sub) || mxGetNumberOfElements(sub) == 0) return settings;
  auto read = [&](const char* name) -> const mxArray* {
    const mxArray* value = mxGetField(sub, 0, name);
    if (value != nullptr && !is_real_scalar(value)) {
      throw Error("rgbd:invalidConfig", std::string(node_field) + "." + name +
                                            " must be a real numeric scalar.");
    }
    return value;
  };
  // Any of width, height and fps asks for that mode; none asks for the default or the node's own.
  const struct { const char* name; std::int32_t& value; } mode_fields[] = {
      {"width", settings.width}, {"height", settings.height}, {"fps", settings.fps}};
  for (const auto& field : mode_fields) {
    if (const mxArray* v = read(field.name)) {
      field.value = truncate_to_int32(mxGetScalar(v));
      settings.mode_given = true;
    }
  }
  if (const mxArray* v = read("mirror")) {
    settings.mirror = mxGetScalar(v) != 0.0;  // NaN is on
    settings.mirror_given = true;
  }
  return settings;
}

// A field that is present asks for its node, whatever it holds.
NodeRequest node_request(const mxArray* config, const char* node_field) {
  NodeRequest request;
  if (!mxIsStruct(config) || mxGetNumberOfElements(config) == 0) return request;
  const int field = mxGetFieldNumber(config, node_field);
  if (field < 0) return request;
  request.requested = true;
  request.settings = read_node_settings(mxGetFieldByNumber(config, 0, field), node_field);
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

PlaybackSettings read_playback(const mxArray* options) {
  PlaybackSettings settings;
  if (is_no_options(options)) return settings;
  require_options(kFunction, options, {"repeat", "playback_speed"});
  settings.repeat = option_flag(kFunction, options, "repeat", settings.repeat);
  settings.speed = option_number(kFunction, options, "playback_speed", settings.speed);
  if (!std::isfinite(settings.speed) || settings.speed < 0) {
    throw Error("rgbd:invalidOptions", "playback_speed must be 0 (as fast as frames are read) or a positive "
                                       "ratio of the recorded frame rate. See 'help rgbdOpen'.");
  }
  return settings;
}

SensorConfig read_config(const mxArray* config) {
  SensorConfig c;
  c.image = node_request(config, "image_node");
  c.depth = node_request(config, "depth_node");
  c.ir = node_request(config, "ir_node");
  c.scene = node_request(config, "scene_node");
  c.hands = node_request(config, "hands_node");
  c.user = node_request(config, "user_node");
  if (mxIsStruct(config) && mxGetNumberOfElements(config) > 0) {
    if (const mxArray* flag = mxGetField(config, 0, "frame_sync")) {
      if (!is_real_scalar(flag)) {
        throw Error("rgbd:invalidConfig", "frame_sync must be a real numeric or logical scalar.");
      }
      c.frame_sync = mxGetScalar(flag) != 0.0;  // NaN is on, as for mirror
    }
    if (const mxArray* serial = mxGetField(config, 0, "serial")) {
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

// A path with a NUL in it would reach the file system cut at the NUL, naming another file.
bool has_nul(const mxArray* text) {
  const mxChar* chars = mxGetChars(text);
  const std::size_t n = mxGetNumberOfElements(text);
  for (std::size_t i = 0; chars != nullptr && i < n; ++i) {
    if (chars[i] == 0) return true;
  }
  return false;
}

void put_flags_and_counts(mxArray* handle, bool initialised, const NodeFlags& f, std::int32_t index,
                          std::int32_t count) {
  handle_put_number(handle, "context_initialised", initialised ? 1 : 0);
  handle_put_number(handle, "has_depth_node", f.depth);
  handle_put_number(handle, "has_image_node", f.image);
  handle_put_number(handle, "has_ir_node", f.ir);
  handle_put_number(handle, "has_scene_node", f.scene);
  handle_put_number(handle, "has_hands_node", f.hands);
  handle_put_number(handle, "has_user_node", f.user);
  handle_put_number(handle, "sensor_index", index);
  handle_put_number(handle, "num_sensors", count);
}

void put_addresses(mxArray* handle, const SensorObjects& o) {
  handle_put_address(handle, "ni_context_obj", o.context);
  handle_put_address(handle, "depth_obj", o.depth);
  handle_put_address(handle, "image_obj", o.image);
  handle_put_address(handle, "ir_obj", o.ir);
  handle_put_address(handle, "user_obj", o.user);
  handle_put_address(handle, "scene_obj", o.scene);
  handle_put_address(handle, "hands_obj", o.hands);
  handle_put_address(handle, "depthMD_obj", o.depth_md);
  handle_put_address(handle, "imageMD_obj", o.image_md);
  handle_put_address(handle, "irMD_obj", o.ir_md);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  run_plugin([&] {
    require_arg_count(kFunction, nrhs, 1, 2);
    require_output_count(kFunction, nlhs, 1);

    // Route and sensor index, from arguments that are all checked before anything is allocated.
    const bool path_route = is_text(prhs[0]);
    if (!path_route && !mxIsStruct(prhs[0])) {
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
      // Checked before the text is read, which refuses any text with a NUL as a bad argument.
      if (has_nul(prhs[0])) {
        char* before_nul = mxArrayToString(prhs[0]);
        const std::string shown = before_nul != nullptr ? before_nul : "";
        mxFree(before_nul);
        throw Error("rgbd:badFile", "The file path '" + shown + "...' contains a NUL character; no file can be named by it.");
      }
      path = require_text(kFunction, prhs[0], "the file path");
      recording_route = names_recording(path);
      // An XML route's second argument is not read.
      if (recording_route && nrhs >= 2) playback = read_playback(prhs[1]);
    } else {
      config = read_config(prhs[0]);
      if (nrhs >= 2) index = truncate_to_int32(require_real_scalar(kFunction, prhs[1], "the sensor index"));
      if (nrhs >= 2 && config.serial[0] != '\0') {
        throw Error("rgbd:invalidConfig", "give the sensor either by its serial number (the serial field) or by "
                                          "its index, not both.");
      }
    }

    // An open by serial number joins the latest set like an open by an index other than 0.
    const bool by_serial = !path_route && config.serial[0] != '\0';
    const SensorObjects objects = runtime::allocate_open(path_route || (index == 0 && !by_serial));
    if (objects.context == nullptr) throw Error("rgbd:outOfMemory", "out of memory while allocating the sensor.");

    mxArray* handle = create_handle();
    plhs[0] = handle;
    put_addresses(handle, objects);
    put_flags_and_counts(handle, false, NodeFlags{}, index, runtime::sensor_count());

    const OpenOutcome outcome = recording_route ? runtime::open_from_recording(objects, path.c_str(), playback)
                                : path_route    ? runtime::open_from_xml(objects, path.c_str())
                                                : runtime::open_from_config(objects, config, index);
    if (outcome.refused) {
      NodeFlags everything{true, true, true, true, true, true};
      runtime::close(objects, everything, true);
      throw Error(outcome.error_id, outcome.message);
    }
    if (outcome.status != XN_STATUS_OK) {
      mexPrintf("%s", outcome.message);
      return;  // the handle keeps its first fill; rgbdClose frees its objects
    }
    if (outcome.sensor_index >= 0) index = outcome.sensor_index;
    put_flags_and_counts(handle, true, outcome.flags, index, runtime::sensor_count());
  });
}
