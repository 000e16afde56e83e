// SPDX-License-Identifier: BSD-3-Clause
// Recording while the runtime's thread acquires, against a file-size limit: the write that fails
// stops the recording at the next update, the next latch reports it, the host thread goes on
// latching, and the file is complete and holds exactly the frames the report names. Built and
// run under ThreadSanitizer too.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "recording/recording_check.hpp"
#include "runtime/sensor_runtime.hpp"

namespace {

namespace runtime = rgbd::runtime;

const bool environment_set = [] {
  setenv("OPEN_NI_INSTALL_PATH", RGBD_OPENNI_PREFIX, 1);
  setenv("RGBD_SIM_SENSORS", "1", 1);
  setenv("RGBD_SIM_PACING", "fast", 1);
  return true;
}();

struct Open {
  rgbd::SensorObjects objects;
  rgbd::NodeFlags flags;
};

Open open_all_streams() {
  Open open;
  open.objects = runtime::allocate_open(true);
  rgbd::SensorConfig config;
  config.depth.requested = config.image.requested = config.ir.requested = true;
  const rgbd::OpenOutcome outcome = runtime::open_from_config(open.objects, config, 0);
  EXPECT_FALSE(outcome.refused) << outcome.message;
  open.flags = outcome.flags;
  return open;
}

rgbd::LatchRequest all_wait() {
  rgbd::LatchRequest request;
  request.wait = rgbd::kWaitAll;
  request.context_initialised = true;
  return request;
}

// The file-size limit of this process, lowered for one test and raised back after it.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

TEST(RecordingWrites, AFailedWriteDuringBackgroundAcquisitionStopsAtTheLastCompleteFrames) {
  const std::string file = ::testing::TempDir() + "rgbd_write_failure_" + std::to_string(getpid()) + ".oni";
  unlink(file.c_str());
  Open open = open_all_streams();
  rgbd::AcquisitionSettings settings;
  settings.buffer = 4;
  ASSERT_TRUE(runtime::start_acquisition(open.objects, settings, nullptr).ok);
  std::string report;
  {
    const FileSizeLimit limit(8 << 20);
    // As rgbdRecord does: never during an update by the acquisition thread.
    void* token = runtime::lock_context(open.objects);
    const rgbd::RecordingOutcome started = runtime::start_recording(open.objects, file.c_str(), false);
    runtime::unlock_context(token);
    ASSERT_TRUE(started.ok) << started.message;
    for (int k = 0; k < 400 && report.empty(); ++k) {
      ASSERT_TRUE(runtime::latch(open.objects, all_wait()).latched);
      const rgbd::RecordingOutcome after = runtime::after_latch(open.objects);
      if (!after.ok) {
        EXPECT_STREQ(after.error_id, "rgbd:recordingFailed");
        report = after.message;
      }
    }
  }
  ASSERT_NE(report.find("File too large"), std::string::npos) << report;
  for (int k = 0; k < 5; ++k) {
    ASSERT_TRUE(runtime::latch(open.objects, all_wait()).latched);
    EXPECT_TRUE(runtime::after_latch(open.objects).ok);  // reported once
  }
  void* token = runtime::lock_context(open.objects);
  EXPECT_STREQ(runtime::stop_recording(open.objects).warning_id, "rgbd:notRecording");
  runtime::unlock_context(token);
  runtime::close(open.objects, open.flags, true);

  const rgbd::FileCheck check = rgbd::files::check_recording(file.c_str());
  EXPECT_TRUE(check.ok) << check.message;
  const rgbd::files::RecordingFrames held = rgbd::files::count_frames(file.c_str());
  ASSERT_TRUE(held.ok && held.was_finished) << held.message;
  std::string counts;
  for (std::uint32_t i = 0; i < held.stream_count; ++i) {
    counts += (i == 0 ? "" : i + 1 == held.stream_count ? " and " : ", ") + std::to_string(held.streams[i].frames) +
              (held.streams[i].node_type == 2 ? " depth" : held.streams[i].node_type == 3 ? " image" : " IR");
  }
  EXPECT_NE(report.find(counts + " frames"), std::string::npos) << report << " / the file holds " << counts;
  unlink(file.c_str());
}

}  // namespace
