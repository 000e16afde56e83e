// SPDX-License-Identifier: BSD-3-Clause
// Keeps OpenNI's recorder from ever meeting a failed write.
//
// The recorder cannot survive one: once a write of its file fails, releasing it crashes the
// process. No reserve of space foresees every failure (a file-size limit, a file system without
// fallocate filled by another program, a network file system gone), so OpenNI's calls of write()
// pass through here: the writes to a guarded file that fail are taken from the recorder as if they
// had succeeded, and so is every write after them. The runtime then stops the recording, cuts the
// file where the first failed write began and completes it itself.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace rgbd {
namespace write_guard {

// Routes OpenNI's writes through the guard (once per process). False when that cannot be done;
// recordings then rely on their reserve of space alone.
bool install();

// The descriptor, other than `own`, that this process holds open on the file of `own`: the one
// OpenNI's recorder opened. -1 when there is none.
int find_other_descriptor(int own);

// Guards the writes to fd from now on; false when every slot is taken.
bool watch(int fd);
// Stops guarding fd.
void forget(int fd);

// Whether a write to fd has failed since it was watched, with its errno and the file offset the
// first failed write began at.
struct Failure {
  bool failed = false;
  int error = 0;
  std::uint64_t offset = 0;
};
Failure failure_of(int fd);

}  // namespace write_guard
}  // namespace rgbd
