// SPDX-License-Identifier: BSD-3-Clause
// The input path checks and the recording checker, on good recordings and on damaged copies of one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "recording/depth_codec_count.hpp"
#include "recording/recording_check.hpp"

using rgbd::FileCheck;
namespace files = rgbd::files;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t get32(const Bytes& b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); }
void put64(Bytes& b, std::size_t at, std::uint64_t v) { std::memcpy(&b[at], &v, 8); }

// Where each record of a (good) recording starts, to aim damage at.
struct Record {
  std::size_t offset;
  std::uint32_t type, fields, payload;
};
std::vector<Record> records_of(const Bytes& b) {
  std::vector<Record> records;
  for (std::size_t pos = 24; pos + 28 <= b.size();) {
    Record r{pos, get32(b, pos + 4), get32(b, pos + 12), get32(b, pos + 16)};
    records.push_back(r);
    pos += r.fields + r.payload;
  }
  return records;
}
const Record& first(const std::vector<Record>& records, std::uint32_t type, int skip = 0) {
  for (const Record& r : records) {
    if (r.type == type && skip-- == 0) return r;
  }
  throw std::runtime_error("no such record in the seed");
}

constexpr std::uint32_t kIntProperty = 3, kStringProperty = 5, kGeneralProperty = 6, kStateReady = 9, kNewData = 10,
                        kEnd = 11, kNodeAdded = 13, kSeekTable = 14;

// The first frame of a 16z-coded node and the samples of that node's map.
struct CodedFrame {
  std::size_t payload_at, payload_size;
  std::uint64_t samples;
};
CodedFrame first_16z_frame(const Bytes& b, const std::vector<Record>& records) {
  std::map<std::uint32_t, std::uint64_t> samples;  // of each 16z node, by node ID
  for (const Record& r : records) {
    const std::uint32_t node = get32(b, r.offset + 8), name_length = get32(b, r.offset + 28);
    const char* name = reinterpret_cast<const char*>(&b[r.offset + 32]);
    if (r.type == kNodeAdded && get32(b, r.offset + 32 + name_length + 4) == 0x507A3631u) samples[node] = 0;  // "16zP"
    if (r.type == kGeneralProperty && samples.count(node) && std::strcmp(name, "xnMapOutputMode") == 0) {
      const std::size_t mode_at = r.offset + 32 + name_length + 4;
      samples[node] = std::uint64_t(get32(b, mode_at)) * get32(b, mode_at + 4);
    }
    if (r.type == kNewData && samples.count(node)) return {r.offset + r.fields, r.payload, samples[node]};
  }
  throw std::runtime_error("no 16z-coded frame in the seed");
}

std::string seed_path(const char* name) { return std::string(RGBD_SEED_DIR) + "/" + name + ".oni"; }

FileCheck check(const Bytes& b) { return files::check_recording_bytes(b.data(), b.size(), "damaged.oni"); }

TEST(RecordingCheck, AcceptsRecordingsOfOurRecorder) {
  for (const char* name : {"all_streams", "depth_only", "depth_colour"}) {
    const FileCheck c = files::check_recording(seed_path(name).c_str());
    EXPECT_TRUE(c.ok) << name << ": " << c.message;
  }
  const FileCheck bundled = files::check_recording(RGBD_BUNDLED_RECORDING);
  EXPECT_TRUE(bundled.ok) << bundled.message;
}

// One damage per fault the checker must see, each with the offset it must name.
struct Damage {
  const char* name;
  std::function<std::size_t(Bytes&, const std::vector<Record>&)> apply;  // returns the expected offset
  const char* fault;                                                      // part of the message
};

