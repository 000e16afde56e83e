// SPDX-License-Identifier: BSD-3-Clause
// rgbdRepairRecording: writes a playable copy of a recording whose recording never completed (the
// process was killed, the power failed), holding every complete frame; the input is never changed.
//   rgbdRepairRecording(file)                  writes the copy beside it, '_repaired' before '.oni'
//   rgbdRepairRecording(file, repaired_file)   writes it to repaired_file (which must not exist)
//   report = rgbdRepairRecording(...)          the copy's path and the frames kept per stream
#include <XnTypes.h>

#include <strings.h>

#include <string>

#include "host/host.hpp"
#include "recording/recording_check.hpp"

using namespace rgbd;

namespace {

constexpr const char* kFunction = "rgbdRepairRecording";

std::string read_path(const host::Arg& file, const char* what) {
  const std::string path = require_text(file, what);  // refuses a NUL inside
  if (path.empty()) throw Error("rgbd:invalidArgument", std::string(what) + " is empty. See 'help rgbdRepairRecording'.");
  return path;
}

// The default copy's name: '_repaired' before the extension .oni (any case), and otherwise
// '_repaired.oni' after the whole name, so that rgbdOpen plays the copy as a recording.
std::string repaired_name(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  const bool oni = dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
                   strcasecmp(path.c_str() + dot, ".oni") == 0;
  if (!oni) return path + "_repaired.oni";
  return path.substr(0, dot) + "_repaired" + path.substr(dot);
}

// Frames kept of the first stream of OpenNI's node type, or 0.
double frames_of(const files::RecordingFrames& kept, std::uint32_t node_type) {
  for (std::uint32_t i = 0; i < kept.stream_count; ++i) {
    if (kept.streams[i].node_type == node_type) return kept.streams[i].frames;
  }
  return 0;
}

}  // namespace

RGBD_PLUGIN(rgbdRepairRecording) {
  call.require_args(1, 2);
  call.require_outputs(1);
  const std::string input = read_path(call.arg(0), "the recording's path");
  const std::string output = call.nargin() == 2 ? read_path(call.arg(1), "the repaired file's path") : repaired_name(input);

  const files::RecordingFrames kept = files::repair_recording(input.c_str(), output.c_str(), files::play_every_frame);
  if (!kept.ok) throw Error(kept.error_id, kept.message);

  const double depth = frames_of(kept, XN_NODE_TYPE_DEPTH), image = frames_of(kept, XN_NODE_TYPE_IMAGE),
               ir = frames_of(kept, XN_NODE_TYPE_IR);
  if (call.nargout() == 0) {
    const std::string note = std::string(kFunction) + ": wrote '" + output + "' with " + std::to_string(int(depth)) +
                             " depth, " + std::to_string(int(image)) + " image and " + std::to_string(int(ir)) +
                             " IR frames" + (kept.was_finished ? " (the recording was complete already).\n" : ".\n");
    host::print(note.c_str());
    return;
  }
  host::Struct report({"file", "depth", "image", "ir", "was_finished"});
  report.set("file", host::text(output));
  report.set("depth", host::scalar(depth));
  report.set("image", host::scalar(image));
  report.set("ir", host::scalar(ir));
  report.set("was_finished", host::logical(kept.was_finished));
  call.set_output(0, report.release());
}
