// SPDX-License-Identifier: BSD-3-Clause
// Space kept ahead of a recording file as it grows, so that OpenNI's recorder never meets a full
// disk: its writes would fail, and releasing it after a failed write crashes the process.
// Header-only: the runtime library and the rgbd_record tool share it.
#pragma once

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace rgbd {

class FileReserve {
 public:
  explicit FileReserve(int fd) : fd_(fd) {}

  // Makes sure that bytes up to `end` of the file can be written without new space: allocated in
  // the file past its end where the file system can, otherwise checked against its free space.
  // `chunk` more is asked for first, so that most calls find the space already there.
  bool ensure(std::uint64_t end, std::uint64_t chunk, std::uint64_t size_now) {
    if (in_file_) {
      if (end <= reserved_to_) return true;
      for (const std::uint64_t target : {end + chunk, end}) {
        if (fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(reserved_to_),
                      static_cast<off_t>(target - reserved_to_)) == 0) {
          reserved_to_ = target;
          return true;
        }
        if (errno == EOPNOTSUPP || errno == ENOSYS) {
          in_file_ = false;
          break;
        }
      }
      if (in_file_) return false;
    }
    return end <= size_now || free_space() >= end - size_now;
  }

  // Free bytes for an unprivileged writer on the file's file system.
  std::uint64_t free_space() const {
    struct statvfs vfs;
    if (fstatvfs(fd_, &vfs) != 0) return ~std::uint64_t(0);
    return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  }

  // Gives back what was allocated past the file's end (once the file is complete).
  void trim() const {
    struct stat status;
    if (fstat(fd_, &status) != 0) return;
    // Growing by a byte and shrinking back drops the blocks past the end on every file system.
    if (ftruncate(fd_, status.st_size + 1) == 0 && ftruncate(fd_, status.st_size) != 0) return;
  }

 private:
  int fd_;
  std::uint64_t reserved_to_ = 0;
  bool in_file_ = true;
};

// What the recorder writes when it completes a file: an end record and, per node, a node-removed
// record and a seek table of 20 bytes per frame (and one empty entry), each record with a 28-byte
// header.
constexpr std::uint64_t recording_completion_bytes(unsigned nodes, std::uint64_t frames) {
  return 28 + nodes * (2 * 28 + 20 * (frames + 1));
}

}  // namespace rgbd
