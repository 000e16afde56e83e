// SPDX-License-Identifier: BSD-3-Clause
// What the runtime library did to the C library allocator when it loaded (host_allocator.cpp says
// why and how to turn it off).
#pragma once

#ifndef RGBD_RUNTIME_API
#define RGBD_RUNTIME_API __attribute__((visibility("default")))
#endif

namespace rgbd {

enum class AllocatorChoice {
  kNotLoaded,         // the load-time setting has not run (a library without it)
  kTuned,             // mmap and trim thresholds fixed at 32 MiB
  kRefused,           // the C library refused the thresholds; left as it was
  kKeptByRequest,     // RGBD_KEEP_ALLOCATOR asked to leave it alone
  kKeptUserSettings,  // the process sets the thresholds itself
  kKeptNotOctave,     // not an Octave process
  kKeptNotGlibc,      // not glibc's allocator
};

// The choice for a process with these environment values (nullptr: not set): RGBD_KEEP_ALLOCATOR,
// GLIBC_TUNABLES, whether MALLOC_MMAP_THRESHOLD_ or MALLOC_TRIM_THRESHOLD_ is set, and whether
// Octave's interpreter is loaded.
RGBD_RUNTIME_API AllocatorChoice choose_allocator(const char* keep_allocator, const char* glibc_tunables,
                                                  bool malloc_env_set, bool in_octave);

// What the runtime library chose when it loaded into this process.
RGBD_RUNTIME_API AllocatorChoice allocator_choice();

}  // namespace rgbd
