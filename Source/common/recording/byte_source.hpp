// SPDX-License-Identifier: BSD-3-Clause
// Where the bytes of a recording come from (an open file or memory) and where a copy goes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rgbd {
namespace files {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads exactly n bytes at offset; false when they are not all there.
  virtual bool read(std::uint64_t offset, void* out, std::size_t n) = 0;
  std::uint64_t size = 0;
};

class FileSource : public ByteSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  bool read(std::uint64_t offset, void* out, std::size_t n) override;

 private:
  int fd_;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const unsigned char* data, std::size_t n) : data_(data) { size = n; }
  bool read(std::uint64_t offset, void* out, std::size_t n) override;

 private:
  const unsigned char* data_;
};

// Writes at given offsets of an open file, every byte or fail (errno says why).
class OutputFile {
 public:
  explicit OutputFile(int fd) : fd_(fd) {}
  bool write_at(std::uint64_t offset, const void* data, std::size_t n);

 private:
  int fd_;
};

}  // namespace files
}  // namespace rgbd
