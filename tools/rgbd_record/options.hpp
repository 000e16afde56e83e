// SPDX-License-Identifier: BSD-3-Clause
// Command line of rgbd_record.
#pragma once

#include <string>

namespace rgbd_record {

struct Options {
  unsigned frames = 30;
  std::string out;           // .oni file
  std::string xml;           // playback XML; default: beside the .oni, same stem
  bool ir = true;
  bool image = true;
  bool overwrite = false;    // replace an existing .oni file
  bool registered = false;   // depth from the colour camera's view point
  unsigned width = 640, height = 480;
  double playback_speed = 1.0;  // of the playback XML: 1 the recorded rate, 0 as fast as read
  bool repeat = true;           // of the playback XML: false stops at the end of the file
};

// Returns false (and prints usage) on a malformed command line.
bool parseOptions(int argc, char** argv, Options& options);

}  // namespace rgbd_record
