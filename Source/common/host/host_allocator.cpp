// SPDX-License-Identifier: BSD-3-Clause
// The C library allocator's thresholds for large blocks, set once when the runtime library loads
// into Octave.
//
// Frames and point maps are blocks of hundreds of kilobytes to a few megabytes, and every call
// returns new ones. glibc's malloc maps a block above its mmap threshold straight from the system
// and unmaps it at free, and hands the top of its heap back to the system beyond its trim
// threshold; both thresholds start at 128 KiB and follow the sizes freed. With the mix of sizes of
// a loop over two sensors' frames at 640x480 (rgbdSync, rgbdColor, rgbdInfrared, both conversions
// and a computation in double) they keep moving, and each loop takes about 2,200 fresh pages from
// the system (a page fault and a page cleared by the kernel each), more than half of the loop's
// time; through the MEX interface even the loop of rgbdSync, rgbdColor and rgbdUvzToXyz takes
// 2,500. Fixed thresholds of 32 MiB keep such blocks in the heap, where the next call reuses them:
// no page faults in steady state, at the price of up to 32 MiB of freed memory the process keeps
// for reuse instead of giving back at once (3 MB more resident in that loop).
//
// This changes the allocator of the whole Octave process, so it is easy to turn off and stays out
// of the way: RGBD_KEEP_ALLOCATOR=1 (or any value but 0) leaves the allocator as it is, and so does
// a process that sets either threshold itself (GLIBC_TUNABLES, MALLOC_MMAP_THRESHOLD_,
// MALLOC_TRIM_THRESHOLD_), a process that is not Octave (MATLAB, the tests) and a C library that is
// not glibc.
#include "host/host_allocator.hpp"

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <link.h>
#include <malloc.h>
#endif

namespace rgbd {

namespace {

// Both thresholds; glibc refuses an mmap threshold above 32 MiB on 64-bit systems.
constexpr int kThresholdBytes = 32 * 1024 * 1024;

bool set_and_not_zero(const char* value) { return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0; }

AllocatorChoice chosen = AllocatorChoice::kNotLoaded;

#if defined(__GLIBC__)
bool octave_is_loaded() {
  bool found = false;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "liboctinterp") != nullptr) {
          *static_cast<bool*>(data) = true;
          return 1;
        }
        return 0;
      },
      &found);
  return found;
}

__attribute__((constructor)) void set_allocator_at_load() {
  chosen = choose_allocator(std::getenv("RGBD_KEEP_ALLOCATOR"), std::getenv("GLIBC_TUNABLES"),
                            std::getenv("MALLOC_MMAP_THRESHOLD_") != nullptr ||
                                std::getenv("MALLOC_TRIM_THRESHOLD_") != nullptr,
                            octave_is_loaded());
  if (chosen != AllocatorChoice::kTuned) return;
  // Trim first: setting the mmap threshold alone leaves trimming at 128 KiB.
  if (mallopt(M_TRIM_THRESHOLD, kThresholdBytes) != 1 || mallopt(M_MMAP_THRESHOLD, kThresholdBytes) != 1) {
    chosen = AllocatorChoice::kRefused;
  }
}
#endif

}  // namespace

AllocatorChoice choose_allocator(const char* keep_allocator, const char* glibc_tunables, bool malloc_env_set,
                                 bool in_octave) {
  if (set_and_not_zero(keep_allocator)) return AllocatorChoice::kKeptByRequest;
  const bool tunables_set = glibc_tunables != nullptr && (std::strstr(glibc_tunables, "glibc.malloc.mmap_threshold") ||
                                                          std::strstr(glibc_tunables, "glibc.malloc.trim_threshold"));
  if (tunables_set || malloc_env_set) return AllocatorChoice::kKeptUserSettings;
  if (!in_octave) return AllocatorChoice::kKeptNotOctave;
#if defined(__GLIBC__)
  return AllocatorChoice::kTuned;
#else
  return AllocatorChoice::kKeptNotGlibc;
#endif
}

AllocatorChoice allocator_choice() { return chosen; }

}  // namespace rgbd
