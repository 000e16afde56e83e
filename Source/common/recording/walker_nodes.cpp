// SPDX-License-Identifier: BSD-3-Clause
// The walk's node bookkeeping: which nodes are added, ready and removed as the player sees them.
#include "recording/recording_walker.hpp"

#include "recording/recording_format.hpp"

namespace rgbd {
namespace files {

using namespace format;

// The player handles a node-added record by reading on until that node's state-ready record; an
// end record on the way rewinds the file and starts over, without end. So a node is added once
// until it is removed, and every node added before the (first) end record becomes ready before it.
bool Walker::follow_node(std::uint32_t type, std::uint32_t node_id, std::uint64_t pos) {
  char what[160];
  switch (type) {
    case kNodeAdded_1_0_0_4:
    case kNodeAdded_1_0_0_5:
    case kNodeAdded:
      if (node_states_[node_id] != kAbsent) {
        text(what, sizeof what, "node %u is added again before it was removed", node_id);
        damaged(pos, what);
        return false;
      }
      node_states_[node_id] = kWaiting;
      return true;
    case kNodeStateReady:
      if (node_states_[node_id] == kWaiting) node_states_[node_id] = kReady;
      return true;
    case kNodeRemoved:
      node_states_[node_id] = kAbsent;
      return true;
    case kEnd:
      for (std::uint32_t id = 0; !seen_end_ && id < node_states_.size(); ++id) {
        if (node_states_[id] == kWaiting) {
          text(what, sizeof what, "node %u never becomes ready before the end record", id);
          damaged(pos, what);
          return false;
        }
      }
      return true;
    default:
      return true;
  }
}

}  // namespace files
}  // namespace rgbd
