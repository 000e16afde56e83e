// SPDX-License-Identifier: BSD-3-Clause
// Background acquisition: the ring of frame sets on its own, then the runtime's thread against the
// simulated sensor, with the host thread latching, reading frames, reading properties and
// converting points while the thread updates the context. Built and run under ThreadSanitizer too.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/frame_ring.hpp"
#include "runtime/sensor_runtime.hpp"

namespace {

using rgbd::FrameRing;
using rgbd::LatchedFrame;
using rgbd::SensorObjects;
namespace runtime = rgbd::runtime;
using namespace std::chrono_literals;

const bool environment_set = [] {
  setenv("OPEN_NI_INSTALL_PATH", RGBD_OPENNI_PREFIX, 1);
  setenv("RGBD_SIM_SENSORS", "2", 1);
  setenv("RGBD_SIM_PACING", "fast", 1);
  return true;
}();

// ---- The ring alone ----

// A producer of `sets` numbered sets against a consumer that pops until the producer is done:
// every set is either delivered, in order and intact, or counted as dropped; none twice.
void hammer(FrameRing::Overflow overflow, std::size_t capacity, std::uint32_t sets) {
  FrameRing ring;
  ASSERT_TRUE(ring.allocate(capacity, {256, 64}, overflow));
  std::atomic<bool> done{false};
  rgbd::SlotFrame fresh;
  fresh.is_new = true;
  std::thread producer([&] {
    for (std::uint32_t id = 1; id <= sets; ++id) {
      rgbd::Slot* slot = ring.begin_write();
      if (slot == nullptr) {
        ring.drop(std::vector<rgbd::SlotFrame>(2, fresh));
        continue;
      }
      for (rgbd::SlotFrame& frame : slot->frames) {
        frame.frame_id = id;
        frame.is_new = true;
        frame.missed = 0;
        frame.data_size = 64;
        std::memset(frame.data, int(id & 0xff), 64);
      }
      ring.commit();
    }
    done = true;
    ring.end();
  });
  std::uint32_t last = 0, delivered = 0;
  while (ring.pop(1s) == FrameRing::PopResult::kLatched || !done) {
    const rgbd::Slot& slot = ring.latched();
    if (slot.frames[0].frame_id == last) continue;  // a pop that timed out keeps the latched set
    ASSERT_GT(slot.frames[0].frame_id, last);
    last = slot.frames[0].frame_id;
    delivered += 1;
    for (const rgbd::SlotFrame& frame : slot.frames) {
      ASSERT_EQ(frame.frame_id, last);
      ASSERT_EQ(frame.data[0], (last & 0xff));
      ASSERT_EQ(frame.data[63], (last & 0xff));
    }
  }
  producer.join();
  const FrameRing::Counts counts = ring.counts();
  EXPECT_EQ(delivered + counts.overflowed, sets);
  // The frame of a last set lost waits for a set that could still carry it.
  EXPECT_LE(counts.overflowed - ring.stream_lost(0), 1u);
  EXPECT_EQ(counts.buffered, 0u);
}

TEST(Ring, EverySetIsDeliveredInOrderOrCountedAsDropped) {
  hammer(FrameRing::Overflow::kKeepOldest, 4, 20000);
  hammer(FrameRing::Overflow::kKeepNewest, 4, 20000);
  hammer(FrameRing::Overflow::kKeepOldest, 1, 5000);
}

// One stream's frames as a producer takes them: IDs in order, gaps where it missed frames, and
// repeats where the stream had no new frame. A set the ring refuses is dropped.
struct Producer {
  std::uint32_t previous = 0;
  void take(FrameRing& ring, const std::vector<std::uint32_t>& ids) {
    for (std::uint32_t id : ids) {
      rgbd::SlotFrame frame;
      frame.frame_id = id;
      frame.is_new = id != previous;
      frame.missed = frame.is_new ? id - previous - 1 : 0;
      previous = id;
      if (rgbd::Slot* slot = ring.begin_write()) {
        frame.data = slot->frames[0].data;
        slot->frames[0] = frame;
        ring.commit();
      } else {
        ring.drop({frame});
      }
    }
  }
};

// The IDs a consumer pops, and the gaps between them (from frame 0 on).
std::vector<std::uint32_t> pop_all(FrameRing& ring, std::size_t& gaps, std::uint32_t& previous) {
  std::vector<std::uint32_t> ids;
  while (ring.pop(0s) == FrameRing::PopResult::kLatched) {
    const std::uint32_t id = ring.latched().frames[0].frame_id;
    ids.push_back(id);
    if (id != previous) gaps += id - previous - 1;
    previous = id;
  }
  return ids;
}

// Which sets a full ring keeps: the oldest ones, or the newest; the drops are counted exactly,
// and the stream's count is the gaps in the IDs its consumer gets (once a set follows the lost
// ones), also where a set lost to the full ring held a frame that a later set holds still (a
// stalled stream), and after a flush.
TEST(Ring, OverflowPoliciesKeepTheirEndAndCountTheGaps) {
  struct Case {
    FrameRing::Overflow overflow;
    std::vector<std::uint32_t> produced;
    std::vector<std::uint32_t> kept;
    std::size_t overflowed;
  };
  const auto oldest = FrameRing::Overflow::kKeepOldest, newest = FrameRing::Overflow::kKeepNewest;
  for (const Case& c : {Case{oldest, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3}, 7},
                        Case{newest, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {8, 9, 10}, 7},
                        Case{oldest, {1, 3, 4, 7, 7, 9}, {1, 3, 4}, 3},
                        Case{newest, {1, 3, 4, 7, 7, 9}, {7, 7, 9}, 3},
                        Case{newest, {1, 2, 5, 5, 5}, {5, 5, 5}, 2},
                        Case{oldest, {1, 2, 3, 4, 4, 4}, {1, 2, 3}, 3}}) {
    FrameRing ring;
    ASSERT_TRUE(ring.allocate(3, {16}, c.overflow));
    Producer producer;
    producer.take(ring, c.produced);
    EXPECT_EQ(ring.counts().overflowed, c.overflowed);
    std::size_t gaps = 0;
    std::uint32_t previous = 0;
    EXPECT_EQ(pop_all(ring, gaps, previous), c.kept);
    producer.take(ring, {c.produced.back() + 1});
    pop_all(ring, gaps, previous);
    EXPECT_EQ(ring.stream_lost(0), gaps) << ::testing::PrintToString(c.produced);
    EXPECT_GE(ring.counts().dropped, std::max(gaps, c.overflowed));
    ring.close();
    EXPECT_EQ(ring.pop(1s), FrameRing::PopResult::kClosed);  // at once
  }
  // A flush discards the unread sets; their frames count as lost.
  FrameRing ring;
  ASSERT_TRUE(ring.allocate(4, {16}, oldest));
  Producer producer;
  producer.take(ring, {1, 2, 3});
  EXPECT_EQ(ring.flush(), 3u);
  EXPECT_EQ(ring.counts().buffered, 0u);
  producer.take(ring, {4});
  std::size_t gaps = 0;
  std::uint32_t previous = 0;
  EXPECT_EQ(pop_all(ring, gaps, previous), std::vector<std::uint32_t>{4});
  EXPECT_EQ(ring.stream_lost(0), 3u);
  EXPECT_EQ(ring.counts().overflowed, 0u);
}