const std::vector<Damage>& damages() {
  static const std::vector<Damage> table = {
      {"shorter than the file header", [](Bytes& b, auto&) { b.resize(10); return 0; }, "shorter than"},
      {"file magic", [](Bytes& b, auto&) { b[1] = 'X'; return 0; }, "NI10"},
      // A codec the player lacks, and a map node without one (the player crashed on its first frame).
      {"unknown codec",
       [](Bytes& b, auto& r) {
         const std::size_t at = first(r, kNodeAdded).offset + 32 + get32(b, first(r, kNodeAdded).offset + 28) + 4;
         std::memcpy(&b[at], "XYZW", 4);
         return at;
       },
       "codec is not one"},
      {"map node without a codec",
       [](Bytes& b, auto& r) {
         const std::size_t at = first(r, kNodeAdded).offset + 32 + get32(b, first(r, kNodeAdded).offset + 28) + 4;
         put32(b, at, 0);
         return at;
       },
       "codec is not one"},
      {"format version too new", [](Bytes& b, auto&) { b[5] = 9; return 4; }, "format version"},
      {"largest node ID", [](Bytes& b, auto&) { put32(b, 20, 0xFFFFFFFFu); return 20; }, "largest node ID"},
      {"record magic", [](Bytes& b, auto& r) { b[first(r, kNewData).offset] ^= 0xFF; return first(r, kNewData).offset; },
       "record magic"},
      {"record type", [](Bytes& b, auto& r) { put32(b, r[3].offset + 4, 99); return r[3].offset + 4; }, "type 99"},
      {"node ID above the largest",
       [](Bytes& b, auto& r) { put32(b, first(r, kNewData).offset + 8, 77); return first(r, kNewData).offset + 8; },
       "node ID 77"},
      {"node ID one above the largest",
       [](Bytes& b, auto& r) {
         put32(b, first(r, kNewData).offset + 8, get32(b, 20) + 1);
         return first(r, kNewData).offset + 8;
       },
       "is above the header's largest node ID"},
      // The adversarial run's first fault: a frame record claiming 2 GB of fields.
      {"fields size 0x7fffffff",
       [](Bytes& b, auto& r) {
         put32(b, first(r, kNewData, 1).offset + 12, 0x7FFFFFFF);
         return first(r, kNewData, 1).offset + 12;
       },
       "fields size 2147483647"},
      {"fields size below the header",
       [](Bytes& b, auto& r) { put32(b, r[2].offset + 12, 4); return r[2].offset + 12; }, "fields size 4"},
      {"fields size one below the header",
       [](Bytes& b, auto& r) { put32(b, r[2].offset + 12, 27); return r[2].offset + 12; }, "fields size 27"},
      // The record keeps its size: one byte moves from the frame's fields to its payload, so the
      // fields end one byte before the frame number does.
      {"frame fields one byte short",
       [](Bytes& b, auto& r) {
         const Record& data = first(r, kNewData);
         put32(b, data.offset + 12, data.fields - 1);
         put32(b, data.offset + 16, data.payload + 1);
         return data.offset + 28;
       },
       "fields end before the time stamp and frame number"},
      {"fields and payload wrap 32 bits",
       [](Bytes& b, auto& r) {
         put32(b, first(r, kNewData).offset + 16, 0xFFFFFFF0u);
         return first(r, kNewData).offset + 16;
       },
       "larger than the player's buffer"},
      {"record past the end of the file",
       [](Bytes& b, auto& r) {
         const Record& data = first(r, kNewData);
         b.resize(data.offset + data.fields + data.payload / 2);
         return data.offset + 12;
       },
       "past the end of the file"},
      // A compressed depth frame the decoder would write past the player's frame buffer: runs of
      // 60 equal samples from its second byte on, past the samples of its map.
      {"compressed frame decodes past its map",
       [](Bytes& b, auto& r) {
         const CodedFrame f = first_16z_frame(b, r);
         std::memset(&b[f.payload_at + 2], 0xFE, f.payload_size - 2);
         return f.payload_at + 2 + (f.samples - 1) / 60;
       },
       "decodes to more than"},
      // The fuzz run's fault: a frame ending inside an escape, so the decoder reads on past it.
      {"compressed frame ends inside an escape",
       [](Bytes& b, auto& r) {
         const CodedFrame f = first_16z_frame(b, r);
         const std::size_t end = f.payload_at + f.payload_size;
         b[end - 3] = 0x66, b[end - 2] = 0x66, b[end - 1] = 0xFF;
         return end - 1;
       },
       "ends inside a sample"},
      {"no end record",
       [](Bytes& b, auto& r) { b.resize(first(r, kEnd).offset); return first(r, kEnd).offset; }, "no end record"},
      {"undo position inside a record",
       [](Bytes& b, auto& r) {
         put64(b, first(r, kNewData, 1).offset + 20, r[1].offset + 3);
         return first(r, kNewData, 1).offset + 20;
       },
       "undo position"},
      // The adversarial run's second fault: a property name that loses its terminator.
      {"property name without terminator",
       [](Bytes& b, auto& r) {
         const Record& p = first(r, kIntProperty);
         b[p.offset + 28 + 4 + get32(b, p.offset + 28) - 1] = 'x';
         return p.offset + 28;
       },
       "not a terminated string"},
      {"property name length past the record",
       [](Bytes& b, auto& r) {
         const Record& p = first(r, kIntProperty);
         put32(b, p.offset + 28, 5000);
         return p.offset + 28;
       },
       "not a terminated string"},
      {"integer property of 4 bytes",
       [](Bytes& b, auto& r) {
         const Record& p = first(r, kIntProperty);
         const std::size_t size_at = p.offset + 28 + 4 + get32(b, p.offset + 28);
         put32(b, size_at, 4);
         return size_at;
       },
       "not 8 bytes"},
      {"string property without terminator",
       [](Bytes& b, auto& r) {  // an integer property made a text one, its 8 bytes all letters
         const Record& p = first(r, kIntProperty);
         put32(b, p.offset + 4, kStringProperty);
         const std::size_t data_at = p.offset + 28 + 4 + get32(b, p.offset + 28) + 4;
         std::memset(&b[data_at], 'x', 8);
         return data_at;
       },
       "text value"},
      {"general property value past the record",
       [](Bytes& b, auto& r) {
         const Record& p = first(r, kGeneralProperty);
         const std::size_t size_at = p.offset + 28 + 4 + get32(b, p.offset + 28);
         put32(b, size_at, 1u << 20);
         return size_at;
       },
       "runs past"},
      {"node type not defined",
       [](Bytes& b, auto& r) {
         const Record& n = first(r, kNodeAdded);
         const std::size_t type_at = n.offset + 28 + 4 + get32(b, n.offset + 28);
         put32(b, type_at, 200);
         return type_at;
       },
       "node type"},
      {"node added twice",
       [](Bytes& b, auto& r) {
         const Record& second = first(r, kNodeAdded, 1);
         put32(b, second.offset + 8, get32(b, first(r, kNodeAdded).offset + 8));
         return second.offset;
       },
       "added again"},
      {"node never ready",
       [](Bytes& b, auto& r) {
         put32(b, first(r, kStateReady).offset + 4, kSeekTable);  // a seek table record instead
         return first(r, kEnd).offset;
       },
       "never becomes ready"},
      {"seek table position",
       [](Bytes& b, auto& r) {
         for (int k = 0;; ++k) {  // the first node with frames has a seek table
           const Record& n = first(r, kNodeAdded, k);
           if (get32(b, n.offset + 28 + 4 + get32(b, n.offset + 28) + 8) == 0) continue;
           put64(b, n.offset + n.fields - 8, 24);
           return n.offset;
         }
       },
       "seek table"},
  };
  return table;
}

