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
  unsigned width = 640, height = 480;
};

// Returns false (and prints usage) on a malformed command line.
bool parseOptions(int argc, char** argv, Options& options);

}  // namespace rgbd_record
