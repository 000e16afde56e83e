// SPDX-License-Identifier: BSD-3-Clause
// Counts the 16-bit samples a 16z-coded frame payload decodes to, without decoding it.
//
// OpenNI's 16z decoder writes as many samples as the payload describes, whatever the size of the
// buffer it decodes into. The layout, as the codec reads it:
//   - the first sample, 16 bits little-endian;
//   - then bytes. 0xFF: an escape, then a sample (below). 0xE0 to 0xFE: 2 * (byte - 0xE0) samples
//     equal to the last one. Any other byte: its high nibble is a sample (a difference), then its
//     low nibble: 0xD adds nothing (padding), 0xF is an escape, anything else a sample.
//   - an escape's sample: a byte with its top bit set (a difference), or two bytes, big-endian
//     with the top bit clear (a value).
// With embedded tables, the payload starts with a 16-bit count of table entries and the entries
// (16 bits each); the rest is 16z-coded (its first sample included) and each sample is an index
// into that table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace rgbd {
namespace files {

// What a count found: the samples (stopping once past limit), or that the payload is cut (in the
// first sample, the table or inside an escape). The decoder reads a cut payload on past its end
// and keeps writing samples from whatever follows, far beyond any buffer.
struct SampleCount {
  std::uint64_t samples = 0;
  bool cut = false;
  bool past_table = false;  // with embedded tables: cut, as a sample indexes past the table
  std::size_t at = 0;  // where a cut payload ends, or the byte that took the count past limit
};

// Per byte value: the samples it adds, and kEscape when a sample follows in the next bytes.
constexpr unsigned char kEscape = 0x80;
constexpr std::array<unsigned char, 256> k16zByteSamples = [] {
  std::array<unsigned char, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    const unsigned low = b & 0x0Fu;
    if (b == 0xFF) {
      table[b] = kEscape;
    } else if (b >= 0xE0) {
      table[b] = static_cast<unsigned char>(2u * (b - 0xE0u));
    } else {
      table[b] = static_cast<unsigned char>(1u + (low != 0x0Du && low != 0x0Fu ? 1u : 0u) + (low == 0x0Fu ? kEscape : 0u));
    }
  }
  return table;
}();

inline SampleCount count_16z_samples(const unsigned char* p, std::size_t n, std::uint64_t limit) {
  SampleCount c;
  if (n < 2) {
    c.cut = true;
    c.at = n;
    return c;
  }
  std::uint64_t samples = 1;
  std::size_t i = 2;
  while (i < n) {
    const unsigned entry = k16zByteSamples[p[i]];
    samples += entry & 0x7Fu;
    if (entry & kEscape) {
      const std::size_t next = i + 1;
      if (next >= n || (!(p[next] & 0x80u) && next + 1 >= n)) {
        c.cut = true;
        c.at = i;
        c.samples = samples;
        return c;
      }
      ++samples;
      if (samples > limit) break;
      i = next + ((p[next] & 0x80u) ? 1 : 2);
      continue;
    }
    if (samples > limit) break;
    ++i;
  }
  c.samples = samples;
  c.at = i;
  return c;
}

// With embedded tables every sample is an index into the table, which the decoder does not bound:
// an index at or past the table's end reads past it. Such a payload is refused as cut too, at the
// byte that makes the index. Samples here follow the 16z rules: a nibble n subtracts n - 6, an
// escape's byte b subtracts b - 0xC0, an escape's two bytes are the value; all modulo 2^16.
inline SampleCount count_16z_tables_samples(const unsigned char* p, std::size_t n, std::uint64_t limit) {
  SampleCount c;
  if (n < 2) {
    c.cut = true;
    c.at = n;
    return c;
  }
  const unsigned entries = static_cast<unsigned>(p[0] | (p[1] << 8));
  std::size_t i = 2 + 2u * static_cast<std::size_t>(entries);
  if (n < i + 2) {
    c.cut = true;
    c.at = n;
    return c;
  }
  const auto outside = [&c, entries](unsigned index, std::size_t at) {
    if (index < entries) return false;
    c.cut = c.past_table = true;
    c.at = at;
    return true;
  };
  unsigned index = static_cast<unsigned>(p[i] | (p[i + 1] << 8));
  if (outside(index, i)) return c;
  std::uint64_t samples = 1;
  for (i += 2; i < n && samples <= limit;) {
    const std::size_t at = i;
    const unsigned b = p[i++];
    bool escape = false;
    if (b == 0xFF) {
      escape = true;
    } else if (b >= 0xE0) {
      samples += 2u * (b - 0xE0u);
    } else {
      index = (index + 6u - (b >> 4)) & 0xFFFFu;
      ++samples;
      if (outside(index, at)) return c;
      const unsigned low = b & 0x0Fu;
      if (low == 0x0Fu) {
        escape = true;
      } else if (low != 0x0Du) {
        index = (index + 6u - low) & 0xFFFFu;
        ++samples;
        if (outside(index, at)) return c;
      }
    }
    if (escape) {
      if (i >= n || (!(p[i] & 0x80u) && i + 1 >= n)) {
        c.cut = true;
        c.at = at;
        return c;
      }
      if (p[i] & 0x80u) {
        index = (index + 0xC0u - p[i]) & 0xFFFFu;
        i += 1;
      } else {
        index = static_cast<unsigned>((p[i] << 8) | p[i + 1]);
        i += 2;
      }
      ++samples;
      if (outside(index, at)) return c;
    }
    c.at = at;
  }
  c.samples = samples;
  return c;
}

}  // namespace files
}  // namespace rgbd
