// SPDX-License-Identifier: BSD-3-Clause
#include "options.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rgbd_record {
namespace {

// Only prints; each failing path in parseOptions calls it and then returns false itself.
void usage() {
  std::fprintf(stderr,
               "usage: rgbd_record --out FILE.oni [--frames N] [--mode WxH] [--no-ir] [--no-image] [--xml FILE.xml]\n"
               "                   [--playback-speed S] [--no-repeat] [--registered] [--overwrite]\n"
               "Records N frames (default 30) of colour, depth and IR from the first OpenNI sensor\n"
               "with lossless codecs, and writes the OpenNI XML file that plays the recording back:\n"
               "at S times the recorded rate (default 1; 0: as fast as it is read), from the start\n"
               "again at its end unless --no-repeat. An existing FILE.oni is left as it is unless\n"
               "--overwrite is given. --registered records depth as the colour camera sees it.\n"
               "rgbdOpen('FILE.oni') plays the recording without the XML file.\n");
}

}  // namespace

// Reads left to right, with argv[++i] consuming an option's value, so a repeated option keeps its
// last value and an absent one keeps its default. On false, o may already be partly filled.
bool parseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // An option that needs a value but stands last matches no branch and ends in the final else as
    // a usage error.
    const bool hasValue = i + 1 < argc;
    if (!std::strcmp(a, "--frames") && hasValue) {
      // Text without a leading number gives 0, which the check after the loop rejects.
      o.frames = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (!std::strcmp(a, "--out") && hasValue) {
      o.out = argv[++i];
    } else if (!std::strcmp(a, "--xml") && hasValue) {
      o.xml = argv[++i];
    } else if (!std::strcmp(a, "--mode") && hasValue) {
      // Both numbers must convert: 320x240 gives 2, while 320 alone gives 1 and is refused.
      if (std::sscanf(argv[++i], "%ux%u", &o.width, &o.height) != 2) {
        usage();
        return false;
      }
    } else if (!std::strcmp(a, "--playback-speed") && hasValue) {
      char* end = nullptr;
      o.playback_speed = std::strtod(argv[++i], &end);
      // Refuses text with no number, trailing characters as in 2x, and negatives; the negated
      // comparison also catches NaN, which a plain < 0 would let through.
      if (end == argv[i] || *end != '\0' || !(o.playback_speed >= 0.0)) {
        usage();
        return false;
      }
    } else if (!std::strcmp(a, "--no-repeat")) {
      o.repeat = false;
    } else if (!std::strcmp(a, "--no-ir")) {
      o.ir = false;
    } else if (!std::strcmp(a, "--no-image")) {
      o.image = false;
    } else if (!std::strcmp(a, "--registered")) {
      o.registered = true;
    } else if (!std::strcmp(a, "--overwrite")) {
      o.overwrite = true;
    } else {
      usage();
      return false;
    }
  }
  if (o.out.empty() || o.frames == 0) {
    usage();
    return false;
  }
  if (o.xml.empty()) {
    const auto dot = o.out.rfind('.');
    const auto slash = o.out.rfind('/');
    // A dot counts only after the last slash: a/take.oni becomes a/take.xml, while runs.v2/take
    // has its dot in the folder name and becomes runs.v2/take.xml.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    o.xml = (hasExtension ? o.out.substr(0, dot) : o.out) + ".xml";
  }
  return true;
}

}  // namespace rgbd_record