TEST(RecordingCheck, RefusesEachDamageNamingItsOffset) {
  const Bytes good = read_file(seed_path("all_streams"));
  ASSERT_GT(good.size(), 1000u);
  const std::vector<Record> records = records_of(good);
  for (const Damage& d : damages()) {
    Bytes damaged = good;
    const std::size_t offset = d.apply(damaged, records);
    const FileCheck c = check(damaged);
    EXPECT_FALSE(c.ok) << d.name;
    EXPECT_STREQ(c.error_id, "rgbd:damagedRecording") << d.name;
    EXPECT_EQ(c.offset, offset) << d.name << ": " << c.message;
    EXPECT_NE(std::strstr(c.message, d.fault), nullptr) << d.name << ": " << c.message;
    EXPECT_NE(std::strstr(c.message, ("at byte " + std::to_string(offset)).c_str()), nullptr) << c.message;
  }
}

// The 16z layout, each payload's count as OpenNI's own decoder produced it.
TEST(RecordingCheck, Counts16zSamplesAsTheDecoderWritesThem) {
  const struct {
    Bytes payload;
    std::uint64_t samples;  // 0: cut
    bool tables;
  } cases[] = {
      {{0x05, 0x00}, 1, false},
      {{0x05, 0x00, 0x66}, 3, false},              // two nibble differences
      {{0x05, 0x00, 0x6D}, 2, false},              // low nibble 0xD pads
      {{0x05, 0x00, 0xD6}, 3, false},              // high nibble 0xD is a difference
      {{0x05, 0x00, 0x6E}, 3, false},              // so is low nibble 0xE
      {{0x05, 0x00, 0xE1}, 3, false},              // 0xE0 + n: 2n repeats
      {{0x05, 0x00, 0xE0}, 1, false},
      {{0x05, 0x00, 0xFC, 0xA0}, 59, false},       // up to 0xFE
      {{0x05, 0x00, 0xFF, 0xCA}, 2, false},        // escape, a one-byte difference
      {{0x05, 0x00, 0x6F, 0xCA}, 3, false},        // a low-nibble escape
      {{0x05, 0x00, 0xFF, 0x00, 0x28}, 2, false},  // escape, a two-byte value
      {{0x05}, 0, false},
      {{0x05, 0x00, 0x6F}, 0, false},
      {{0x05, 0x00, 0xFF, 0x7F}, 0, false},
      {{0x02, 0x00, 0x07, 0x00, 0x09, 0x00, 0x01, 0x00, 0x66}, 3, true},  // a table of 2, then 16z
      {{0x02, 0x00, 0x07, 0x00, 0x09}, 0, true},
      {{0x02, 0x00, 0x07, 0x00, 0x09, 0x00, 0x00, 0x00, 0xE2}, 5, true},
      {{0x03, 0x00, 0x07, 0x00, 0x09, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x4F, 0xC1, 0x6D}, 4, true},  // 0 2 1 1
      {{0x02, 0x00, 0x07, 0x00, 0x09, 0x00, 0x01, 0x00, 0x56}, 0, true},         // index 2 is past the table
      {{0x02, 0x00, 0x07, 0x00, 0x09, 0x00, 0x01, 0x00, 0xFF, 0xBF}, 0, true},   // so is 1 + 1
      {{0x02, 0x00, 0x07, 0x00, 0x09, 0x00, 0x02, 0x00, 0x66}, 0, true},         // and a first index 2
  };
  for (const auto& c : cases) {
    const files::SampleCount n = c.tables ? files::count_16z_tables_samples(c.payload.data(), c.payload.size(), 1000)
                                          : files::count_16z_samples(c.payload.data(), c.payload.size(), 1000);
    EXPECT_EQ(n.cut, c.samples == 0) << c.payload.size() << " bytes, " << c.samples;
    if (c.samples != 0) {
      EXPECT_EQ(n.samples, c.samples) << c.payload.size() << " bytes";
    }
  }
}

