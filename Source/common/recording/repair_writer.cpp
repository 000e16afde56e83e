// SPDX-License-Identifier: BSD-3-Clause
// The repair's writer: the kept records copied as they are, then the records that complete them.
#include "recording/repair_writer.hpp"

#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <vector>

#include "recording/byte_source.hpp"
#include "recording/recording_format.hpp"

namespace rgbd {
namespace files {
namespace {

using namespace format;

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

}  // namespace

bool write_repaired(int in_fd, int out_fd, FrameCollector& collector, std::uint64_t kept_end) {
  // The kernel copies the kept records itself where it can (as cp does), without passing them
  // through this process; otherwise they are read and written here.
  std::uint64_t at = 0;
  while (at < kept_end) {
    loff_t from = static_cast<loff_t>(at), to = static_cast<loff_t>(at);
    const ssize_t n = ::copy_file_range(in_fd, &from, out_fd, &to, static_cast<std::size_t>(kept_end - at), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += static_cast<std::uint64_t>(n);
  }
  OutputFile out(out_fd);
  std::vector<unsigned char> buffer(at < kept_end ? 1 << 20 : 0);
  while (at < kept_end) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), kept_end - at));
    FileSource in(in_fd);
    in.size = kept_end;
    if (!in.read(at, buffer.data(), n) || !out.write_at(at, buffer.data(), n)) return false;
    at += n;
  }
  return write_completion(out_fd, collector, kept_end) && ::fsync(out_fd) == 0;
}

bool write_completion(int fd, FrameCollector& collector, std::uint64_t kept_end) {
  OutputFile out(fd);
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
  return out.write_at(12, header_tail, sizeof header_tail);
}

}  // namespace files
}  // namespace rgbd