// ---- The runtime's thread against the simulated sensor ----

int process_threads() {
  int n = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) n += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return n;
}

rgbd::NodeFlags all_nodes() { return rgbd::NodeFlags{true, true, true, true, true, true}; }

struct Open {
  SensorObjects objects;
  rgbd::NodeFlags flags;
};

Open open_sensor(int index, int width = 320) {
  Open open;
  open.objects = runtime::allocate_open(index == 0);
  rgbd::SensorConfig config;
  config.depth.requested = config.image.requested = true;
  config.depth.settings.width = config.image.settings.width = width;
  config.depth.settings.height = config.image.settings.height = width * 3 / 4;
  const rgbd::OpenOutcome outcome = runtime::open_from_config(open.objects, config, index);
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

rgbd::AcquisitionSettings buffer_of(std::int64_t sets) {
  rgbd::AcquisitionSettings settings;
  settings.buffer = sets;
  return settings;
}

// Two sensors of one set: every latched set holds a frame of each stream of both, in order, while
// the host reads its frames, properties and points at the same time as the thread updates.
TEST(Acquisition, TheHostWorksOnTheSetWhileTheThreadAcquires) {
  Open first = open_sensor(0), second = open_sensor(1);
  rgbd::AcquisitionStatus status;
  ASSERT_TRUE(runtime::start_acquisition(first.objects, buffer_of(8), &status).ok);
  EXPECT_EQ(status.capacity, 8);
  EXPECT_GT(status.bytes, 8 * 2 * (320 * 240 * 5));
  EXPECT_EQ(runtime::acquisition_threads(), 1);
  EXPECT_STREQ(runtime::start_acquisition(second.objects, {}, nullptr).error_id, "rgbd:alreadyAcquiring");

  std::uint32_t last = 0;
  for (int k = 0; k < 200; ++k) {
    ASSERT_TRUE(runtime::latch(k % 2 ? first.objects : second.objects, all_wait()).latched);
    const LatchedFrame depth = runtime::latched_frame(first.objects, rgbd::kDepthStream);
    const LatchedFrame image = runtime::latched_frame(first.objects, rgbd::kImageStream);
    const LatchedFrame other = runtime::latched_frame(second.objects, rgbd::kDepthStream);
    ASSERT_TRUE(depth.is_new && image.is_new && other.is_new);
    ASSERT_GT(depth.frame_id, last);
    last = depth.frame_id;
    ASSERT_EQ(depth.width, 320);
    ASSERT_EQ(depth.data_size, 320u * 240 * 2);
    std::vector<unsigned char> copy(static_cast<const unsigned char*>(image.data),
                                    static_cast<const unsigned char*>(image.data) + image.data_size);
    void* token = runtime::lock_context(first.objects);
    XnUInt64 gain = 0;
    EXPECT_EQ(xnGetIntProperty(first.objects.depth->GetHandle(), "Gain", &gain), XN_STATUS_OK);
    XnPoint3D point = {160, 120, 1000}, world = {};
    EXPECT_EQ(first.objects.depth->ConvertProjectiveToRealWorld(1, &point, &world), XN_STATUS_OK);
    runtime::unlock_context(token);
  }
  ASSERT_TRUE(runtime::acquisition_status(first.objects, &status).ok);
  EXPECT_TRUE(status.acquiring);
  EXPECT_LE(status.buffered, 8);

  rgbd::CallOutcome pending;
  EXPECT_TRUE(runtime::stop_acquisition(second.objects, &pending));
  EXPECT_TRUE(pending.ok);
  EXPECT_FALSE(runtime::stop_acquisition(second.objects, nullptr));
  EXPECT_EQ(runtime::acquisition_threads(), 0);
  EXPECT_TRUE(runtime::latch(first.objects, all_wait()).latched);  // back to the host's own waits
  runtime::close(second.objects, second.flags, true);
  runtime::close(first.objects, first.flags, true);
}

// The state and the per-stream counts read by the host while the acquisition thread takes sets
// into a full ring (most of them then lost and counted): the counts only grow, and
// ThreadSanitizer sees every read against the thread's writes.
TEST(Acquisition, TheStateIsReadWhileTheThreadCounts) {
  Open open = open_sensor(0);
  rgbd::AcquisitionSettings settings = buffer_of(2);
  settings.keep_newest = true;  // the unpaced sensor is then never waited for: sets are lost
  ASSERT_TRUE(runtime::start_acquisition(open.objects, settings, nullptr).ok);
  // The reads of the state alone, for a while: nothing else that the host does orders them
  // after the thread's writes.
  std::int64_t last_dropped = 0, last_stream = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < 20 || (last_dropped == 0 && std::chrono::steady_clock::now() - start < 20s); ++round) {
    ASSERT_TRUE(runtime::latch(open.objects, all_wait()).latched);
    const auto until = std::chrono::steady_clock::now() + 10ms;
    while (std::chrono::steady_clock::now() < until) {
      rgbd::AcquisitionStatus status;
      ASSERT_TRUE(runtime::acquisition_status(open.objects, &status).ok);
      ASSERT_GE(status.dropped, last_dropped);
      ASSERT_GE(status.dropped, status.overflowed);
      ASSERT_FALSE(status.stalled);
      last_dropped = status.dropped;
    }
    const LatchedFrame depth = runtime::latched_frame(open.objects, rgbd::kDepthStream);
    ASSERT_GE(depth.dropped, last_stream);
    last_stream = depth.dropped;
  }
  EXPECT_GT(last_dropped, 0);
  runtime::close(open.objects, open.flags, true);
}