// A recording of one node with a name of the given length: file header, node added, node ready, end.
Bytes recording_with_node_name(std::size_t name_length) {
  Bytes b(24, 0);
  std::memcpy(&b[0], "NI10", 4);
  b[4] = 1;  // format version 1.0.1.0
  b[6] = 1;
  put32(b, 20, 1);  // largest node ID
  const auto add_record = [&b](std::uint32_t type, const Bytes& fields) {
    const std::size_t at = b.size();
    b.resize(at + 28, 0);
    put32(b, at, 0x0052494E);  // "NIR\0"
    put32(b, at + 4, type);
    put32(b, at + 8, type == kEnd ? 0xFFFFFFFFu : 1);
    put32(b, at + 12, static_cast<std::uint32_t>(28 + fields.size()));
    b.insert(b.end(), fields.begin(), fields.end());
  };
  Bytes node(4 + name_length + 1 + 4 + 4 + 4 + 8 + 8 + 8, 0);
  put32(node, 0, static_cast<std::uint32_t>(name_length + 1));
  std::memset(&node[4], 'D', name_length);
  put32(node, 4 + name_length + 1, 2);  // a depth node, 16z-coded; frames, time stamps, seek table 0
  std::memcpy(&node[4 + name_length + 1 + 4], "16zP", 4);
  add_record(kNodeAdded, node);
  add_record(kStateReady, {});
  add_record(kEnd, {});
  return b;
}

