// SPDX-License-Identifier: BSD-3-Clause
// Input path checks and the recording format checker.
//
// The recording format: a 24-byte file header ("NI10", a version, the largest time stamp and the
// largest node ID), then records back to back to the end of the file. A record is a header (magic
// "NIR\0", type, node ID, fields size, payload size and the position of the record it undoes: 28
// bytes, or 24 with a 32-bit undo position in files older than version 1.0.1.0), its fields (the
// fields size counts the header) and a payload (frame data or a seek table). After the end record
// come each node's seek table and its node-removed record.
#include "recording/recording_check.hpp"
#include "recording/depth_codec_count.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace rgbd {
namespace files {
namespace {

constexpr std::uint32_t kRecordMagic = 0x0052494E;  // "NIR\0"
constexpr std::size_t kFileHeaderSize = 24;
constexpr std::size_t kRecordHeaderSize = 28;
constexpr std::size_t kOldRecordHeaderSize = 24;
constexpr std::uint32_t kMaxNodeName = 80;  // the player's node name buffer, terminator included
// Far above the handful of nodes a recorder writes; bounds the player's tables and how deeply it
// recurses while nodes wait to become ready.
constexpr std::uint32_t kMaxNodeId = 255;
constexpr std::uint32_t kInvalidNodeId = 0xFFFFFFFFu;
constexpr std::uint32_t kFirstNodeType = 1;    // device
constexpr std::uint32_t kLastNodeType = 16;    // script

constexpr std::uint32_t codec_id(char a, char b, char c, char d) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24);
}
constexpr std::uint32_t kCodec16z = codec_id('1', '6', 'z', 'P');
constexpr std::uint32_t kCodec16zTables = codec_id('1', '6', 'z', 'T');
// The player decodes a frame into a buffer of the largest map it handles.
constexpr std::uint64_t kPlayerFrameMaxSamples = 1600 * 1200 * 3 / 2;
constexpr char kMapOutputMode[] = "xnMapOutputMode";

enum RecordType : std::uint32_t {
  kNodeAdded_1_0_0_4 = 0x02,
  kIntProperty = 0x03,
  kRealProperty = 0x04,
  kStringProperty = 0x05,
  kGeneralProperty = 0x06,
  kNodeRemoved = 0x07,
  kNodeDataBegin = 0x08,
  kNodeStateReady = 0x09,
  kNewData = 0x0A,
  kEnd = 0x0B,
  kNodeAdded_1_0_0_5 = 0x0C,
  kNodeAdded = 0x0D,
  kSeekTable = 0x0E,
};

void format(char* out, std::size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void format(char* out, std::size_t size, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(out, size, fmt, args);
  va_end(args);
}

FileCheck refuse_bad_file(const char* path, const char* role, const char* problem) {
  FileCheck check;
  check.ok = false;
  std::snprintf(check.error_id, sizeof check.error_id, "rgbd:badFile");
  format(check.message, sizeof check.message, "The %s '%s' %s.", role, path, problem);
  return check;
}

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory, not a file";
  if (S_ISFIFO(mode)) return "is a named pipe, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  return "is not a regular file";
}

// Where the bytes of a recording come from: an open file or memory.
class Source {
 public:
  virtual ~Source() = default;
  virtual bool read(std::uint64_t offset, void* out, std::size_t n) = 0;
  std::uint64_t size = 0;
};

class FileSource : public Source {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  bool read(std::uint64_t offset, void* out, std::size_t n) override {
    auto* p = static_cast<unsigned char*>(out);
    while (n > 0) {
      const ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      p += got;
      offset += static_cast<std::uint64_t>(got);
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
};

class MemorySource : public Source {
 public:
  MemorySource(const unsigned char* data, std::size_t n) : data_(data) { size = n; }
  bool read(std::uint64_t offset, void* out, std::size_t n) override {
    if (offset > size || n > size - offset) return false;
    std::memcpy(out, data_ + offset, n);
    return true;
  }

