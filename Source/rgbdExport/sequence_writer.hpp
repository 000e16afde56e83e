// SPDX-License-Identifier: BSD-3-Clause
// The image-sequence layout of an export: rgb/, depth/ and ir/ with numbered PNG files, a
// "timestamp file" list per stream, associations.txt and camera_intrinsic.json. Frame sets are
// encoded and written by a pool of threads while the caller latches the next ones.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "png_file.hpp"

namespace rgbd {
namespace exporting {

enum Stream { kRgb = 0, kDepth = 1, kIr = 2, kStreamCount = 3 };

// One stream's frame of a set, copied out of the latch.
struct StreamFrame {
  std::vector<unsigned char> pixels;  // row-major: RGB triples or 16-bit samples
  int width = 0, height = 0;
  double timestamp = 0;  // s
};

struct FrameSet {
  std::int64_t number = 0;  // 1, 2, ... in the order of the export
  StreamFrame frames[kStreamCount];
};

struct LayoutSettings {
  bool streams[kStreamCount] = {false, false, false};
  std::int64_t sets = 0;  // sets the export will write, for the lists' reserved space
  bool overwrite = false;
  double depth_scale = 1000;  // PNG sample = depth in mm * depth_scale / 1000
  std::string intrinsic_json;  // camera_intrinsic.json's text; empty without depth
  int threads = 4;
};

// Outcome of a step: ok, or the host error to raise.
struct Failure {
  bool failed = false;
  std::string id, message;
  int error = 0;  // errno of a failed write
};

class SequenceWriter {
 public:
  ~SequenceWriter();

  // Makes or checks the folder and its layout, reserves the space the lists take and writes
  // camera_intrinsic.json; nothing is written when this fails.
  Failure open(const std::string& folder, const LayoutSettings& settings);

  // A free set to fill (its buffers keep their memory from set to set), then handed back by
  // submit, which queues its files for the threads. Both wait while every set is in use.
  FrameSet* take();
  void submit(FrameSet* set);
  void give_back(FrameSet* set);  // a set taken and not submitted

  // True once a write failed: no more sets should be submitted.
  bool failed();

  // Waits for every queued file, keeps the sets complete before the first failure (the files of
  // later ones are removed), and writes the lists of those sets. complete is their count.
  Failure finish(std::int64_t& complete);

 private:
  struct Job {
    FrameSet* set;
    Stream stream;
  };
  void work();
  void write_one(const Job& job, std::vector<unsigned char>& encoded, std::vector<std::uint16_t>& scratch);
  Failure write_lists(std::int64_t complete);
  static std::string file_name(std::int64_t number);

  LayoutSettings settings_;
  std::string folder_;
  int folder_fd_ = -1;
  int stream_fd_[kStreamCount] = {-1, -1, -1};
  int list_fd_[kStreamCount + 1] = {-1, -1, -1, -1};  // rgb, depth, ir lists; associations

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  std::vector<FrameSet*> free_;
  std::vector<std::unique_ptr<FrameSet>> owned_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
  // Per set number: files still to write; and what was written of each set (for the lists).
  struct Progress {
    int pending = 0;
    bool failed = false;
    double timestamp[kStreamCount] = {0, 0, 0};
  };
  std::vector<Progress> progress_;  // index number - 1
  Failure first_failure_;
  std::int64_t failed_number_ = 0;  // the lowest set number whose write failed, 0 for none
  std::int64_t submitted_ = 0;      // the highest set number submitted
};

}  // namespace exporting
}  // namespace rgbd