// The player copies a node name into a buffer of 80 bytes, its terminator included.
TEST(RecordingCheck, TakesNodeNamesThatFitThePlayersBuffer) {
  EXPECT_TRUE(check(recording_with_node_name(1)).ok) << check(recording_with_node_name(1)).message;
  EXPECT_TRUE(check(recording_with_node_name(79)).ok) << check(recording_with_node_name(79)).message;
  const FileCheck longer = check(recording_with_node_name(80));
  EXPECT_FALSE(longer.ok);
  EXPECT_EQ(longer.offset, 24u + 28u);
  EXPECT_NE(std::strstr(longer.message, "longer than 79 characters"), nullptr) << longer.message;
}

// Inputs that made OpenNI's player crash in fuzz runs, each written as a change to a seed recording:
// "name seed record offset hex" sets the bytes at offset within record (0: the file header) of the
// seed, "name seed record truncate" cuts the file at that record's start.
TEST(RecordingCheck, RefusesEveryInputThatCrashedThePlayer) {
  std::ifstream table(RGBD_FUZZ_REGRESSIONS);
  ASSERT_TRUE(table.good());
  std::string line;
  int cases = 0;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, seed, what;
    std::size_t record = 0;
    fields >> name >> seed >> record >> what;
    Bytes bytes = read_file(seed_path(seed.c_str()));
    const std::vector<Record> records = records_of(bytes);
    ASSERT_LE(record, records.size()) << name;
    const std::size_t base = record == 0 ? 0 : records[record - 1].offset;
    if (what == "truncate") {
      bytes.resize(base);
    } else {
      std::string hex;
      fields >> hex;
      const std::size_t at = base + std::stoul(what);
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        ASSERT_LT(at + i / 2, bytes.size()) << name;
        bytes[at + i / 2] = static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16));
      }
    }
    const FileCheck c = check(bytes);
    EXPECT_FALSE(c.ok) << name;
    ++cases;
  }
  EXPECT_GT(cases, 0);
}

// A folder of the test's own, so that runs at the same time never touch each other's files.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = ::testing::TempDir() + "rgbd_recording_check_XXXXXX";
    if (::mkdtemp(&pattern[0]) != nullptr) path_ = pattern;
  }
  ~TemporaryFolder() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const Bytes& bytes, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
}

// What the recorder leaves when its process dies: the header still says "not finished" (all ones
// for the largest time stamp and node ID) and the file ends after the last frame written, with no
// end record or seek tables.
Bytes unfinished_copy(const Bytes& finished) {
  Bytes b(finished.begin(), finished.begin() + first(records_of(finished), kEnd).offset);
  put64(b, 12, ~std::uint64_t(0));
  put32(b, 20, 0xFFFFFFFFu);
  return b;
}

// The frames per node that lie wholly inside the first size bytes.
std::map<std::uint32_t, std::uint32_t> complete_frames(const Bytes& b, std::size_t size) {
  std::map<std::uint32_t, std::uint32_t> frames;
  for (const Record& r : records_of(b)) {
    if (r.type == kNewData && r.offset + r.fields + r.payload <= size) frames[get32(b, r.offset + 8)] += 1;
  }
  return frames;
}

std::map<std::uint32_t, std::uint32_t> counted(const files::RecordingFrames& f) {
  std::map<std::uint32_t, std::uint32_t> frames;
  for (std::uint32_t i = 0; i < f.stream_count; ++i) {
    if (f.streams[i].frames > 0) frames[f.streams[i].node_id] = f.streams[i].frames;
  }
  return frames;
}

TEST(RecordingRepair, UnfinishedRecordingIsRefusedWithTheWayToRepairIt) {
  const Bytes unfinished = unfinished_copy(read_file(seed_path("all_streams")));
  const FileCheck c = check(unfinished);
  EXPECT_FALSE(c.ok);
  EXPECT_STREQ(c.error_id, "rgbd:damagedRecording");
  EXPECT_NE(std::strstr(c.message, "not finished"), nullptr) << c.message;
  EXPECT_NE(std::strstr(c.message, "rgbdRepairRecording"), nullptr) << c.message;
}