 private:
  const unsigned char* data_;
};

std::uint32_t u32_at(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
std::uint64_t u64_at(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Reads the fields of one record in order, never past the record's fields size.
class FieldReader {
 public:
  FieldReader(const std::vector<unsigned char>& fields, std::size_t length) : fields_(fields), length_(length) {}
  bool u32(std::uint32_t& v) { return take(4) && (v = u32_at(&fields_[pos_ - 4]), true); }
  bool u64(std::uint64_t& v) { return take(8) && (v = u64_at(&fields_[pos_ - 8]), true); }
  bool skip(std::size_t n) { return take(n); }
  // A string field: its length (terminator included), then its bytes, the last one NUL.
  bool string(std::uint32_t& length) {
    if (!u32(length)) return false;
    if (length == 0 || !take(length)) return false;
    return fields_[pos_ - 1] == '\0';
  }
  // Whether the string field just read holds only 7-bit characters. OpenNI hashes node and
  // property names with a table indexed by the signed character: a byte above 0x7F reads far
  // outside that table.
  bool last_string_is_7bit(std::uint32_t length) const {
    for (std::size_t i = pos_ - length; i < pos_; ++i) {
      if (fields_[i] & 0x80) return false;
    }
    return true;
  }
  std::size_t position() const { return pos_; }
  const unsigned char* at(std::size_t pos) const { return &fields_[pos]; }

 private:
  bool take(std::size_t n) {
    if (n > length_ - pos_) return false;
    pos_ += n;
    return true;
  }
  const std::vector<unsigned char>& fields_;
  std::size_t length_;
  std::size_t pos_ = 0;
};

struct SeekTableReference {
  std::uint32_t node_id;
  std::uint64_t position;
  std::uint64_t record_offset;
};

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
  Walker(Source& source, const char* name, bool accept_unfinished = false, RecordObserver* observer = nullptr)
      : source_(source), name_(name), accept_unfinished_(accept_unfinished), observer_(observer) {}

  bool unfinished() const { return unfinished_; }
  std::uint64_t good_end() const { return good_end_; }
  bool header_is_sound() const { return header_sound_; }

  FileCheck run() {
    if (!header()) return verdict_;
    header_sound_ = true;
    std::uint64_t pos = kFileHeaderSize;
    good_end_ = pos;
    while (pos < source_.size) {
      if (!record(pos)) return verdict_;
      good_end_ = pos;
      if (seen_end_ && unfinished_) break;
    }
    if (unfinished_) {
      return damaged(pos, "the recording was not finished (its recording stopped without completing the file, "
                          "as when the process is killed or the power fails); rgbdRepairRecording(file) writes a "
                          "playable copy with every complete frame");
    }
    if (!seen_end_) return damaged(pos, "the recording has no end record (it was cut short or never finished)");
    for (const SeekTableReference& ref : seek_tables_) {
      if (!std::binary_search(seek_table_offsets_.begin(), seek_table_offsets_.end(),
                              std::make_pair(ref.position, ref.node_id))) {
        char what[160];
        format(what, sizeof what, "the seek table position %llu of node %u names no seek table of that node",
               static_cast<unsigned long long>(ref.position), ref.node_id);
        return damaged(ref.record_offset, what);
      }
    }
    return verdict_;
  }

 private:
  FileCheck damaged(std::uint64_t offset, const char* fault) {
    verdict_.ok = false;
    verdict_.offset = offset;
    std::snprintf(verdict_.error_id, sizeof verdict_.error_id, "rgbd:damagedRecording");
    format(verdict_.message, sizeof verdict_.message, "The recording '%s' is damaged at byte %llu: %s.", name_,
           static_cast<unsigned long long>(offset), fault);
    return verdict_;
  }

  bool header() {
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
      format(what, sizeof what, "the format version %u.%u.%u.%u is not one OpenNI's player reads", major, minor,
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
      max_node_id_ = kMaxNodeId;
    }
    if (max_node_id_ > kMaxNodeId) {
      char what[96];
      format(what, sizeof what, "the largest node ID %u is beyond %u", max_node_id_, kMaxNodeId);
      damaged(20, what);
      return false;
    }
    node_states_.assign(max_node_id_ + 1, kAbsent);
    node_maps_.assign(max_node_id_ + 1, NodeMap{});
    return true;
  }

  // Checks the record at pos and moves pos past it.
  bool record(std::uint64_t& pos) {
    const std::size_t header_size = old32_ ? kOldRecordHeaderSize : kRecordHeaderSize;
    unsigned char h[kRecordHeaderSize];
    char what[200];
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
      format(what, sizeof what, "the record type %u is unknown", type);
      damaged(pos + 4, what);
      return false;
    }
    if (type != kEnd && node_id > max_node_id_) {
      format(what, sizeof what, "the node ID %u is above the header's largest node ID %u", node_id, max_node_id_);
      damaged(pos + 8, what);
      return false;
    }
    if (fields_size < header_size || fields_size > kPlayerRecordMaxSize) {
      format(what, sizeof what, "the fields size %u is outside %zu to %llu bytes", fields_size, header_size,
             static_cast<unsigned long long>(kPlayerRecordMaxSize));
      damaged(pos + 12, what);
      return false;
    }
    const std::uint64_t record_size = static_cast<std::uint64_t>(fields_size) + payload_size;
    if (record_size > kPlayerRecordMaxSize) {
      format(what, sizeof what, "the record of %llu bytes is larger than the player's buffer of %llu bytes",
             static_cast<unsigned long long>(record_size), static_cast<unsigned long long>(kPlayerRecordMaxSize));
      damaged(pos + 16, what);
      return false;
    }
    if (record_size > source_.size - pos) {
      format(what, sizeof what, "the record of %llu bytes runs %llu bytes past the end of the file",
             static_cast<unsigned long long>(record_size),
             static_cast<unsigned long long>(record_size - (source_.size - pos)));
      damaged(pos + 12, what);
      return false;
    }
    if (undo != 0 && !std::binary_search(record_offsets_.begin(), record_offsets_.end(), undo)) {
      format(what, sizeof what, "the undo position %llu is not the start of an earlier record",
             static_cast<unsigned long long>(undo));
      damaged(pos + 20, what);
      return false;
    }

    const std::size_t fields_length = fields_size - header_size;
    if (fields_.size() < fields_length) fields_.resize(fields_length);
    if (!source_.read(pos + header_size, fields_.data(), fields_length)) {
      damaged(pos + header_size, "the record's fields cannot be read");
      return false;
    }
    FieldReader fields(fields_, fields_length);
    const std::uint64_t fields_at = pos + header_size;
    if (!check_fields(type, node_id, pos, fields, fields_at)) return false;
    if (!follow_node(type, node_id, pos)) return false;
    if (type == kNewData && !check_frame(node_id, pos + fields_size, payload_size)) return false;

    record_offsets_.push_back(pos);
    if (observer_ != nullptr) {
      observer_->seen({pos, type, node_id, fields_size, payload_size, fields_.data(), fields_length});
    }
    if (type == kSeekTable) seek_table_offsets_.emplace_back(pos, node_id);
    if (type == kEnd) seen_end_ = true;
    pos += record_size;
    return true;
  }

  // The player handles a node-added record by reading on until that node's state-ready record; an
  // end record on the way rewinds the file and starts over, without end. So a node is added once
  // until it is removed, and every node added before the (first) end record becomes ready before it.
  bool follow_node(std::uint32_t type, std::uint32_t node_id, std::uint64_t pos) {
    char what[160];
    switch (type) {
      case kNodeAdded_1_0_0_4:
      case kNodeAdded_1_0_0_5:
      case kNodeAdded:
        if (node_states_[node_id] != kAbsent) {
          format(what, sizeof what, "node %u is added again before it was removed", node_id);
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
            format(what, sizeof what, "node %u never becomes ready before the end record", id);
            damaged(pos, what);
            return false;
          }
        }
        return true;
      default:
        return true;
    }
  }

