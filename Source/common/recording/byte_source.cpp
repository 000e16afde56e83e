// SPDX-License-Identifier: BSD-3-Clause
// Whole reads and writes at an offset, through interruptions and short transfers.
#include "recording/byte_source.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rgbd {
namespace files {

// Transfers exactly n bytes or returns false, in which case part of them may already have been
// moved. The file versions pass the offset with each call, so the descriptor's own position is
// neither used nor changed.
bool FileSource::read(std::uint64_t offset, void* out, std::size_t n) {
  auto* p = static_cast<unsigned char*>(out);
  while (n > 0) {
    const ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // Zero means end of file; retrying would loop forever.
    if (got <= 0) return false;
    p += got;
    offset += static_cast<std::uint64_t>(got);
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool MemorySource::read(std::uint64_t offset, void* out, std::size_t n) {
  // Testing offset first keeps the subtraction from wrapping: with size 12, offset 10 and n 5, 5 >
  // 2 refuses the read.
  if (offset > size || n > size - offset) return false;
  std::memcpy(out, data_ + offset, n);
  return true;
}

bool OutputFile::write_at(std::uint64_t offset, const void* data, std::size_t n) {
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

}  // namespace files
}  // namespace rgbd
