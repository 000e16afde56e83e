// SPDX-License-Identifier: BSD-3-Clause
// PNG files of one image each, written so that a file's name only ever names a complete file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rgbd {
namespace exporting {

enum class PngPixels { kRgb8, kGray16 };

// zlib's fastest level: PNG's filters then leave an image a third to a half of its raw size,
// and an encoder keeps up with 640x480 at well over a hundred images a second.
constexpr int kPngCompressionLevel = 1;

// Encodes a row-major image (samples in machine order) as PNG into out. False when libpng fails.
bool encode_png(const void* pixels, int width, int height, PngPixels kind, std::vector<unsigned char>& out);

// Writes bytes to name inside the folder open as folder_fd: first to a file of a name of its own,
// created exclusively, then renamed to name. 0, or the errno of the failure, after which neither
// file is left.
int write_file_atomically(int folder_fd, const std::string& name, const void* bytes, std::size_t size);

}  // namespace exporting
}  // namespace rgbd
