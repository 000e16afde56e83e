// SPDX-License-Identifier: BSD-3-Clause
// The registry of live opens and their sets, inside the runtime library: what the open routes, the
// recorder and the registry's own lifetime functions share. Not part of the library's interface.
#pragma once

#include <XnCppWrapper.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "runtime/address_arena.hpp"
#include "runtime/conversion_choice.hpp"
#include "runtime/sensor_runtime.hpp"

namespace rgbd {

// Node kinds in the order of the configuration route's enumeration: image, depth, IR, scene, user, hands.
enum ListKind { kImageList, kDepthList, kIrList, kSceneList, kUserList, kHandsList, kListCount };
constexpr std::array<XnProductionNodeType, kListCount> kListTypes = {
    XN_NODE_TYPE_IMAGE, XN_NODE_TYPE_DEPTH, XN_NODE_TYPE_IR, XN_NODE_TYPE_SCENE, XN_NODE_TYPE_USER,
    XN_NODE_TYPE_HANDS};

class Acquisition;

// What the set's last latch did to one map stream.
struct StreamLatch {
  XnNodeHandle node = nullptr;
  bool is_new = false;
};

// A set of sensors sharing one context, with the node lists enumerated in that context.
struct ContextSet {
  xn::Context context;
  xn::Player player;  // plays the file of a set opened from a recording
  std::array<xn::NodeInfoList, kListCount> lists;
  int live_opens = 0;
  // Every OpenNI call on the context from either thread while the set acquires is made holding it.
  std::recursive_mutex lock;
  Acquisition* acquisition = nullptr;  // the background acquisition, while there is one
  std::vector<StreamLatch> latches;    // by stream node, what the last latch changed
  bool waited_on = false;          // a sync has waited on the set's context
  bool repeat = true;  // a recording played by the set starts again after its last frame (OpenNI's default)
  bool from_config = false;  // the configuration route initialised it and filled the lists, so
                             // later configuration opens may join it
  std::uint64_t started = 0;  // order of creation among all sets: the latest is joined first
};

// The nine objects of one open, in one arena slot.
struct OpenRecord {
  xn::DepthGenerator depth;
  xn::ImageGenerator image;
  xn::IRGenerator ir;
  xn::UserGenerator user;
  xn::SceneAnalyzer scene;
  xn::HandsGenerator hands;
  xn::DepthMetaData depth_md;
  xn::ImageMetaData image_md;
  xn::IRMetaData ir_md;
  ContextSet* set = nullptr;
  ConversionChoice conversion;  // how the conversion plug-ins convert for the depth node

  SensorObjects objects() {
    return {&set->context, &depth, &image, &ir, &user, &scene, &hands, &depth_md, &image_md, &ir_md};
  }
};
static_assert(sizeof(OpenRecord) <= AddressArena::kSlotSize, "an open must fit one arena slot");
static_assert(sizeof(ContextSet) <= AddressArena::kSlotSize, "a set must fit one arena slot");

// The live open whose ten objects are exactly objects, or none.
OpenRecord* find_live(const SensorObjects& objects);

// Every live open, in no particular order.
const std::set<OpenRecord*>& live_opens();

// Stops every generating node of the set's opens and starts them again together, so that the
// sensors opened one after another take their first frames at the same instant.
void restart_streams_together(ContextSet& set);

// Notes how many sensors the last enumeration of a node kind listed (handles report it).
void set_sensor_count(std::int32_t count);

}  // namespace rgbd
