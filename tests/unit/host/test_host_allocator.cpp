// SPDX-License-Identifier: BSD-3-Clause
// The runtime library changes the allocator only in Octave, only with glibc, and never when the
// user asked to keep it or set its thresholds.
#include "host/host_allocator.hpp"

#include <gtest/gtest.h>

namespace {

using rgbd::AllocatorChoice;

struct Case {
  const char* keep;      // RGBD_KEEP_ALLOCATOR
  const char* tunables;  // GLIBC_TUNABLES
  bool malloc_env;       // MALLOC_MMAP_THRESHOLD_ or MALLOC_TRIM_THRESHOLD_ set
  bool in_octave;
  AllocatorChoice expected;
};

TEST(host_allocator, choice_follows_the_environment) {
  const Case cases[] = {
      {nullptr, nullptr, false, true, AllocatorChoice::kTuned},
      {"", nullptr, false, true, AllocatorChoice::kTuned},
      {"0", nullptr, false, true, AllocatorChoice::kTuned},
      {"1", nullptr, false, true, AllocatorChoice::kKeptByRequest},
      {"yes", nullptr, false, false, AllocatorChoice::kKeptByRequest},
      {nullptr, "glibc.malloc.mmap_threshold=1048576", false, true, AllocatorChoice::kKeptUserSettings},
      {nullptr, "glibc.malloc.arena_max=2:glibc.malloc.trim_threshold=0", false, true,
       AllocatorChoice::kKeptUserSettings},
      {nullptr, "glibc.malloc.arena_max=2", false, true, AllocatorChoice::kTuned},
      {nullptr, nullptr, true, true, AllocatorChoice::kKeptUserSettings},
      {nullptr, nullptr, false, false, AllocatorChoice::kKeptNotOctave},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rgbd::choose_allocator(c.keep, c.tunables, c.malloc_env, c.in_octave), c.expected)
        << "keep=" << (c.keep ? c.keep : "(unset)") << " tunables=" << (c.tunables ? c.tunables : "(unset)")
        << " malloc_env=" << c.malloc_env << " in_octave=" << c.in_octave;
  }
}

// A test program is not Octave: loading the runtime library leaves its allocator alone.
TEST(host_allocator, left_alone_outside_octave) {
  EXPECT_NE(rgbd::allocator_choice(), AllocatorChoice::kTuned);
}

}  // namespace
