// SPDX-License-Identifier: BSD-3-Clause
// The walk's frame payload check: what a compressed depth frame decodes to, counted, never decoded.
#include "recording/recording_walker.hpp"

#include "recording/depth_codec_count.hpp"
#include "recording/recording_format.hpp"

namespace rgbd {
namespace files {

using namespace format;

// A 16z-coded frame must decode to no more samples than its node's map holds: the decoder writes
// all it is given, past the end of the player's frame buffer. The payload is read, never decoded.
bool Walker::check_frame(std::uint32_t node_id, std::uint64_t payload_at, std::uint32_t payload_size) {
  const NodeMap& map = node_maps_[node_id];
  if (map.codec != kCodec16z && map.codec != kCodec16zTables) return true;
  std::uint64_t limit = map.width * map.height;
  if (limit == 0 || limit > kPlayerFrameMaxSamples) limit = kPlayerFrameMaxSamples;
  if (payload_.size() < payload_size) payload_.resize(payload_size);
  if (!source_.read(payload_at, payload_.data(), payload_size)) {
    damaged(payload_at, "the frame's data cannot be read");
    return false;
  }
  const SampleCount count = map.codec == kCodec16z ? count_16z_samples(payload_.data(), payload_size, limit)
                                                   : count_16z_tables_samples(payload_.data(), payload_size, limit);
  char what[200];
  if (count.past_table) {
    text(what, sizeof what, "the compressed frame of node %u has a sample past the end of its table", node_id);
    damaged(payload_at + count.at, what);
    return false;
  }
  if (count.cut) {
    text(what, sizeof what, "the compressed frame of node %u ends inside a sample", node_id);
    damaged(payload_at + count.at, what);
    return false;
  }
  if (count.samples > limit) {
    text(what, sizeof what, "the compressed frame of node %u decodes to more than the %llu samples of its map",
           node_id, static_cast<unsigned long long>(limit));
    damaged(payload_at + count.at, what);
    return false;
  }
  return true;
}

}  // namespace files
}  // namespace rgbd
