// SPDX-License-Identifier: BSD-3-Clause
// Memory for the objects a handle names, at addresses that are never handed out twice.
//
// A closed handle keeps the addresses of its freed objects. If a later open received the same
// addresses (the heap readily reuses them), the stale handle would pass every check and act on the
// newer sensor. The arena instead hands out slots from one reserved address range in increasing
// order: a slot's pages go back to the system when it is released, but its address is never reused,
// so a stale handle can always be told from a live one.
#pragma once

#include <cstddef>
#include <vector>

namespace rgbd {

class AddressArena {
 public:
  static constexpr std::size_t kSlotSize = 4096;

  // Returns kSlotSize zeroed, writable bytes at an address never returned before; throws
  // std::bad_alloc when the system refuses memory.
  void* take();

  // Returns the slot's memory to the system; the address stays retired.
  void release(void* slot);

  // True when p lies inside a slot this arena handed out (live or released).
  bool contains(const void* p) const;

 private:
  struct Range {
    char* base;
    std::size_t used;
  };
  std::vector<Range> ranges_;  // the last one is being handed out
};

}  // namespace rgbd
