// SPDX-License-Identifier: BSD-3-Clause
// Reads the fields of one record in order, never past the record's fields size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "recording/recording_format.hpp"

namespace rgbd {
namespace files {

class FieldReader {
 public:
  FieldReader(const std::vector<unsigned char>& fields, std::size_t length) : fields_(fields), length_(length) {}
  bool u32(std::uint32_t& v) { return take(4) && (v = format::u32_at(&fields_[pos_ - 4]), true); }
  bool u64(std::uint64_t& v) { return take(8) && (v = format::u64_at(&fields_[pos_ - 8]), true); }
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

}  // namespace files
}  // namespace rgbd