  // A 16z-coded frame must decode to no more samples than its node's map holds: the decoder writes
  // all it is given, past the end of the player's frame buffer. The payload is read, never decoded.
  bool check_frame(std::uint32_t node_id, std::uint64_t payload_at, std::uint32_t payload_size) {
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
      format(what, sizeof what, "the compressed frame of node %u has a sample past the end of its table", node_id);
      damaged(payload_at + count.at, what);
      return false;
    }
    if (count.cut) {
      format(what, sizeof what, "the compressed frame of node %u ends inside a sample", node_id);
      damaged(payload_at + count.at, what);
      return false;
    }
    if (count.samples > limit) {
      format(what, sizeof what, "the compressed frame of node %u decodes to more than the %llu samples of its map",
             node_id, static_cast<unsigned long long>(limit));
      damaged(payload_at + count.at, what);
      return false;
    }
    return true;
  }

  bool fault_in_fields(std::uint64_t at, const char* record_name, const char* problem) {
    char what[200];
    format(what, sizeof what, "the %s record's %s", record_name, problem);
    damaged(at, what);
    return false;
  }

  bool check_fields(std::uint32_t type, std::uint32_t node_id, std::uint64_t pos, FieldReader& f,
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

  Source& source_;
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
  std::vector<SeekTableReference> seek_tables_;
};

}  // namespace