// Closing a handle of an acquiring set joins the thread first; start/stop cycles leave no thread.
TEST(Acquisition, CloseAndStopLeaveNoThread) {
  Open warm = open_sensor(0);  // OpenNI's own threads of a context exist from here
  const int threads_before = process_threads();
  for (int cycle = 0; cycle < 20; ++cycle) {
    ASSERT_TRUE(runtime::start_acquisition(warm.objects, buffer_of(2), nullptr).ok);
    runtime::latch(warm.objects, all_wait());
    ASSERT_TRUE(runtime::stop_acquisition(warm.objects, nullptr));
  }
  EXPECT_EQ(process_threads(), threads_before);
  runtime::close(warm.objects, warm.flags, true);

  Open open = open_sensor(0);
  ASSERT_TRUE(runtime::start_acquisition(open.objects, buffer_of(3), nullptr).ok);
  EXPECT_TRUE(runtime::latch(open.objects, all_wait()).latched);
  runtime::close(open.objects, open.flags, true);
  EXPECT_EQ(runtime::acquisition_threads(), 0);
  EXPECT_FALSE(runtime::is_live(open.objects));
}

// A sensor that delivers nothing for longer than OpenNI's wait timeout (here: the context lock
// held by the host): the latch returns false, the state says stalled, and the frames flow again
// once the sensor delivers.
TEST(Acquisition, StallAndRecovery) {
  Open open = open_sensor(0);
  ASSERT_TRUE(runtime::start_acquisition(open.objects, buffer_of(2), nullptr).ok);
  ASSERT_TRUE(runtime::latch(open.objects, all_wait()).latched);
  {
    void* token = runtime::lock_context(open.objects);
    while (runtime::latch(open.objects, all_wait()).latched) {  // drains the ring
    }
    const std::uint32_t stalled_at = runtime::latched_frame(open.objects, rgbd::kDepthStream).frame_id;
    EXPECT_FALSE(runtime::latched_frame(open.objects, rgbd::kDepthStream).is_new);
    rgbd::AcquisitionStatus status;
    runtime::acquisition_status(open.objects, &status);
    EXPECT_TRUE(status.stalled);
    runtime::unlock_context(token);
    ASSERT_TRUE(runtime::latch(open.objects, all_wait()).latched);
    EXPECT_GT(runtime::latched_frame(open.objects, rgbd::kDepthStream).frame_id, stalled_at);
  }
  runtime::close(open.objects, open.flags, true);
}

