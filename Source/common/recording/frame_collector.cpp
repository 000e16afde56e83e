// SPDX-License-Identifier: BSD-3-Clause
// What the frame collector keeps of each record the walk passes.
#include "recording/frame_collector.hpp"

#include "recording/recording_format.hpp"

namespace rgbd {
namespace files {

using namespace format;

// Builds the node list from the records in the order the walk passes them, and ignores everything
// after the first end record. Later records reach their node by id through find, so one that names
// no live node adds no frame and changes no node. Each frame is stamped with the running
// configuration_ count at that moment.
void FrameCollector::seen(const RecordSeen& r) {
  if (end_at != 0) return;
  switch (r.type) {
    case kNodeAdded: {
      Node node;
      node.id = r.node_id;
      const std::uint32_t length = u32_at(r.fields);
      node.name.assign(reinterpret_cast<const char*>(r.fields) + 4, length - 1);
      node.type = u32_at(r.fields + 4 + length);
      node.added_at = r.offset;
      // The 8 skips the type and the four bytes after it: a name length of 6 puts the counts 18
      // bytes past the record header.
      node.counts_at = kRecordHeaderSize + 4 + length + 8;
      nodes.push_back(node);
      return;
    }
    case kNodeAdded_1_0_0_4:
    case kNodeAdded_1_0_0_5:
      old_format = true;
      return;
    case kNodeStateReady:
      if (Node* node = find(r.node_id)) node->ready = true;
      ++configuration_;
      return;
    case kIntProperty:
    case kRealProperty:
    case kStringProperty:
    case kGeneralProperty:
    case kNodeDataBegin:
      // The recorder numbers the configurations its frames were taken in by these records.
      ++configuration_;
      return;
    case kNewData:
      if (Node* node = find(r.node_id)) node->frames.push_back({u64_at(r.fields), configuration_, r.offset});
      return;
    case kNodeRemoved:
      if (Node* node = find(r.node_id)) node->removed = true;
      return;
    case kEnd:
      end_at = r.offset;
      return;
    default:
      return;
  }
}

FrameCollector::Node* FrameCollector::find(std::uint32_t id) {
  for (Node& node : nodes) {
    // Skipping removed nodes lets an id be used again: later records then go to the newer node.
    if (node.id == id && !node.removed) return &node;
  }
  return nullptr;
}

}  // namespace files
}  // namespace rgbd
