// SPDX-License-Identifier: BSD-3-Clause
// Walks a recording's file header and every record header and field block, refusing anything
// OpenNI's player could not read safely. Frame payloads are read only where the player's decoder
// trusts them (16z-coded depth), and never decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "recording/byte_source.hpp"
#include "recording/field_reader.hpp"
#include "recording/recording_check.hpp"

namespace rgbd {
namespace files {

// What the walk tells an observer about each record that passed every check.
struct RecordSeen {
  std::uint64_t offset;
  std::uint32_t type, node_id, fields_size, payload_size;
  const unsigned char* fields;  // the fields after the record header
  std::size_t fields_length;
};

class RecordObserver {
 public:
  virtual ~RecordObserver() = default;
  virtual void seen(const RecordSeen& record) = 0;
};

class Walker {
 public:
  // With accept_unfinished, a file whose header was never completed (the recorder's process ended
  // before it stopped) is walked up to its first damaged or cut record: unfinished() and
  // good_end() then say so and how far the walk got.
  Walker(ByteSource& source, const char* name, bool accept_unfinished = false, RecordObserver* observer = nullptr)
      : source_(source), name_(name), accept_unfinished_(accept_unfinished), observer_(observer) {}

  FileCheck run();
  bool unfinished() const { return unfinished_; }
  std::uint64_t good_end() const { return good_end_; }
  bool header_is_sound() const { return header_sound_; }

 private:
  // The file and its framing (recording_walker.cpp).
  FileCheck damaged(std::uint64_t offset, const char* fault);
  bool header();
  bool record(std::uint64_t& pos);
  // Which nodes exist and are ready, record by record (walker_nodes.cpp).
  bool follow_node(std::uint32_t type, std::uint32_t node_id, std::uint64_t pos);
  // A frame's payload against its node's map (walker_frame.cpp).
  bool check_frame(std::uint32_t node_id, std::uint64_t payload_at, std::uint32_t payload_size);
  // Each record type's fields (walker_fields.cpp).
  bool check_fields(std::uint32_t type, std::uint32_t node_id, std::uint64_t pos, FieldReader& f,
                    std::uint64_t fields_at);
  bool fault_in_fields(std::uint64_t at, const char* record_name, const char* problem);

  ByteSource& source_;
  const char* name_;
  bool accept_unfinished_;
  RecordObserver* observer_;
  bool unfinished_ = false;
  bool header_sound_ = false;
  std::uint64_t good_end_ = 0;
  FileCheck verdict_;
  bool old32_ = false;
  bool seen_end_ = false;
  std::uint32_t max_node_id_ = 0;
  enum NodeState : unsigned char { kAbsent, kWaiting, kReady };
  std::vector<NodeState> node_states_;
  // What a frame of each node decodes to: its codec and its map's resolution.
  struct NodeMap {
    std::uint32_t codec = 0;
    std::uint64_t width = 0, height = 0;
  };
  std::vector<NodeMap> node_maps_;
  std::vector<unsigned char> payload_;
  std::vector<unsigned char> fields_;
  std::vector<std::uint64_t> record_offsets_;  // increasing: records are walked in file order
  std::vector<std::pair<std::uint64_t, std::uint32_t>> seek_table_offsets_;
  struct SeekTableReference {
    std::uint32_t node_id;
    std::uint64_t position;
    std::uint64_t record_offset;
  };
  std::vector<SeekTableReference> seek_tables_;
};

}  // namespace files
}  // namespace rgbd
