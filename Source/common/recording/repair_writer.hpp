// SPDX-License-Identifier: BSD-3-Clause
// Writes the completed copy of a recording: its kept records, then what a recorder writes when it
// stops (the end record, each node's node-removed record and seek table, the node counts and the
// file header's largest time stamp and node ID).
#pragma once

#include <cstdint>

#include "recording/frame_collector.hpp"

namespace rgbd {
namespace files {

// Copies the bytes of in_fd before kept_end into out_fd and completes them; the collector's nodes
// lose their frames at or past kept_end. False (errno says why) when a read or write fails.
bool write_repaired(int in_fd, int out_fd, FrameCollector& collector, std::uint64_t kept_end);

// Completes the records of fd before kept_end (already there) with the records that follow them;
// the bytes from kept_end on are overwritten. False (errno says why) when a write fails.
bool write_completion(int fd, FrameCollector& collector, std::uint64_t kept_end);

}  // namespace files
}  // namespace rgbd
