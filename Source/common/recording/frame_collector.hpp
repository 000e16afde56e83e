// SPDX-License-Identifier: BSD-3-Clause
// Collects, while a recording is walked, what completing the file needs: every node with its
// node-added record and its frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recording/recording_walker.hpp"

namespace rgbd {
namespace files {

class FrameCollector : public RecordObserver {
 public:
  struct Frame {
    std::uint64_t timestamp;
    std::uint32_t configuration;
    std::uint64_t offset;
  };
  struct Node {
    std::uint32_t id = 0;
    std::uint32_t type = 0;
    std::string name;
    std::uint64_t added_at = 0;
    std::size_t counts_at = 0;  // where in the node-added record the frame count starts
    bool ready = false;
    bool removed = false;
    std::vector<Frame> frames;
  };

  void seen(const RecordSeen& r) override;
  Node* find(std::uint32_t id);

  std::vector<Node> nodes;
  std::uint64_t end_at = 0;  // the first end record, 0 when there is none
  bool old_format = false;

 private:
  std::uint32_t configuration_ = 0;
};

}  // namespace files
}  // namespace rgbd
