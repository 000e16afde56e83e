// SPDX-License-Identifier: BSD-3-Clause
// The walk's field checks per record type: strings terminated and 7-bit, sizes inside the record,
#include "recording/recording_walker.hpp"
// node types OpenNI defines; and what later checks need (codecs, map sizes, seek table positions).

#include <cstring>

#include "recording/recording_format.hpp"

namespace rgbd {
namespace files {

using namespace format;

namespace {

// The codecs OpenNI's player has: uncompressed, JPEG, 16z (with or without embedded tables) and
// 8z, and none at all for a node without frame data. The player refuses a file with any other
// and, for a node with frame data and no codec, crashes on its first frame.
constexpr std::uint32_t kDepthNode = 2, kImageNode = 3, kAudioNode = 4, kIrNode = 5;
bool is_known_codec(std::uint32_t codec, std::uint32_t node_type) {
  const bool has_frames = node_type == kDepthNode || node_type == kImageNode || node_type == kAudioNode ||
                          node_type == kIrNode;
  return (codec == 0 && !has_frames) || codec == codec_id('N', 'O', 'N', 'E') ||
         codec == codec_id('J', 'P', 'E', 'G') || codec == kCodec16z || codec == kCodec16zTables ||
         codec == codec_id('I', 'm', '8', 'z');
}

}  // namespace

bool Walker::fault_in_fields(std::uint64_t at, const char* record_name, const char* problem) {
  char what[200];
  text(what, sizeof what, "the %s record's %s", record_name, problem);
  damaged(at, what);
  return false;
}

bool Walker::check_fields(std::uint32_t type, std::uint32_t node_id, std::uint64_t pos, FieldReader& f,
                          std::uint64_t fields_at) {
  std::uint32_t length = 0, value32 = 0;
  std::uint64_t value64 = 0;
  switch (type) {
    case kNodeAdded_1_0_0_4:
    case kNodeAdded_1_0_0_5:
    case kNodeAdded: {
      const char* name = "node-added";
      if (!f.string(length)) return fault_in_fields(fields_at, name, "node name is not a terminated string inside the record");
      if (length > kMaxNodeName) return fault_in_fields(fields_at, name, "node name is longer than 79 characters");
      if (!f.last_string_is_7bit(length)) return fault_in_fields(fields_at, name, "node name has a byte above 0x7F");
      std::uint32_t node_type = 0;
      if (!f.u32(node_type) || !f.u32(value32)) return fault_in_fields(fields_at, name, "fields end before the node type and codec");
      if (node_type < kFirstNodeType || node_type > kLastNodeType) {
        return fault_in_fields(fields_at + f.position() - 8, name, "node type is not one OpenNI defines");
      }
      if (!is_known_codec(value32, node_type)) {
        return fault_in_fields(fields_at + f.position() - 4, name, "codec is not one OpenNI's player decodes");
      }
      node_maps_[node_id] = NodeMap{value32, 0, 0};
      if (type == kNodeAdded_1_0_0_4) return true;
      std::uint32_t frames = 0;
      if (!f.u32(frames) || !f.u64(value64) || !f.u64(value64)) {
        return fault_in_fields(fields_at, name, "fields end before the frame count and time stamps");
      }
      if (type == kNodeAdded_1_0_0_5) return true;
      std::uint64_t seek_table = 0;
      if (old32_ ? !f.u32(value32) : !f.u64(seek_table)) {
        return fault_in_fields(fields_at, name, "fields end before the seek table position");
      }
      if (old32_) seek_table = value32;
      if (frames > 0 && seek_table != 0) seek_tables_.push_back({node_id, seek_table, pos});
      return true;
    }
    case kIntProperty:
    case kRealProperty:
    case kStringProperty:
    case kGeneralProperty: {
      const char* name = "property";
      if (!f.string(length)) return fault_in_fields(fields_at, name, "name is not a terminated string inside the record");
      if (!f.last_string_is_7bit(length)) return fault_in_fields(fields_at, name, "name has a byte above 0x7F");
      std::uint32_t data_size = 0;
      const std::size_t size_at = f.position();
      if (!f.u32(data_size)) return fault_in_fields(fields_at + size_at, name, "fields end before the value's size");
      const std::size_t data_at = f.position();
      if (!f.skip(data_size)) return fault_in_fields(fields_at + size_at, name, "value runs past the record's fields");
      if ((type == kIntProperty || type == kRealProperty) && data_size != 8) {
        return fault_in_fields(fields_at + size_at, name, "number is not 8 bytes long");
      }
      if (type == kStringProperty && (data_size == 0 || *f.at(data_at + data_size - 1) != '\0')) {
        return fault_in_fields(fields_at + data_at, name, "text value is not a terminated string");
      }
      if (type == kGeneralProperty && data_size >= 8 && length == sizeof kMapOutputMode &&
          std::memcmp(f.at(4), kMapOutputMode, length) == 0) {
        node_maps_[node_id].width = u32_at(f.at(data_at));
        node_maps_[node_id].height = u32_at(f.at(data_at + 4));
      }
      return true;
    }
    case kNodeDataBegin:
      if (!f.u32(value32) || !f.u64(value64)) return fault_in_fields(fields_at, "data-begin", "fields end before the frame count and time stamp");
      return true;
    case kNewData:
      if (!f.u64(value64) || !f.u32(value32)) return fault_in_fields(fields_at, "frame", "fields end before the time stamp and frame number");
      return true;
    default:  // node removed, state ready, end, seek table: no fields beyond the header
      return true;
  }
}

}  // namespace files
}  // namespace rgbd
