// SPDX-License-Identifier: BSD-3-Clause
// The walk over a recording: its file header, then each record's framing, in file order.
#include "recording/recording_walker.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "recording/recording_format.hpp"

namespace rgbd {
namespace files {

using namespace format;

// header() and record() report a fault by filling verdict_ through damaged() and returning false,
// so the walk stops at the first one. The verdict passes only if the records, the end record and
// the seek table references all hold.
FileCheck Walker::run() {
  if (!header()) return verdict_;
  header_sound_ = true;
  std::uint64_t pos = kFileHeaderSize;
  // Moves only after a record has passed, so after a fault it still marks the end of the last
  // sound record, or byte 24 if there was none.
  good_end_ = pos;
  while (pos < source_.size) {
    if (!record(pos)) return verdict_;
    good_end_ = pos;
    // In a finished file the seek tables and node-removed records after the end record are walked
    // too. With an unfinished header, nothing past the end record is looked at.
    if (seen_end_ && unfinished_) break;
  }
  // Even a walk that met no damage gives a failing verdict here, so a lenient caller must ask
  // unfinished() and good_end() for the rest.
  if (unfinished_) {
    return damaged(pos, "the recording was not finished (its recording stopped without completing the file, "
                        "as when the process is killed or the power fails); rgbdRepairRecording(file) writes a "
                        "playable copy with every complete frame");
  }
  if (!seen_end_) return damaged(pos, "the recording has no end record (it was cut short or never finished)");
  // A node-added record names a seek table that lies later in the file, so these references can be
  // resolved only after the walk.
  for (const SeekTableReference& ref : seek_tables_) {
    // The pairs are sorted because tables are noted in file order. Both parts must match: a table
    // of node 2 at 9000 doesn't satisfy a reference from node 3 to 9000.
    if (!std::binary_search(seek_table_offsets_.begin(), seek_table_offsets_.end(),
                            std::make_pair(ref.position, ref.node_id))) {
      char what[160];
      text(what, sizeof what, "the seek table position %llu of node %u names no seek table of that node",
             static_cast<unsigned long long>(ref.position), ref.node_id);
      return damaged(ref.record_offset, what);
    }
  }
  return verdict_;
}

// fault completes the sentence "is damaged at byte N:", so it takes no capital or final full stop.
FileCheck Walker::damaged(std::uint64_t offset, const char* fault) {
  verdict_.ok = false;
  verdict_.offset = offset;
  std::snprintf(verdict_.error_id, sizeof verdict_.error_id, "rgbd:damagedRecording");
  text(verdict_.message, sizeof verdict_.message, "The recording '%s' is damaged at byte %llu: %s.", name_,
         static_cast<unsigned long long>(offset), fault);
  return verdict_;
}

bool Walker::header() {
  unsigned char h[kFileHeaderSize];
  if (source_.size < kFileHeaderSize || !source_.read(0, h, sizeof h)) {
    damaged(0, "the file is shorter than a recording's header");
    return false;
  }
  if (std::memcmp(h, "NI10", 4) != 0) {
    damaged(0, "the file does not start with the recording magic \"NI10\"");
    return false;
  }
  const unsigned major = h[4], minor = h[5];
  const unsigned maintenance = static_cast<unsigned>(h[6] | (h[7] << 8));
  const std::uint32_t build = u32_at(h + 8);
  const auto key = [](unsigned a, unsigned b, unsigned c, std::uint32_t d) {
    return (static_cast<std::uint64_t>(a) << 56) | (static_cast<std::uint64_t>(b) << 48) |
           (static_cast<std::uint64_t>(c) << 32) | d;
  };
  const std::uint64_t version = key(major, minor, maintenance, build);
  if (version < key(1, 0, 0, 4) || version > key(1, 0, 1, 0)) {
    char what[96];
    text(what, sizeof what, "the format version %u.%u.%u.%u is not one OpenNI's player reads", major, minor,
           maintenance, build);
    damaged(4, what);
    return false;
  }
  old32_ = version < key(1, 0, 1, 0);
  max_node_id_ = u32_at(h + 20);
  // A recorder writes the largest node ID (and time stamp) as all ones when it starts and the
  // real ones when it completes the file.
  if (max_node_id_ == kInvalidNodeId && u64_at(h + 12) == ~std::uint64_t(0)) {
    unfinished_ = true;
    if (!accept_unfinished_) {
      damaged(20, "the recording was not finished (its recording stopped without completing the file, as when "
                  "the process is killed or the power fails); rgbdRepairRecording(file) writes a playable copy "
                  "with every complete frame");
      return false;
    }
    // The real largest ID is not known yet, so the highest permitted one stands in and the node
    // tables get room for all of them.
    max_node_id_ = kMaxNodeId;
  }
  // This must come before the tables are sized: it bounds their memory and keeps the + 1 below
  // from wrapping to 0.
  if (max_node_id_ > kMaxNodeId) {
    char what[96];
    text(what, sizeof what, "the largest node ID %u is beyond %u", max_node_id_, kMaxNodeId);
    damaged(20, what);
    return false;
  }
  // Node IDs index these tables directly, from 0 up to and including max_node_id_.
  node_states_.assign(max_node_id_ + 1, kAbsent);
  node_maps_.assign(max_node_id_ + 1, NodeMap{});
  return true;
}

// Checks the record at pos and moves pos past it.
bool Walker::record(std::uint64_t& pos) {
  const std::size_t header_size = old32_ ? kOldRecordHeaderSize : kRecordHeaderSize;
  unsigned char h[kRecordHeaderSize];
  char what[200];
  // pos is below the file size whenever run() calls, so the subtraction can't wrap.
  if (source_.size - pos < header_size || !source_.read(pos, h, header_size)) {
    damaged(pos, "the file ends inside a record header");
    return false;
  }
  const std::uint32_t magic = u32_at(h), type = u32_at(h + 4), node_id = u32_at(h + 8);
  const std::uint32_t fields_size = u32_at(h + 12), payload_size = u32_at(h + 16);
  const std::uint64_t undo = old32_ ? u32_at(h + 20) : u64_at(h + 20);
  if (magic != kRecordMagic) {
    damaged(pos, "the record does not start with the record magic \"NIR\"");
    return false;
  }
  if (type < kNodeAdded_1_0_0_4 || type > kSeekTable) {
    text(what, sizeof what, "the record type %u is unknown", type);
    damaged(pos + 4, what);
    return false;
  }
  // The end record belongs to no node and may carry kInvalidNodeId, as the repair's writer gives
  // it.
  if (type != kEnd && node_id > max_node_id_) {
    text(what, sizeof what, "the node ID %u is above the header's largest node ID %u", node_id, max_node_id_);
    damaged(pos + 8, what);
    return false;
  }
  // The lower bound matters for more than the format: fields_length below subtracts header_size
  // and would wrap without it.
  if (fields_size < header_size || fields_size > kPlayerRecordMaxSize) {
    text(what, sizeof what, "the fields size %u is outside %zu to %llu bytes", fields_size, header_size,
           static_cast<unsigned long long>(kPlayerRecordMaxSize));
    damaged(pos + 12, what);
    return false;
  }
  // Added in 64 bits, since two 32-bit sizes can exceed 32 bits and would otherwise look small.
  const std::uint64_t record_size = static_cast<std::uint64_t>(fields_size) + payload_size;
  if (record_size > kPlayerRecordMaxSize) {
    text(what, sizeof what, "the record of %llu bytes is larger than the player's buffer of %llu bytes",
           static_cast<unsigned long long>(record_size), static_cast<unsigned long long>(kPlayerRecordMaxSize));
    damaged(pos + 16, what);
    return false;
  }
  // For example, with 100 bytes left, a record of 150 is reported as running 50 past the end.
  if (record_size > source_.size - pos) {
    text(what, sizeof what, "the record of %llu bytes runs %llu bytes past the end of the file",
           static_cast<unsigned long long>(record_size),
           static_cast<unsigned long long>(record_size - (source_.size - pos)));
    damaged(pos + 12, what);
    return false;
  }
  // 0 means that nothing is undone. This record's own offset is not in the list yet, so an undo
  // position can only point backwards.
  if (undo != 0 && !std::binary_search(record_offsets_.begin(), record_offsets_.end(), undo)) {
    text(what, sizeof what, "the undo position %llu is not the start of an earlier record",
           static_cast<unsigned long long>(undo));
    damaged(pos + 20, what);
    return false;
  }

  const std::size_t fields_length = fields_size - header_size;
  // The buffer is reused and only grows, so it may hold stale bytes of a longer record past
  // fields_length. Readers must go by that length, not by the vector's size.
  if (fields_.size() < fields_length) fields_.resize(fields_length);
  if (!source_.read(pos + header_size, fields_.data(), fields_length)) {
    damaged(pos + header_size, "the record's fields cannot be read");
    return false;
  }
  FieldReader fields(fields_, fields_length);
  const std::uint64_t fields_at = pos + header_size;
  if (!check_fields(type, node_id, pos, fields, fields_at)) return false;
  if (!follow_node(type, node_id, pos)) return false;
  // The payload starts at pos + fields_size, as the fields size already counts the header.
  if (type == kNewData && !check_frame(node_id, pos + fields_size, payload_size)) return false;

  // Noted only after every check, so later undo positions can't name a refused record. Appending
  // in file order keeps the list sorted for the binary search.
  record_offsets_.push_back(pos);
  if (observer_ != nullptr) {
    // The fields pointer leads into the shared buffer, which the next record overwrites; an
    // observer must copy what it wants to keep.
    observer_->seen({pos, type, node_id, fields_size, payload_size, fields_.data(), fields_length});
  }
  if (type == kSeekTable) seek_table_offsets_.emplace_back(pos, node_id);
  if (type == kEnd) seen_end_ = true;
  // Left untouched on every failing path. A record is at least a header long, so each success
  // moves the walk forward.
  pos += record_size;
  return true;
}

}  // namespace files
}  // namespace rgbd
