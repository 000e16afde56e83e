// SPDX-License-Identifier: BSD-3-Clause
// rgbdRecord: records what an open sensor's depth, image and IR nodes deliver to an OpenNI
// recording file, or stops that recording and completes the file.
//   rgbdRecord(handle, file)            starts recording to file (which must not exist yet)
//   rgbdRecord(handle, file, options)   options.overwrite: 1 replaces an existing file
//   rgbdRecord(handle)                  stops recording; so does rgbdRecord(handle, [])
//   rgbdRecord(handle, next_file)       while recording: switches to next_file between two frames
#include <string>

#include "mex_glue.hpp"
#include "option_struct.hpp"
#include "sensor_handle.hpp"

using namespace rgbd;

namespace {

constexpr const char* kFunction = "rgbdRecord";

// The file path: text with no NUL inside, which would cut the path OpenNI sees short.
std::string read_path(const mxArray* file) {
  if (mxIsChar(file)) {
    const mxChar* chars = mxGetChars(file);
    for (std::size_t i = 0; i < mxGetNumberOfElements(file); ++i) {
      if (chars[i] == 0) throw Error("rgbd:invalidArgument", "the file path must not contain a NUL character.");
    }
  }
  const std::string path = require_text(kFunction, file, "the file path");
  if (path.empty()) throw Error("rgbd:invalidArgument", "the file path is empty. See 'help rgbdRecord'.");
  return path;
}

bool read_overwrite(const mxArray* options) {
  if (is_no_options(options)) return false;
  require_options(kFunction, options, {"overwrite"});
  return option_flag(kFunction, options, "overwrite", false);
}

}  // namespace

void mexFunction(int nlhs, mxArray* [], int nrhs, const mxArray* prhs[]) {
  run_plugin([&] {
    require_arg_count(kFunction, nrhs, 1, 3);
    require_output_count(kFunction, nlhs, 0);
    const DecodedHandle handle = decode_live_handle(kFunction, prhs[0]);
    const bool stopping = nrhs == 1 || is_no_options(prhs[1]);

    if (stopping) {
      if (nrhs == 3) throw Error("rgbd:tooManyInputs", "options are given only when a recording starts.");
      const RecordingOutcome stopped = runtime::stop_recording(handle.objects);
      if (stopped.warning_id[0] != '\0') warn(stopped.warning_id, stopped.warning);
      return;
    }

    const std::string path = read_path(prhs[1]);
    const bool overwrite = nrhs == 3 && read_overwrite(prhs[2]);
    const RecordingOutcome outcome = runtime::start_recording(handle.objects, path.c_str(), overwrite);
    if (!outcome.ok) throw Error(outcome.error_id, outcome.message);
    if (outcome.warning_id[0] != '\0') warn(outcome.warning_id, outcome.warning);
  });
}