// Cut anywhere, an unfinished recording repairs to a checked file with exactly the frames that
// were complete before the cut; the input is never changed.
TEST(RecordingRepair, KeepsEveryCompleteFrameWhereverTheFileIsCut) {
  const TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const Bytes unfinished = unfinished_copy(read_file(seed_path("all_streams")));
  std::vector<std::size_t> cuts;
  for (const Record& r : records_of(unfinished)) {
    for (const std::size_t near : {r.offset, r.offset + 1, r.offset + 27, r.offset + 28, r.offset + r.fields,
                                   r.offset + r.fields + r.payload - 1}) {
      if (near <= unfinished.size()) cuts.push_back(near);
    }
  }
  for (std::size_t cut = 0; cut < unfinished.size(); cut += 9973) cuts.push_back(cut);
  cuts.push_back(unfinished.size());
  int repaired_count = 0;
  for (const std::size_t cut : cuts) {
    const std::string input = folder.file("cut.oni"), output = folder.file("cut_repaired.oni");
    write_file(input, unfinished, cut);
    ::unlink(output.c_str());
    const auto expected = complete_frames(unfinished, cut);
    const files::RecordingFrames repaired = files::repair_recording(input.c_str(), output.c_str());
    EXPECT_EQ(read_file(input).size(), cut) << "the input changed at cut " << cut;
    if (cut < 24) {
      EXPECT_STREQ(repaired.error_id, "rgbd:damagedRecording") << cut;
      continue;
    }
    if (expected.empty()) {
      EXPECT_STREQ(repaired.error_id, "rgbd:nothingToRepair") << "cut " << cut << ": " << repaired.message;
      EXPECT_NE(::access(output.c_str(), F_OK), 0) << "a file was left at cut " << cut;
      continue;
    }
    ASSERT_TRUE(repaired.ok) << "cut " << cut << ": " << repaired.message;
    EXPECT_FALSE(repaired.was_finished);
    EXPECT_EQ(counted(repaired), expected) << "cut " << cut;
    const FileCheck result = files::check_recording(output.c_str());
    EXPECT_TRUE(result.ok) << "cut " << cut << ": " << result.message;
    EXPECT_EQ(counted(files::count_frames(output.c_str())), expected) << "cut " << cut;
    ++repaired_count;
  }
  EXPECT_GT(repaired_count, 10);
}

TEST(RecordingRepair, RefusesToReplaceAFileAndKeepsAFinishedRecordingWhole) {
  const TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string output = folder.file("copy.oni");
  const files::RecordingFrames copy = files::repair_recording(seed_path("depth_only").c_str(), output.c_str());
  ASSERT_TRUE(copy.ok) << copy.message;
  EXPECT_TRUE(copy.was_finished);
  const Bytes seed = read_file(seed_path("depth_only"));
  EXPECT_EQ(counted(copy), complete_frames(seed, seed.size()));
  EXPECT_STREQ(files::repair_recording(seed_path("depth_only").c_str(), output.c_str()).error_id, "rgbd:fileExists");
  EXPECT_STREQ(files::repair_recording(folder.file("none.oni").c_str(), folder.file("x.oni").c_str()).error_id,
               "rgbd:badFile");
}

TEST(InputFileCheck, RefusesWhatIsNotARegularFile) {
  const TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string dir = folder.path();
  const std::string fifo = dir + "/pipe";
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    const char* problem;
  } cases[] = {{dir, "is a directory"}, {fifo, "is a named pipe"}, {"/dev/null", "is a device"}};
  for (const auto& c : cases) {
    const FileCheck file = files::check_input_file(c.path.c_str(), "XML file");
    EXPECT_FALSE(file.ok) << c.path;
    EXPECT_STREQ(file.error_id, "rgbd:badFile");
    EXPECT_NE(std::strstr(file.message, c.path.c_str()), nullptr) << file.message;
    EXPECT_NE(std::strstr(file.message, c.problem), nullptr) << file.message;
    // The recording check refuses the same paths without opening them (a pipe would block).
    EXPECT_STREQ(files::check_recording(c.path.c_str()).error_id, "rgbd:badFile");
  }
  const FileCheck missing = files::check_input_file((dir + "/none.xml").c_str(), "XML file");
  EXPECT_TRUE(missing.ok);
  EXPECT_FALSE(missing.exists);
  EXPECT_STREQ(files::check_recording((dir + "/none.oni").c_str()).error_id, "rgbd:badFile");
  ::unlink(fifo.c_str());
}

}  // namespace
