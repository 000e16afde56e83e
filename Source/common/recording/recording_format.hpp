// SPDX-License-Identifier: BSD-3-Clause
// The recording format's constants and byte helpers, shared by the checker and the repair.
//
// A recording: a 24-byte file header ("NI10", a version, the largest time stamp and the largest
// node ID), then records back to back to the end of the file. A record is a header (magic "NIR\0",
// type, node ID, fields size, payload size and the position of the record it undoes: 28 bytes, or
// 24 with a 32-bit undo position in files older than version 1.0.1.0), its fields (the fields size
// counts the header) and a payload (frame data or a seek table). After the end record come each
// node's seek table and its node-removed record.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace rgbd {
namespace files {
namespace format {

constexpr std::uint32_t kRecordMagic = 0x0052494E;  // "NIR\0"
constexpr std::size_t kFileHeaderSize = 24;
constexpr std::size_t kRecordHeaderSize = 28;
constexpr std::size_t kOldRecordHeaderSize = 24;
constexpr std::uint32_t kMaxNodeName = 80;  // the player's node name buffer, terminator included
// Far above the handful of nodes a recorder writes; bounds the player's tables and how deeply it
// recurses while nodes wait to become ready.
constexpr std::uint32_t kMaxNodeId = 255;
constexpr std::uint32_t kInvalidNodeId = 0xFFFFFFFFu;
constexpr std::uint32_t kFirstNodeType = 1;  // device
constexpr std::uint32_t kLastNodeType = 16;  // script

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

inline std::uint32_t u32_at(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline std::uint64_t u64_at(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void put32(unsigned char* p, std::uint32_t v) { std::memcpy(p, &v, sizeof v); }
inline void put64(unsigned char* p, std::uint64_t v) { std::memcpy(p, &v, sizeof v); }

inline void text(char* out, std::size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
inline void text(char* out, std::size_t size, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(out, size, fmt, args);
  va_end(args);
}

}  // namespace format
}  // namespace files
}  // namespace rgbd
