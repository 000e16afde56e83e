// SPDX-License-Identifier: BSD-3-Clause
#include "runtime/address_arena.hpp"

#include <sys/mman.h>

#include <new>

namespace rgbd {

namespace {
// Address space reserved at a time, without memory behind it: room for 65,536 slots.
constexpr std::size_t kRangeBytes = std::size_t{1} << 28;
}  // namespace

void* AddressArena::take() {
  if (ranges_.empty() || ranges_.back().used + kSlotSize > kRangeBytes) {
    void* p = mmap(nullptr, kRangeBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    ranges_.push_back({static_cast<char*>(p), 0});
  }
  Range& range = ranges_.back();
  char* slot = range.base + range.used;
  if (mprotect(slot, kSlotSize, PROT_READ | PROT_WRITE) != 0) throw std::bad_alloc();
  range.used += kSlotSize;
  return slot;  // fresh anonymous pages read as zero
}

void AddressArena::release(void* slot) {
  // Drop the pages and make any later access fault instead of reading stale objects.
  madvise(slot, kSlotSize, MADV_DONTNEED);
  mprotect(slot, kSlotSize, PROT_NONE);
}

bool AddressArena::contains(const void* p) const {
  auto* c = static_cast<const char*>(p);
  for (const Range& range : ranges_) {
    if (c >= range.base && c < range.base + range.used) return true;
  }
  return false;
}

}  // namespace rgbd
