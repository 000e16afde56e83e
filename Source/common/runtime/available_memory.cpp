// SPDX-License-Identifier: BSD-3-Clause
#include "runtime/available_memory.hpp"

#include <sys/sysinfo.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace rgbd {
namespace runtime {

std::size_t available_memory() {
  try {
    std::ifstream meminfo("/proc/meminfo");
    std::string key, unit;
    std::size_t kib = 0;
    while (meminfo >> key >> kib >> unit) {
      if (key == "MemAvailable:") return kib * 1024;
    }
  } catch (...) {
    // No exception leaves the runtime library; fall back to sysinfo.
  }
  struct sysinfo info;
  if (sysinfo(&info) == 0) return std::size_t(info.freeram) * info.mem_unit;
  return SIZE_MAX;
}

}  // namespace runtime
}  // namespace rgbd
