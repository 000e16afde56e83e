// SPDX-License-Identifier: BSD-3-Clause
// Large output arrays that a plug-in fills at once: asking the kernel to back them with huge pages
// (where it lets a process ask) replaces a page fault per 4 KiB of fresh memory by one per 2 MiB.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace rgbd {

// A hint only: nothing changes when the kernel declines or the range holds no whole huge page.
inline void advise_huge_pages(void* data, std::size_t bytes) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHugePage - 1);
#if defined(MADV_HUGEPAGE)
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace rgbd
