// SPDX-License-Identifier: BSD-3-Clause
// The host thread's OpenNI calls on a set that acquires in the background: sensor information,
// property reads and conversions run while the runtime's thread updates the context, of a
// playback and of the simulated sensor. Run under ThreadSanitizer, a call that is not serialised
// with the thread is reported as a race.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "runtime/serialised.hpp"
#include "runtime/sensor_runtime.hpp"

namespace {

using rgbd::SensorObjects;
namespace runtime = rgbd::runtime;

const bool environment_set = [] {
  setenv("OPEN_NI_INSTALL_PATH", RGBD_OPENNI_PREFIX, 1);
  setenv("RGBD_SIM_SENSORS", "1", 1);
  setenv("RGBD_SIM_PACING", "fast", 1);
  return true;
}();

struct Open {
  SensorObjects objects;
  rgbd::NodeFlags flags;
};

Open open_playback() {
  Open open;
  open.objects = runtime::allocate_open(true);
  rgbd::PlaybackSettings settings;
  settings.speed = 0;  // as fast as the thread asks
  const rgbd::OpenOutcome outcome = runtime::open_from_recording(open.objects, RGBD_BUNDLED_RECORDING, settings);
  EXPECT_FALSE(outcome.refused) << outcome.message;
  open.flags = outcome.flags;
  return open;
}

Open open_sensor() {
  Open open;
  open.objects = runtime::allocate_open(true);
  rgbd::SensorConfig config;
  config.depth.requested = config.image.requested = true;
  config.depth.settings.width = config.image.settings.width = 320;
  config.depth.settings.height = config.image.settings.height = 240;
  const rgbd::OpenOutcome outcome = runtime::open_from_config(open.objects, config, 0);
  EXPECT_FALSE(outcome.refused) << outcome.message;
  open.flags = outcome.flags;
  return open;
}

// 200 rounds of information, a property read and a conversion, each through the runtime, while
// the thread acquires; every call succeeds and gives what it gave before acquisition started.
void work_while_acquiring(const Open& open) {
  const rgbd::SensorInfo before = runtime::sensor_info(open.objects, open.flags);
  ASSERT_TRUE(before.ok) << before.message;
  ASSERT_TRUE(runtime::start_acquisition(open.objects, {}, nullptr).ok);
  for (int k = 0; k < 200; ++k) {
    const rgbd::SensorInfo info = runtime::sensor_info(open.objects, open.flags);
    ASSERT_TRUE(info.ok) << info.message;
    ASSERT_EQ(info.depth.mode.width, before.depth.mode.width);
    ASSERT_EQ(info.depth.intrinsics.fx, before.depth.intrinsics.fx);
    XnStatus read = XN_STATUS_ERROR, converted = XN_STATUS_ERROR;
    XnPoint3D point = {160, 120, 1000}, world = {};
    XnUInt64 mirror = 0;
    ASSERT_TRUE(rgbd::serialised(open.objects, [&] {
      read = xnGetIntProperty(open.objects.depth->GetHandle(), "Mirror", &mirror);
      converted = open.objects.depth->ConvertProjectiveToRealWorld(1, &point, &world);
    }));
    ASSERT_EQ(converted, XN_STATUS_OK);
    ASSERT_EQ(world.Z, 1000.0f);
    (void)read;  // a playback's node may lack the property; the call itself is what is checked
  }
  ASSERT_TRUE(runtime::stop_acquisition(open.objects, nullptr));
}

TEST(SerialisedCalls, HostCallsDuringAcquisitionOfAPlayback) {
  const Open open = open_playback();
  work_while_acquiring(open);
  runtime::close(open.objects, open.flags, true);
}

TEST(SerialisedCalls, HostCallsDuringAcquisitionOfASensor) {
  const Open open = open_sensor();
  work_while_acquiring(open);
  runtime::close(open.objects, open.flags, true);
}

// The work's exception comes back to the caller with the lock released (the thread goes on), and
// a closed open runs no work at all.
TEST(SerialisedCalls, ExceptionsCrossAndClosedOpensRunNothing) {
  const Open open = open_sensor();
  ASSERT_TRUE(runtime::start_acquisition(open.objects, {}, nullptr).ok);
  EXPECT_THROW(rgbd::serialised(open.objects, [] { throw std::runtime_error("refused"); }), std::runtime_error);
  rgbd::LatchRequest request;
  request.wait = rgbd::kWaitAll;
  request.context_initialised = true;
  EXPECT_TRUE(runtime::latch(open.objects, request).latched);  // the thread still delivers
  runtime::close(open.objects, open.flags, true);
  bool ran = false;
  EXPECT_FALSE(rgbd::serialised(open.objects, [&] { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_FALSE(runtime::sensor_info(open.objects, open.flags).ok);
}

}  // namespace
