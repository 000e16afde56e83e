// SPDX-License-Identifier: BSD-3-Clause
// The size of the largest cache, which a cold-cache benchmark's buffers must exceed.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

// Bytes of the last-level cache, from sysfs; 32 MiB when it says nothing.
inline std::size_t last_level_cache_bytes() {
  std::size_t best = 0;
  for (int index = 0; index < 8; ++index) {
    const std::string dir = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index);
    std::ifstream level_file(dir + "/level"), size_file(dir + "/size");
    int level = 0;
    std::size_t kib = 0;
    char unit = 0;
    if (!(level_file >> level) || !(size_file >> kib >> unit)) continue;
    const std::size_t bytes = kib * (unit == 'M' ? 1024 * 1024 : 1024);
    if (level >= 2 && bytes > best) best = bytes;
  }
  return best ? best : std::size_t(32) << 20;
}
