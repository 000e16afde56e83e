// SPDX-License-Identifier: BSD-3-Clause
// rgbdRepairRecording: writes a playable copy of a recording whose recording never completed (the
// process was killed, the power failed), holding every complete frame; the input is never changed.
//   rgbdRepairRecording(file)                  writes the copy beside it, '_repaired' before '.oni'
//   rgbdRepairRecording(file, repaired_file)   writes it to repaired_file (which must not exist)
//   report = rgbdRepairRecording(...)          the copy's path and the frames kept per stream
#include <XnTypes.h>

#include <string>

#include "mex_glue.hpp"
#include "recording_check.hpp"

using namespace rgbd;

namespace {

constexpr const char* kFunction = "rgbdRepairRecording";

std::string read_path(const mxArray* file, const char* what) {
  std::string path = require_text(kFunction, file, what);
  if (path.empty()) throw Error("rgbd:invalidArgument", std::string(what) + " is empty. See 'help rgbdRepairRecording'.");
  if (path.find('\0') != std::string::npos) {
    throw Error("rgbd:invalidArgument", std::string(what) + " must not contain a NUL character.");
  }
  return path;
}

// The default copy's name: '_repaired' before the extension .oni (or at the end without one).
std::string repaired_name(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + "_repaired";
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

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  run_plugin([&] {
    require_arg_count(kFunction, nrhs, 1, 2);
    require_output_count(kFunction, nlhs, 1);
    const std::string input = read_path(prhs[0], "the recording's path");
    const std::string output = nrhs == 2 ? read_path(prhs[1], "the repaired file's path") : repaired_name(input);

    const files::RecordingFrames kept = files::repair_recording(input.c_str(), output.c_str());
    if (!kept.ok) throw Error(kept.error_id, kept.message);

    const double depth = frames_of(kept, XN_NODE_TYPE_DEPTH), image = frames_of(kept, XN_NODE_TYPE_IMAGE),
                 ir = frames_of(kept, XN_NODE_TYPE_IR);
    if (nlhs == 0) {
      const std::string note = "wrote '" + output + "' with " + std::to_string(int(depth)) + " depth, " +
                               std::to_string(int(image)) + " image and " + std::to_string(int(ir)) +
                               " IR frames" + (kept.was_finished ? " (the recording was complete already)." : ".");
      mexPrintf("%s: %s\n", kFunction, note.c_str());
      return;
    }
    const char* fields[] = {"file", "depth", "image", "ir", "was_finished"};
    mxArray* report = mxCreateStructMatrix(1, 1, 5, fields);
    mxSetField(report, 0, "file", mxCreateString(output.c_str()));
    mxSetField(report, 0, "depth", mxCreateDoubleScalar(depth));
    mxSetField(report, 0, "image", mxCreateDoubleScalar(image));
    mxSetField(report, 0, "ir", mxCreateDoubleScalar(ir));
    mxSetField(report, 0, "was_finished", mxCreateLogicalScalar(kept.was_finished));
    plhs[0] = report;
  });
}
