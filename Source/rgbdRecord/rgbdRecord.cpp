// SPDX-License-Identifier: BSD-3-Clause
// rgbdRecord: records what an open sensor's depth, image and IR nodes deliver to an OpenNI
// recording file, or stops that recording and completes the file.
//   rgbdRecord(handle, file)            starts recording to file (which must not exist yet)
//   rgbdRecord(handle, file, options)   options.overwrite: 1 replaces an existing file
//   rgbdRecord(handle)                  stops recording; so does rgbdRecord(handle, [])
//   rgbdRecord(handle, next_file)       while recording: switches to next_file between two frames
#include <string>

#include "host/host.hpp"
#include "host/option_struct.hpp"
#include "host/sensor_handle.hpp"

using namespace rgbd;

namespace {

constexpr const char* kFunction = "rgbdRecord";

// The file path: text with no NUL inside, which would cut the path OpenNI sees short.
std::string read_path(const host::Arg& file) {
  std::string raw;
  if (file.text(raw) && raw.find('\0') != std::string::npos) {
    throw Error("rgbd:invalidArgument", "the file path must not contain a NUL character.");
  }
  const std::string path = require_text(file, "the file path");
  if (path.empty()) throw Error("rgbd:invalidArgument", "the file path is empty. See 'help rgbdRecord'.");
  return path;
}

bool read_overwrite(const host::Arg& options) {
  if (is_no_options(options)) return false;
  require_options(kFunction, options, {"overwrite"});
  return option_flag(kFunction, options, "overwrite", false);
}

}  // namespace

RGBD_PLUGIN(rgbdRecord) {
  call.require_args(1, 3);
  call.require_outputs(0);
  const DecodedHandle handle = decode_live_handle(call.arg(0));
  const bool stopping = call.nargin() == 1 || is_no_options(call.arg(1));

  if (stopping) {
    if (call.nargin() == 3) throw Error("rgbd:tooManyInputs", "options are given only when a recording starts.");
    const RecordingOutcome stopped = runtime::stop_recording(handle.objects);
    if (stopped.warning_id[0] != '\0') host::warn(stopped.warning_id, stopped.warning);
    return;
  }

  const std::string path = read_path(call.arg(1));
  const bool overwrite = call.nargin() == 3 && read_overwrite(call.arg(2));
  const RecordingOutcome outcome = runtime::start_recording(handle.objects, path.c_str(), overwrite);
  if (!outcome.ok) throw Error(outcome.error_id, outcome.message);
  if (outcome.warning_id[0] != '\0') host::warn(outcome.warning_id, outcome.warning);
}