FileCheck check_input_file(const char* path, const char* role) {
  struct stat st;
  if (::stat(path, &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      FileCheck missing;
      missing.exists = false;
      return missing;
    }
    return refuse_bad_file(path, role, (std::string("cannot be looked at: ") + std::strerror(errno)).c_str());
  }
  if (!S_ISREG(st.st_mode)) return refuse_bad_file(path, role, kind_of(st.st_mode));
  if (::access(path, R_OK) != 0) {
    return refuse_bad_file(path, role, (std::string("cannot be read: ") + std::strerror(errno)).c_str());
  }
  return FileCheck{};
}

FileCheck check_recording(const char* path) {
  FileCheck check;
  try {
    check = check_input_file(path, "recording");
    if (!check.ok) return check;
    if (!check.exists) return refuse_bad_file(path, "recording", "does not exist");
    // O_NONBLOCK: should the path have been swapped for a pipe since it was looked at, opening it
    // must not wait for a writer. The descriptor is then checked again.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse_bad_file(path, "recording", (std::string("cannot be read: ") + std::strerror(errno)).c_str());
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return refuse_bad_file(path, "recording", "is not a regular file");
    }
    // A recorder holds an exclusive lock on its file until the file is complete, whichever
    // process records it.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      ::close(fd);
      check = FileCheck{};
      check.ok = false;
      std::snprintf(check.error_id, sizeof check.error_id, "rgbd:fileInUse");
      format(check.message, sizeof check.message,
             "The recording '%s' is still being recorded (by this or another process); stop that recording "
             "with rgbdRecord(h) before playing the file.", path);
      return check;
    }
    FileSource source(fd);
    source.size = static_cast<std::uint64_t>(st.st_size);
    check = Walker(source, path).run();
    ::close(fd);
  } catch (const std::bad_alloc&) {
    check = FileCheck{};
    check.ok = false;
    std::snprintf(check.error_id, sizeof check.error_id, "rgbd:outOfMemory");
    format(check.message, sizeof check.message, "Out of memory while checking the recording '%s'.", path);
  }
  return check;
}

FileCheck check_recording_bytes(const unsigned char* data, std::size_t size, const char* name) {
  try {
    MemorySource source(data, size);
    return Walker(source, name).run();
  } catch (const std::bad_alloc&) {
    FileCheck check;
    check.ok = false;
    std::snprintf(check.error_id, sizeof check.error_id, "rgbd:outOfMemory");
    format(check.message, sizeof check.message, "Out of memory while checking the recording '%s'.", name);
    return check;
  }
}


