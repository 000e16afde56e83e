// SPDX-License-Identifier: BSD-3-Clause
// In-place completion of a recording whose writes stopped part-way.
#include "recording/recording_finish.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "recording/byte_source.hpp"
#include "recording/frame_collector.hpp"
#include "recording/recording_walker.hpp"
#include "recording/repair_writer.hpp"

namespace rgbd {
namespace files {
namespace {

// Where the last frame before end starts: cutting there gives that frame back. 0 when none is.
std::uint64_t last_frame_before(const FrameCollector& collector, std::uint64_t end) {
  std::uint64_t last = 0;
  for (const FrameCollector::Node& node : collector.nodes) {
    for (const FrameCollector::Frame& frame : node.frames) {
      if (frame.offset < end && frame.offset > last) last = frame.offset;
    }
  }
  return last;
}

}  // namespace

bool finish_in_place(int fd, const char* name, std::string& reason) {
  try {
    struct stat status;
    if (::fstat(fd, &status) != 0) {
      reason = std::strerror(errno);
      return false;
    }
    FileSource source(fd);
    source.size = static_cast<std::uint64_t>(status.st_size);
    FrameCollector collector;
    Walker walker(source, name, true, &collector);
    const FileCheck check = walker.run();
    if (!walker.header_is_sound()) {
      reason = check.message;
      return false;
    }
    std::uint64_t kept_end = collector.end_at != 0 ? collector.end_at : walker.good_end();
    for (const FrameCollector::Node& node : collector.nodes) {
      if (!node.ready && node.added_at < kept_end) kept_end = node.added_at;
    }
    // Only frames before the cut count; a cut before any frame leaves nothing to keep.
    while (last_frame_before(collector, kept_end) != 0) {
      if (::ftruncate(fd, static_cast<off_t>(kept_end)) == 0 && write_completion(fd, collector, kept_end)) return true;
      reason = std::strerror(errno);
      kept_end = last_frame_before(collector, kept_end);
    }
    if (reason.empty()) reason = "the file holds no complete frame";
    return false;
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
    return false;
  }
}

}  // namespace files
}  // namespace rgbd