// A fault inside the thread (a frame larger than its slots) is recorded, raised by the next latch
// with an rgbd: identifier, and ends acquisition; the set then works without it.
TEST(Acquisition, AFaultInTheThreadIsRaisedByTheNextCall) {
  Open open = open_sensor(0);
  ASSERT_TRUE(runtime::start_acquisition(open.objects, buffer_of(2), nullptr).ok);
  {
    void* token = runtime::lock_context(open.objects);
    XnMapOutputMode large = {640, 480, 30};
    ASSERT_EQ(open.objects.depth->SetMapOutputMode(large), XN_STATUS_OK);
    runtime::unlock_context(token);
  }
  rgbd::LatchOutcome outcome;
  for (int k = 0; k < 50 && outcome.call.ok; ++k) outcome = runtime::latch(open.objects, all_wait());
  EXPECT_FALSE(outcome.call.ok);
  EXPECT_STREQ(outcome.call.error_id, "rgbd:acquisitionFailed");
  EXPECT_EQ(runtime::acquisition_threads(), 0);
  rgbd::AcquisitionStatus status;
  EXPECT_TRUE(runtime::acquisition_status(open.objects, &status).ok);
  EXPECT_FALSE(status.acquiring);
  EXPECT_TRUE(runtime::latch(open.objects, all_wait()).latched);
  EXPECT_EQ(runtime::latched_frame(open.objects, rgbd::kDepthStream).width, 640);
  runtime::close(open.objects, open.flags, true);
}

// A set without map streams has nothing to acquire, and its latch latches nothing.
TEST(Acquisition, NothingToAcquireWithoutAMapStream) {
  SensorObjects objects = runtime::allocate_open(true);
  rgbd::SensorConfig none;
  ASSERT_FALSE(runtime::open_from_config(objects, none, 0).refused);
  EXPECT_STREQ(runtime::start_acquisition(objects, {}, nullptr).error_id, "rgbd:noMapNode");
  EXPECT_FALSE(runtime::latch(objects, all_wait()).latched);
  runtime::close(objects, all_nodes(), true);
}

// A buffer beyond the system's memory is refused and nothing starts.
TEST(Acquisition, ABufferBeyondMemoryIsRefused) {
  Open open = open_sensor(0, 640);
  const rgbd::CallOutcome outcome = runtime::start_acquisition(open.objects, buffer_of(100000000), nullptr);
  EXPECT_STREQ(outcome.error_id, "rgbd:outOfMemory");
  EXPECT_EQ(runtime::acquisition_threads(), 0);
  rgbd::AcquisitionStatus status;
  runtime::acquisition_status(open.objects, &status);
  EXPECT_FALSE(status.acquiring);
  runtime::close(open.objects, open.flags, true);
}

}  // namespace
