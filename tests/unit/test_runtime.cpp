// The runtime library on its own: addresses are never reused, handles of a set share one context
// and stay usable until their own close, and only exactly matching addresses count as live.
#include <gtest/gtest.h>

#include <set>

#include "address_arena.hpp"
#include "sensor_runtime.hpp"

namespace {

using rgbd::AddressArena;
using rgbd::NodeFlags;
using rgbd::SensorConfig;
using rgbd::SensorObjects;
namespace runtime = rgbd::runtime;

NodeFlags all_nodes() { return NodeFlags{true, true, true, true, true, true}; }

// Opens one sensor with depth alone. Index 0 passes true to allocate_open and a later index passes
// false, so callers open 0 before 1 to get a set on one context. The check is an EXPECT because
// gtest's ASSERT macros need a function returning void; after a failed open the objects are still
// returned.
SensorObjects open_depth(int index) {
  SensorObjects objects = runtime::allocate_open(index == 0);
  SensorConfig config;
  config.depth = rgbd::NodeSettings{};
  EXPECT_FALSE(runtime::open_from_config(objects, config, index).refused);
  return objects;
}

TEST(Arena, NeverHandsOutAnAddressTwice) {
  AddressArena arena;
  std::set<void*> seen;
  for (int i = 0; i < 200; ++i) {
    // Each slot is released before the next take, so an arena that recycled addresses would fail
    // the insert on the second round.
    void* slot = arena.take();
    EXPECT_TRUE(seen.insert(slot).second);
    EXPECT_TRUE(arena.contains(slot));
    static_cast<char*>(slot)[AddressArena::kSlotSize - 1] = 1;  // writable to its end
    arena.release(slot);
  }
  int on_stack = 0;
  EXPECT_FALSE(arena.contains(&on_stack));
}

TEST(Registry, ASetSharesItsContextUntilItsLastClose) {
  // The count covers the whole process, so the end is compared with this starting value, not with
  // zero.
  const int before = runtime::live_count();
  SensorObjects first = open_depth(0);
  SensorObjects second = open_depth(1);
  EXPECT_EQ(first.context, second.context);
  EXPECT_NE(first.depth, second.depth);
  EXPECT_EQ(runtime::live_handles_sharing(first.context), 2);
  EXPECT_EQ(runtime::sensor_count(), 2);

  runtime::close(first, all_nodes(), true);
  EXPECT_FALSE(runtime::is_live(first));
  // Fatal on failure, since the next lines dereference second's pointers.
  ASSERT_TRUE(runtime::is_live(second));
  EXPECT_NE(second.depth->GetHandle(), nullptr);  // the shared context is still up
  EXPECT_EQ(xnWaitAndUpdateAll(second.context->GetUnderlyingObject()), XN_STATUS_OK);

  runtime::close(second, all_nodes(), true);
  // The context pointer is only looked up as an address here; its object is not touched after the
  // close.
  EXPECT_EQ(runtime::live_handles_sharing(second.context), 0);
  EXPECT_EQ(runtime::live_count(), before);
}

TEST(Registry, OnlyExactAddressesAreLive) {
  SensorObjects objects = open_depth(0);
  SensorObjects altered = objects;
  altered.ir_md = nullptr;
  EXPECT_FALSE(runtime::is_live(altered));
  // Starting again from the live copy keeps each case to a single differing pointer.
  altered = objects;
  altered.context = nullptr;
  EXPECT_FALSE(runtime::is_live(altered));
  EXPECT_TRUE(runtime::is_live(objects));
  runtime::close(objects, all_nodes(), true);
  runtime::close(objects, all_nodes(), true);  // a second close finds nothing to free
  EXPECT_FALSE(runtime::is_live(objects));
}

TEST(Registry, AnIndexBeyondTheSensorsIsRefused) {
  SensorObjects objects = runtime::allocate_open(true);
  SensorConfig config;
  config.image = rgbd::NodeSettings{};
  // With two sensors the valid indices are 0 and 1, so 2 is the first one out of range.
  const rgbd::OpenOutcome outcome = runtime::open_from_config(objects, config, 2);
  EXPECT_TRUE(outcome.refused);
  EXPECT_NE(outcome.message.find("index 2"), std::string::npos);
  runtime::close(objects, all_nodes(), true);
}

TEST(Registry, CloseAllLeavesNothingLive) {
  SensorObjects a = open_depth(0);
  SensorObjects b = open_depth(1);
  // A second index 0 begins another set, so close_all has to clear more than one.
  SensorObjects c = open_depth(0);
  runtime::close_all();
  EXPECT_EQ(runtime::live_count(), 0);
  EXPECT_FALSE(runtime::is_live(a) || runtime::is_live(b) || runtime::is_live(c));
}

}  // namespace
