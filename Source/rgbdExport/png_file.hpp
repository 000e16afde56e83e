// SPDX-License-Identifier: BSD-3-Clause
// PNG files of one image each, written so that a file's name only ever names a complete file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rgbd {
namespace exporting {

enum class PngPixels { kRgb8, kGray16 };

// How PNG files are compressed. The export's: one filter (SUB) for every row and zlib's run-length
// strategy, which keeps an encoder at about a hundred noisy 640x480 colour and depth sets a second
// with files as small as zlib's default gives; libpng's defaults (level 6, the filter chosen per
// row) take several times longer.
struct PngCompression {
  int level = 1;
  bool run_length = true;
  bool one_filter = true;
};

// Encodes a row-major image (samples in machine order) as PNG into out. False when libpng fails.
bool encode_png(const void* pixels, int width, int height, PngPixels kind, std::vector<unsigned char>& out,
                const PngCompression& compression = PngCompression{});

// Writes bytes to name inside the folder open as folder_fd: first to a file of a name of its own,
// created exclusively, then renamed to name. 0, or the errno of the failure, after which neither
// file is left.
int write_file_atomically(int folder_fd, const std::string& name, const void* bytes, std::size_t size);

}  // namespace exporting
}  // namespace rgbd