namespace {

// Collects what completing a file needs: every node with its node-added record and its frames.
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

  void seen(const RecordSeen& r) override {
    if (end_at != 0) return;
    switch (r.type) {
      case kNodeAdded: {
        Node node;
        node.id = r.node_id;
        const std::uint32_t length = u32_at(r.fields);
        node.name.assign(reinterpret_cast<const char*>(r.fields) + 4, length - 1);
        node.type = u32_at(r.fields + 4 + length);
        node.added_at = r.offset;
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

  Node* find(std::uint32_t id) {
    for (Node& node : nodes) {
      if (node.id == id && !node.removed) return &node;
    }
    return nullptr;
  }

  std::vector<Node> nodes;
  std::uint64_t end_at = 0;  // the first end record, 0 when there is none
  bool old_format = false;

 private:
  std::uint32_t configuration_ = 0;
};

RecordingFrames failed(const char* error_id, const std::string& message) {
  RecordingFrames outcome;
  outcome.ok = false;
  std::snprintf(outcome.error_id, sizeof outcome.error_id, "%s", error_id);
  std::snprintf(outcome.message, sizeof outcome.message, "%s", message.c_str());
  return outcome;
}

// An open recording file to read, refused when it is not a regular file or is being recorded.
struct InputFile {
  int fd = -1;
  std::uint64_t size = 0;
  ~InputFile() {
    if (fd >= 0) ::close(fd);
  }
};

bool open_input(const char* path, InputFile& input, RecordingFrames& refusal) {
  const FileCheck path_check = check_input_file(path, "recording");
  if (!path_check.ok || !path_check.exists) {
    refusal = path_check.ok ? failed("rgbd:badFile", std::string("The recording '") + path + "' does not exist.")
                            : failed(path_check.error_id, path_check.message);
    return false;
  }
  input.fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (input.fd < 0 || ::fstat(input.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    refusal = failed("rgbd:badFile", std::string("The recording '") + path + "' cannot be read.");
    return false;
  }
  if (::flock(input.fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    refusal = failed("rgbd:fileInUse", std::string("The recording '") + path +
                                           "' is still being recorded (by this or another process); stop that "
                                           "recording first.");
    return false;
  }
  input.size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

// Walks the file leniently and collects its nodes and frames. False (with the refusal) when the
// file is not a recording at all.
bool collect(const char* path, const InputFile& input, FrameCollector& collector, std::uint64_t& kept_end,
             bool& finished, RecordingFrames& refusal) {
  FileSource source(input.fd);
  source.size = input.size;
  Walker walker(source, path, true, &collector);
  const FileCheck check = walker.run();
  if (!walker.header_is_sound()) {
    refusal = failed(check.error_id, check.message);
    return false;
  }
  finished = check.ok && !walker.unfinished();
  kept_end = collector.end_at != 0 ? collector.end_at : walker.good_end();
  // A node that was added but never became ready has no frame: the copy ends before it.
  for (const FrameCollector::Node& node : collector.nodes) {
    if (!node.ready && node.added_at < kept_end) kept_end = node.added_at;
  }
  return true;
}

void fill_counts(const FrameCollector& collector, std::uint64_t kept_end, RecordingFrames& outcome) {
  outcome.stream_count = 0;
  for (const FrameCollector::Node& node : collector.nodes) {
    if (node.added_at >= kept_end || outcome.stream_count == sizeof outcome.streams / sizeof outcome.streams[0]) continue;
    StreamFrames& stream = outcome.streams[outcome.stream_count++];
    stream.node_id = node.id;
    stream.node_type = node.type;
    std::snprintf(stream.name, sizeof stream.name, "%s", node.name.c_str());
    stream.frames = 0;
    for (const FrameCollector::Frame& frame : node.frames) {
      if (frame.offset < kept_end) ++stream.frames;
    }
  }
}

void put32(unsigned char* p, std::uint32_t v) { std::memcpy(p, &v, sizeof v); }
void put64(unsigned char* p, std::uint64_t v) { std::memcpy(p, &v, sizeof v); }

// A record header with no fields beyond it.
std::vector<unsigned char> bare_record(std::uint32_t type, std::uint32_t node_id, std::uint32_t payload_size,
                                       std::uint64_t undo) {
  std::vector<unsigned char> r(kRecordHeaderSize);
  put32(&r[0], kRecordMagic);
  put32(&r[4], type);
  put32(&r[8], node_id);
  put32(&r[12], kRecordHeaderSize);
  put32(&r[16], payload_size);
  put64(&r[20], undo);
  return r;
}

class OutputFile {
 public:
  explicit OutputFile(int fd) : fd_(fd) {}
  bool write_at(std::uint64_t offset, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (n > 0) {
      const ssize_t put = ::pwrite(fd_, p, n, static_cast<off_t>(offset));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      p += put;
      offset += static_cast<std::uint64_t>(put);
      n -= static_cast<std::size_t>(put);
    }
    return true;
  }

 private:
  int fd_;
};

// Writes the completed copy into fd: the kept records, then what the recorder writes when it stops.
bool write_repaired(int in_fd, int out_fd, FrameCollector& collector, std::uint64_t kept_end) {
  OutputFile out(out_fd);
  std::vector<unsigned char> buffer(1 << 20);
  for (std::uint64_t at = 0; at < kept_end;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), kept_end - at));
    FileSource in(in_fd);
    in.size = kept_end;
    if (!in.read(at, buffer.data(), n) || !out.write_at(at, buffer.data(), n)) return false;
    at += n;
  }
  std::uint64_t pos = kept_end;
  const std::vector<unsigned char> end = bare_record(kEnd, kInvalidNodeId, 0, 0);
  if (!out.write_at(pos, end.data(), end.size())) return false;
  pos += end.size();

  std::uint64_t max_timestamp = 0;
  std::uint32_t max_node_id = 0;
  for (FrameCollector::Node& node : collector.nodes) {
    if (node.added_at >= kept_end) continue;
    while (!node.frames.empty() && node.frames.back().offset >= kept_end) node.frames.pop_back();
    max_node_id = std::max(max_node_id, node.id);
    if (node.removed) continue;
    const std::vector<unsigned char> removed = bare_record(kNodeRemoved, node.id, 0, node.added_at);
    if (!out.write_at(pos, removed.data(), removed.size())) return false;
    pos += removed.size();
    // The seek table: an empty first entry, then per frame its time stamp, configuration and record.
    constexpr std::size_t kEntry = 20;
    std::vector<unsigned char> table = bare_record(kSeekTable, node.id, 0, 0);
    table.resize(kRecordHeaderSize + kEntry * (node.frames.size() + 1));
    put32(&table[16], static_cast<std::uint32_t>(kEntry * (node.frames.size() + 1)));
    for (std::size_t i = 0; i < node.frames.size(); ++i) {
      unsigned char* entry = &table[kRecordHeaderSize + kEntry * (i + 1)];
      put64(entry, node.frames[i].timestamp);
      put32(entry + 8, node.frames[i].configuration);
      put64(entry + 12, node.frames[i].offset);
    }
    const std::uint64_t table_at = pos;
    if (!out.write_at(pos, table.data(), table.size())) return false;
    pos += table.size();
    // The node-added record learns the frame count, the first and last time stamps and the table.
    unsigned char counts[28];
    const std::uint64_t first = node.frames.empty() ? 0 : node.frames.front().timestamp;
    const std::uint64_t last = node.frames.empty() ? 0 : node.frames.back().timestamp;
    put32(counts, static_cast<std::uint32_t>(node.frames.size()));
    put64(counts + 4, first);
    put64(counts + 12, last);
    put64(counts + 20, node.frames.empty() ? 0 : table_at);
    if (!out.write_at(node.added_at + node.counts_at, counts, sizeof counts)) return false;
    max_timestamp = std::max(max_timestamp, last);
  }
  unsigned char header_tail[12];
  put64(header_tail, max_timestamp);
  put32(header_tail + 8, max_node_id);
  return out.write_at(12, header_tail, sizeof header_tail) && ::fsync(out_fd) == 0;
}

}  // namespace

RecordingFrames count_frames(const char* path) {
  try {
    RecordingFrames outcome;
    InputFile input;
    if (!open_input(path, input, outcome)) return outcome;
    FrameCollector collector;
    std::uint64_t kept_end = 0;
    if (!collect(path, input, collector, kept_end, outcome.was_finished, outcome)) return outcome;
    fill_counts(collector, kept_end, outcome);
    return outcome;
  } catch (const std::bad_alloc&) {
    return failed("rgbd:outOfMemory", std::string("Out of memory while reading the recording '") + path + "'.");
  }
}

RecordingFrames repair_recording(const char* path, const char* repaired_path) {
  try {
    RecordingFrames outcome;
    InputFile input;
    if (!open_input(path, input, outcome)) return outcome;
    struct stat out_st;
    if (::lstat(repaired_path, &out_st) == 0) {
      return failed("rgbd:fileExists", std::string("'") + repaired_path + "' already exists and was left as it is.");
    }
    FrameCollector collector;
    std::uint64_t kept_end = 0;
    if (!collect(path, input, collector, kept_end, outcome.was_finished, outcome)) return outcome;
    if (collector.old_format) {
      return failed("rgbd:damagedRecording", std::string("The recording '") + path +
                                                 "' has an older format than this function repairs.");
    }
    fill_counts(collector, kept_end, outcome);
    std::uint32_t frames = 0;
    for (std::uint32_t i = 0; i < outcome.stream_count; ++i) frames += outcome.streams[i].frames;
    if (frames == 0) {
      return failed("rgbd:nothingToRepair", std::string("The recording '") + path +
                                                "' holds no complete frame; there is nothing to recover.");
    }
    // Written under a temporary name beside the destination and linked into place once checked,
    // so that no half-written or unplayable file ever carries the destination's name.
    std::string temporary = std::string(repaired_path) + ".XXXXXX";
    const int out_fd = ::mkstemp(&temporary[0]);
    if (out_fd < 0) {
      return failed("rgbd:cannotWrite", std::string("cannot write '") + repaired_path + "': " + std::strerror(errno) + ".");
    }
    const bool written = write_repaired(input.fd, out_fd, collector, kept_end);
    const int write_error = errno;
    ::fchmod(out_fd, 0644);
    ::close(out_fd);
    if (!written) {
      ::unlink(temporary.c_str());
      return failed("rgbd:cannotWrite", std::string("cannot write '") + repaired_path + "': " + std::strerror(write_error) + ".");
    }
    const FileCheck check = check_recording(temporary.c_str());
    if (!check.ok) {
      ::unlink(temporary.c_str());
      return failed("rgbd:cannotRepair", std::string("the repaired copy of '") + path + "' did not pass the check: " +
                                             check.message);
    }
    if (::link(temporary.c_str(), repaired_path) != 0) {
      const int link_error = errno;
      ::unlink(temporary.c_str());
      if (link_error == EEXIST) {
        return failed("rgbd:fileExists", std::string("'") + repaired_path + "' already exists and was left as it is.");
      }
      return failed("rgbd:cannotWrite", std::string("cannot write '") + repaired_path + "': " + std::strerror(link_error) + ".");
    }
    ::unlink(temporary.c_str());
    return outcome;
  } catch (const std::bad_alloc&) {
    return failed("rgbd:outOfMemory", std::string("Out of memory while repairing the recording '") + path + "'.");
  }
}

}  // namespace files
}  // namespace rgbd
